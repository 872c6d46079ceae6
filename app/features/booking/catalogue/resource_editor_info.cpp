// The resource editor's first section: kind, the staff member it is,
// name, description, capacity, who hears of its bookings and its colour.

#include "features/booking/catalogue/resource_editor.h"

#include "features/booking/data/booking_store.h"
#include "core/nav_registry.h"
#include "core/workspace_controller.h"
#include "theme/app_theme.h"
#include "theme/colors.h"
#include "theme/text_styles.h"
#include "features/booking/kit/booking_dialogs.h"
#include "features/booking/catalogue/booking_editor_page.h"
#include "features/booking/kit/booking_line_ids_field.h"
#include "features/booking/kit/booking_status.h"
#include "features/booking/kit/booking_views.h"
#include "features/booking/hours/public/schedule_editor.h"
#include "widgets/common/button.h"
#include "widgets/common/editor_form.h"
#include "widgets/common/choice_chips.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/select.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "widgets/common/toggle_switch.h"

#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QSet>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QApplication>
#include <QStandardItemModel>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace models;

namespace booking {

namespace {

// A picker entry with its note in small muted type after the text; the text
// gives way (ellipsis) so the note always shows.
class PickerEntryDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Entries with no note get the default painting. With a note, the item text is elided to leave
    // room for the note, the style draws the item, and the note is painted after the text.
    // Example: a 200-pixel text rect and a 50-pixel note leave 200 - 50 - 10 - 8 = 132 pixels for
    // the text.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        // The note is read from the model item under kPickerNoteRole; a missing or empty note
        // makes this a plain entry.
        const QString note = index.data(ResourceEditorPage::kPickerNoteRole).toString();
        if (note.isEmpty())
            return QStyledItemDelegate::paint(painter, option, index);
        QStyleOptionViewItem opt(option);
        initStyleOption(&opt, index);
        const QWidget *w = opt.widget;
        // The style of the view drawing the item is used when the option names one, otherwise the
        // application style, so noted entries match their neighbours.
        QStyle *style = w ? w->style() : QApplication::style();
        const QFont small = theme::font(theme::TextStyle::bodySmall);
        const int noteWidth = QFontMetrics(small).horizontalAdvance(note);
        const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &opt, w);
        // Clamped at zero so a note wider than the row elides the text to nothing instead of
        // passing a negative width.
        const int room = std::max(0, textRect.width() - noteWidth - kNoteGap - 8);
        opt.text = opt.fontMetrics.elidedText(opt.text, Qt::ElideRight, room);
        style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
        // The note starts after the text as it was actually drawn, so a short name pulls the note
        // left rather than pinning it to the row's right edge.
        const int x = textRect.left() + opt.fontMetrics.horizontalAdvance(opt.text) + 4 + kNoteGap;
        const auto &s = theme::AppTheme::scheme();
        painter->save();
        painter->setFont(small);
        // Disabled entries draw the note in the on-surface colour at 38% alpha; enabled ones use
        // the muted variant colour.
        painter->setPen(opt.state & QStyle::State_Enabled ? s.onSurfaceVariant : theme::withAlpha(s.onSurface, 0.38));
        // The note's box is its measured width plus one pixel and spans the row's full height, so
        // AlignVCenter centres it on the item text.
        painter->drawText(QRect(x, opt.rect.top(), noteWidth + 1, opt.rect.height()), Qt::AlignVCenter | Qt::AlignLeft,
                          note);
        painter->restore();
    }

    // Widens the default hint by the note and its gap, so the popup can be wide enough to show
    // both; entries with no note keep the default size.
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        const QString note = index.data(ResourceEditorPage::kPickerNoteRole).toString();
        if (!note.isEmpty())
            size.rwidth() += QFontMetrics(theme::font(theme::TextStyle::bodySmall)).horizontalAdvance(note) + kNoteGap;
        return size;
    }

private:
    static constexpr int kNoteGap = 10;
};

// Kinds in the order their chips appear. This is the same order groupResources uses for the card
// groups. The list is static, so the returned reference stays valid for the program's life.
const QList<ResourceType> &kinds()
{
    static const QList<ResourceType> list{ResourceType::staff, ResourceType::room, ResourceType::seat,
                                          ResourceType::equipment, ResourceType::other};
    return list;
}

} // namespace

// Builds the fields top to bottom in display order, and each builder keeps its widgets in members
// such as m_kinds, m_picker or m_name. The usage hint is added last, and only when services
// already use this resource.
QWidget *ResourceEditorPage::buildInfoSection()
{
    QList<QWidget *> children;
    children << buildKindBox();
    children << buildPickerBox();
    children << buildNameBox();
    children << buildDescriptionBox();
    children << buildCapacityRow();
    children << buildLineBox();
    children << buildLinkedBox();
    children << buildColourBox();
    // A resource with no id has not been saved, so no service can list it. The hint is therefore
    // built only for a saved resource when booking data is present.
    if (m_resource && m_resource->id && m_data) {
        QStringList names;
        for (const Service &s : m_data->services())
            if (s.resourceMode != ResourceMode::none && s.resourceIds.contains(*m_resource->id))
                names << s.name;
        if (!names.isEmpty()) {
            // Example: if two services with a resource mode other than none list this id, both
            // names appear joined by the separator. Services whose mode is none are skipped even
            // if they still hold the id.
            m_usedHint = new BookingHint(u"用於："_s + names.join(u"、"_s) + u"（到「服務項目」調整）"_s, kit::Icon::link);
            children << m_usedHint;
        }
    }
    // Gathers every child built above into one titled section; the subtitle tells the user the
    // name and description are what customers see.
    return new BookingFormSection(u"基本資料"_s, u"顧客在 LINE 選擇資源時會看到名稱與說明。"_s, kit::Icon::info,
                                  nullptr, children);
}

// One chip per kind, in kinds() order, with single selection. Each chip carries its wire id, label
// and icon, so a chip id parses straight back to a ResourceType.
QWidget *ResourceEditorPage::buildKindBox()
{
    auto *kindBox = new QWidget;
    auto *kindCol = new QVBoxLayout(kindBox);
    kindCol->setContentsMargins(0, 0, 0, 0);
    kindCol->setSpacing(0);
    kindCol->addWidget(new BookingFieldLabel(u"類型"_s, u"只影響分組與圖示，預約規則都一樣。"_s));
    QList<kit::ChoiceChips::Choice> choices;
    for (ResourceType k : kinds())
        choices.append({wireOf(k), labelOf(k), std::nullopt, resourceTypeIcon(k)});
    m_kinds = new kit::ChoiceChips(choices, {}, kit::ChoiceChips::Mode::single, kindBox);
    m_kinds->setObjectName(u"resourceKinds"_s);
    // An empty selection is refused: the chip for the current type() is selected again and setType
    // is not called, so the resource always keeps a kind. Otherwise the first selected id is
    // parsed and applied.
    connect(m_kinds, &kit::ChoiceChips::selectionChanged, this, [this](const QStringList &ids) {
        if (ids.isEmpty()) {
            m_kinds->setSelected({wireOf(type())});
            return;
        }
        setType(parseResourceType(ids.first()));
    });
    kindCol->addWidget(m_kinds);
    return kindBox;
}

// The staff member a staff resource is.
QWidget *ResourceEditorPage::buildPickerBox()
{
    // The box is kept in m_pickerBox rather than only returned, so the whole staff picker can be
    // reached as one widget after building.
    m_pickerBox = new QWidget;
    auto *pickerCol = new QVBoxLayout(m_pickerBox);
    pickerCol->setContentsMargins(0, 0, 0, 0);
    pickerCol->setSpacing(6);
    pickerCol->addWidget(new BookingFieldLabel(
        u"員工"_s, u"從員工名單選擇這位人員是誰：名稱跟著員工姓名，預約通知用員工名單的開關。"_s));
    m_picker = new kit::Select(m_pickerBox);
    m_picker->setObjectName(u"resourceStaffPicker"_s);
    // A QStandardItemModel lets each entry carry a note under kPickerNoteRole, and
    // PickerEntryDelegate paints that note after the name.
    m_picker->setModel(new QStandardItemModel(m_picker));
    m_picker->setIconSize(QSize(18, 18));
    m_picker->setItemDelegate(new PickerEntryDelegate(m_picker));
    // QComboBox::activated fires only on the user's choice, not when the editor sets the index
    // itself. Item data that is invalid or null becomes nullopt, and any other value is read as a
    // staff id.
    connect(m_picker, &QComboBox::activated, this, [this](int index) {
        const QVariant v = m_picker->itemData(index);
        pickStaff(v.isValid() && !v.isNull() ? std::optional<qint64>(v.toLongLong()) : std::nullopt);
    });
    pickerCol->addWidget(m_picker);
    // Starts empty and wraps, so a long explanation grows the box downward instead of widening the
    // form.
    m_pickerNote = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, m_pickerBox);
    m_pickerNote->setWrapping(true);
    pickerCol->addWidget(m_pickerNote);
    return m_pickerBox;
}

// The name field is limited to kNameMax letters. A letter count and a lock icon sit at its
// trailing edge, and an error line stays hidden until there is an error to show.
QWidget *ResourceEditorPage::buildNameBox()
{
    auto *nameBox = new QWidget;
    auto *nameCol = new QVBoxLayout(nameBox);
    nameCol->setContentsMargins(0, 0, 0, 0);
    nameCol->setSpacing(6);
    m_nameLabel = new kit::Text(u"名稱 *"_s, theme::TextStyle::labelLarge, theme::Role::onSurface, nameBox);
    nameCol->addWidget(m_nameLabel);
    m_name = new kit::TextField(nameBox);
    m_name->setObjectName(u"resourceName"_s);
    m_name->setMaxLetters(kNameMax);
    // The count and the lock are parented to the field itself, so addTrailingWidget can place them
    // inside its frame.
    m_nameCount = new kit::Text(QString(), theme::TextStyle::labelSmall, theme::Role::onSurfaceVariant, m_name);
    m_name->addTrailingWidget(m_nameCount);
    m_nameLock = new kit::IconView(kit::Icon::lock, 18, theme::colorOf(theme::Role::onSurfaceVariant), m_name);
    m_name->addTrailingWidget(m_nameLock);
    nameCol->addWidget(m_name);
    m_nameError = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::error, nameBox);
    m_nameError->setObjectName(u"resourceNameError"_s);
    m_nameError->hide();
    nameCol->addWidget(m_nameError);
    // Unlike the other notes, this one is given its text at build time; it explains that the name
    // follows the staff roster.
    m_nameNote = new kit::Text(u"名稱會跟著員工姓名，到「設定 › 員工名單」修改。"_s, theme::TextStyle::bodySmall,
                               theme::Role::onSurfaceVariant, nameBox);
    nameCol->addWidget(m_nameNote);
    return nameBox;
}

// Optional one-line description, limited to kDescriptionMax letters. The placeholder shows an
// example.
QWidget *ResourceEditorPage::buildDescriptionBox()
{
    auto *descBox = new QWidget;
    auto *descCol = new QVBoxLayout(descBox);
    descCol->setContentsMargins(0, 0, 0, 0);
    descCol->setSpacing(6);
    descCol->addWidget(new kit::Text(u"說明（選填）"_s, theme::TextStyle::labelLarge, theme::Role::onSurface, descBox));
    m_description = new kit::TextField(descBox);
    m_description->setObjectName(u"resourceDescription"_s);
    m_description->setMaxLetters(kDescriptionMax);
    m_description->setPlaceholder(u"例如：資深設計師，擅長染燙"_s);
    descCol->addWidget(m_description);
    return descBox;
}

// Capacity beside the switch.
QWidget *ResourceEditorPage::buildCapacityRow()
{
    // Apart from the label, the stepper's numbers are 1, 1 and kCapacityMax as its upper bound.
    // Every change goes through setCapacity, so there is no separate signal to connect.
    auto *capBox = new QWidget;
    auto *capCol = new QVBoxLayout(capBox);
    capCol->setContentsMargins(0, 0, 0, 0);
    capCol->setSpacing(6);
    m_capacity = new BookingIntStepper(u"同時可接幾組"_s, 1, 1, kCapacityMax,
                                       [this](int v) { setCapacity(v); }, u" 組"_s, QString(), capBox);
    m_capacity->setObjectName(u"resourceCapacity"_s);
    capCol->addWidget(m_capacity);
    m_capacityNote = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, capBox);
    m_capacityNote->setWrapping(true);
    capCol->addWidget(m_capacityNote);
    auto *activeBox = new QWidget;
    auto *activeRow = new QHBoxLayout(activeBox);
    activeRow->setContentsMargins(0, 0, 0, 0);
    auto *activeTexts = new QVBoxLayout;
    activeTexts->setSpacing(2);
    activeTexts->addWidget(
        new kit::Text(u"可接受預約"_s, theme::TextStyle::labelLarge, theme::Role::onSurface, activeBox));
    // Left empty here; the text under the switch label is filled in later through m_activeNote.
    m_activeNote = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, activeBox);
    activeTexts->addWidget(m_activeNote);
    activeRow->addLayout(activeTexts, 1);
    // The switch starts on, so a freshly built editor shows the resource as accepting bookings.
    m_activeSwitch = new kit::ToggleSwitch(true, activeBox);
    m_activeSwitch->setObjectName(u"resourceActive"_s);
    activeRow->addWidget(m_activeSwitch, 0, Qt::AlignTop);
    // The capacity box and the booking switch are handed to BookingPair as one widget, together
    // with the number 460.
    return new BookingPair(capBox, activeBox, 460);
}

// Who hears of bookings.
QWidget *ResourceEditorPage::buildLineBox()
{
    // Kept in m_lineBox so the LINE id field can be reached as one widget, apart from the
    // linked-staff box built next.
    m_lineBox = new QWidget;
    auto *lineCol = new QVBoxLayout(m_lineBox);
    lineCol->setContentsMargins(0, 0, 0, 0);
    lineCol->setSpacing(0);
    lineCol->addWidget(new BookingFieldLabel(
        u"預約通知"_s, u"預約成功時通知這些 LINE 帳號（例如設計師本人）；顧客取消或改期也會通知。"_s));
    LineUserIdsField::Options lineOptions;
    lineOptions.label = u"通知對象的 LINE userId（選填）"_s;
    // The help text below states a count of its own, so it must be kept in step with kLineIdsMax.
    lineOptions.maximum = kLineIdsMax;
    lineOptions.help = u"最多 10 個。對方要先加入官方帳號好友；userId 可在「收件匣」打開他的對話後，從顧客資料複製。"
                       "需要在「系統設定 › LINE 通知」開啟「也通知被預約的資源」。"_s;
    lineOptions.icon = kit::Icon::bell;
    m_lineIds = new LineUserIdsField(lineOptions, m_lineBox);
    m_lineIds->setObjectName(u"resourceLineIds"_s);
    lineCol->addWidget(m_lineIds);
    return m_lineBox;
}

// In place of the LINE ids on a linked staff resource: the staff list's
// switch decides.
QWidget *ResourceEditorPage::buildLinkedBox()
{
    // The object names on the box and frame identify these widgets; the frame's name also scopes
    // its style rule.
    m_linkedBox = new QWidget;
    m_linkedBox->setObjectName(u"resourceLinkedBox"_s);
    auto *linkedCol = new QVBoxLayout(m_linkedBox);
    linkedCol->setContentsMargins(0, 0, 0, 0);
    linkedCol->setSpacing(0);
    linkedCol->addWidget(new BookingFieldLabel(u"預約通知"_s));
    auto *frame = new QFrame(m_linkedBox);
    frame->setObjectName(u"resourceLinkedFrame"_s);
    // The #resourceLinkedFrame ID selector matches only this frame, so the border and radius do
    // not spread to the labels and button inside it. The colour is read from theme tokens once, at
    // build time.
    frame->setStyleSheet(u"#resourceLinkedFrame { border: 1px solid %1; border-radius: 12px; }"_s.arg(
        theme::AppTheme::tokens().border.name()));
    auto *frameRow = new QHBoxLayout(frame);
    frameRow->setContentsMargins(14, 12, 10, 12);
    frameRow->setSpacing(12);
    m_linkedBell = new kit::IconView(kit::Icon::bell, 22, theme::colorOf(theme::Role::primary), frame);
    frameRow->addWidget(m_linkedBell, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_linkedTitle = new kit::Text(QString(), theme::TextStyle::labelLarge, theme::Role::onSurface, frame);
    m_linkedTitle->setTextStyle(theme::TextStyle::labelLarge, 0, 600);
    texts->addWidget(m_linkedTitle);
    m_linkedText = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, frame);
    m_linkedText->setWrapping(true);
    texts->addWidget(m_linkedText);
    frameRow->addLayout(texts, 1);
    auto *toList = new kit::Button(u"到員工名單"_s, kit::Button::Variant::text, std::nullopt, frame);
    toList->setObjectName(u"resourceToStaffList"_s);
    // Looks up the bound staff member in the catalogue. If there is no data, m_boundStaff's value
    // is empty or zero, or the roster lacks the member, goStaffList gets nullopt instead of an id.
    connect(toList, &QAbstractButton::clicked, this, [this] {
        std::optional<qint64> id;
        if (m_data && m_boundStaff->value())
            if (const auto m = m_data->catalogue().staffById(m_boundStaff->value()))
                id = m->id;
        goStaffList(id);
    });
    frameRow->addWidget(toList, 0, Qt::AlignVCenter);
    linkedCol->addWidget(frame);
    return m_linkedBox;
}

// The swatches only report a pick; setColour applies it to the resource.
QWidget *ResourceEditorPage::buildColourBox()
{
    auto *colourBox = new QWidget;
    auto *colourCol = new QVBoxLayout(colourBox);
    colourCol->setContentsMargins(0, 0, 0, 0);
    colourCol->setSpacing(0);
    colourCol->addWidget(new BookingFieldLabel(u"代表色"_s, u"用在日曆的欄位與清單，方便一眼分辨。"_s));
    m_swatches = new ResourceSwatches(colourBox);
    connect(m_swatches, &ResourceSwatches::picked, this, [this](const QString &c) { setColour(c); });
    colourCol->addWidget(m_swatches);
    return colourBox;
}

} // namespace booking
