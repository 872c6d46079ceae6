/*
 * Builds the widget tree of the broadcast editor view: a page header carrying the status pill,
 * back and save buttons, above two scrolling columns of cards for status, name, audience,
 * messages, preview and sending. build() creates every card once and then calls arrange(), which
 * places the cards by the view's width and sets the direction of each audience row. Every audience
 * control sends its change through editAudience with a small mutator on the Audience, so the
 * controls write to the audience only by that one path. Many fields created here (figures, meter,
 * callouts, spinner, notes) start blank and are filled by other methods of the view.
 */
#include "features/broadcast/broadcast_editor.h"

#include "core/clock.h"
#include "core/workspace_controller.h"
#include "theme/app_theme.h"
#include "theme/colors.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "features/broadcast/broadcast_customer_picker.h"
#include "features/broadcast/broadcast_editor_parts.h"
#include "features/broadcast/broadcast_editor_view.h"
#include "features/broadcast/broadcast_message_editor.h"
#include "features/shared/broadcast_preview.h"
#include "widgets/common/app_card.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/check_box.h"
#include "widgets/common/choice_chips.h"
#include "widgets/common/contact_avatar.h"
#include "widgets/common/date_picker.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/format.h"
#include "widgets/common/meters.h"
#include "widgets/common/page_frame.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/section_card.h"
#include "widgets/common/segmented_control.h"
#include "widgets/common/select.h"
#include "widgets/common/settings_layout.h"
#include "widgets/common/spinner.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "widgets/common/time_field.h"
#include "widgets/common/toggle_switch.h"
#include "widgets/common/editor_form.h"
#include "widgets/common/unsaved_changes.h"
#include "features/shared/customer_views.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::StringLiterals;
using models::broadcast::Broadcast;
using models::broadcast::BroadcastMessage;
using models::broadcast::BroadcastStatus;
using models::customers::Customer;
using models::customers::CustomerSegment;

namespace broadcast {

using namespace editor;

// ---- building

void BroadcastEditorView::build()
{
    // Zero margins and spacing keep the header and the columns flush; the columns' own margins
    // come later from arrange(), which works them out from the width.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The pill starts with no text and a neutral tone; its text and tone are set elsewhere from
    // the broadcast's status.
    m_statusPill = new kit::StatusPill(QString(), kit::StatusTone::neutral);
    m_statusPill->setObjectName(u"broadcastStatusPill"_s);
    m_backButton = new kit::Button(u"返回列表"_s, kit::Button::Variant::outlined, kit::Icon::chevronLeft);
    m_backButton->setObjectName(u"broadcastBack"_s);
    m_saveButton = new kit::Button(u"儲存草稿"_s, kit::Button::Variant::outlined, kit::Icon::save);
    m_saveButton->setObjectName(u"broadcastSave"_s);
    // Back to the list drops a composed broadcast only when the user says so.
    connect(m_backButton, &QAbstractButton::clicked, this, [this] {
        // dirty() chooses the path: with unsaved edits the discard prompt is shown with the form's
        // unsaved list, otherwise back() leaves at once with no prompt.
        if (dirty())
            kit::askDiscard(this, {m_form->unsaved()}, {});  // discarding goes back
        else
            back();
    });
    connect(m_saveButton, &QAbstractButton::clicked, this, [this] { save(false); });
    // The title is read from headerTitle() once here; the pill, back and save buttons are handed
    // to the header in that order.
    m_header = new kit::PageHeader(headerTitle(), QString(), {m_statusPill, m_backButton, m_saveButton}, nullptr,
                                   kit::Icon::send, false, this);
    m_header->setObjectName(u"broadcastEditorHeader"_s);
    outer->addWidget(m_header);

    // m_columns holds the two scroll areas side by side; the left gets stretch 1 and the right
    // stretch 0, so spare width goes to the left while arrange() fixes the right one's width.
    m_columns = new QWidget(this);
    auto *row = new QHBoxLayout(m_columns);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(theme::space::lg);
    // Creates a scroll area whose content widget owns a new QVBoxLayout and writes that layout
    // back through the reference, so m_leftColumn and m_rightColumn end up pointing at the layouts
    // the cards are later added to.
    const auto makeScroll = [this](QVBoxLayout *&column) {
        auto *scroll = new kit::ScrollArea(m_columns);
        auto *content = new QWidget;
        column = new QVBoxLayout(content);
        column->setSpacing(theme::space::lg);
        scroll->setContent(content);
        return scroll;
    };
    m_leftScroll = makeScroll(m_leftColumn);
    m_rightScroll = makeScroll(m_rightColumn);
    m_leftScroll->setObjectName(u"broadcastEditorLeft"_s);
    m_rightScroll->setObjectName(u"broadcastEditorRight"_s);
    row->addWidget(m_leftScroll, 1);
    row->addWidget(m_rightScroll, 0);
    outer->addWidget(m_columns, 1);

    // These calls only create the cards; none sits in a column layout until arrange() places them.
    m_statusCard = buildStatusCard();
    m_nameCard = buildNameCard();
    m_audienceCard = buildAudienceCard();
    m_messagesCard = buildMessagesCard();
    m_previewCard = buildPreviewCard();
    m_sendCard = buildSendCard();
    // The "shown" property is what arrange() reads to set each card's visibility after a move;
    // cards without it read false there and stay hidden until other code sets it.
    for (QWidget *card : {m_audienceCard, m_messagesCard, m_previewCard})
        card->setProperty("shown", true);
    // Places the cards for the width the view has now.
    arrange();
}

QWidget *BroadcastEditorView::buildStatusCard()
{
    // One box per caption: a muted caption above a bold headline value.
    auto *body = column(nullptr, theme::space::md);
    auto *figures = new QWidget(body);
    auto *figRow = new QHBoxLayout(figures);
    figRow->setContentsMargins(0, 0, 0, 0);
    figRow->setSpacing(theme::space::xl);
    for (const QString &label : {u"對象"_s, u"成功"_s, u"失敗"_s}) {
        auto *box = column(figures, theme::space::xxs);
        box->layout()->addWidget(muted(label, box));
        auto *value = new kit::Text(QString(), theme::TextStyle::headlineSmall, theme::Role::onSurface, box);
        value->setTextStyle(theme::TextStyle::headlineSmall, 0, 700);
        box->layout()->addWidget(value);
        // m_figures gets one value label per caption in the loop's order, so index 0 is the first
        // caption's figure; code filling the figures must keep that order.
        m_figures.append(value);
        figRow->addWidget(box);
    }
    figRow->addStretch(1);
    body->layout()->addWidget(figures);
    m_progressBox = column(body, theme::space::xs);
    m_meter = new kit::MeterBar(0, 8, 101, kit::toneSolid(kit::StatusTone::brand), m_progressBox);
    m_progressBox->layout()->addWidget(m_meter);
    m_progressLine = muted(QString(), m_progressBox);
    m_progressLine->setObjectName(u"broadcastProgressLine"_s);
    m_progressBox->layout()->addWidget(m_progressLine);
    body->layout()->addWidget(m_progressBox);
    m_errorCallout = new kit::Callout(QString(), kit::StatusTone::danger, kit::Icon::error, QString(), nullptr, body);
    m_errorCallout->setObjectName(u"broadcastErrorCallout"_s);
    body->layout()->addWidget(m_errorCallout);
    // Made without a parent; it is passed to the SectionCard constructor below, which takes it in
    // as the card's extra widget.
    m_sentAtText = muted(QString(), nullptr);
    auto *card = new kit::SectionCard(u"傳送狀態"_s, QString(), kit::Icon::barChart, body,
                                      QMargins(20, 16, 20, 20), m_sentAtText);
    card->setObjectName(u"broadcastStatusCard"_s);
    return card;
}

QWidget *BroadcastEditorView::buildNameCard()
{
    // A small caption above a text field.
    auto *body = column(nullptr, theme::space::xs);
    body->layout()->addWidget(new kit::Text(u"群發名稱"_s, theme::TextStyle::labelMedium, theme::Role::onSurfaceVariant, body));
    m_nameField = new kit::TextField(body);
    m_nameField->setObjectName(u"broadcastName"_s);
    m_nameField->setLeadingIcon(kit::Icon::editNote);
    m_nameField->setPlaceholder(u"只有你看得到，例如：十二月會員優惠"_s);
    // kNameMax caps the letters the name field accepts.
    m_nameField->setMaxLetters(kNameMax);
    // A new broadcast has no m_record, so its name starts empty; otherwise the record's title is
    // shown.
    m_nameField->setText(m_record ? m_record->title : QString());
    body->layout()->addWidget(m_nameField);
    auto *card = new kit::AppCard(body, QMargins(20, 16, 20, 16));
    card->setObjectName(u"broadcastNameCard"_s);
    return card;
}

QWidget *BroadcastEditorView::buildAudienceCard()
{
    // m_audienceBody keeps the body that holds every audience row.
    auto *body = column(nullptr, 0);
    m_audienceBody = body;
    auto *col = static_cast<QVBoxLayout *>(body->layout());
    // The rows appear in this order; each builder hands m_rowLayouts to audienceRow, and arrange()
    // later walks that list to set every row's direction.
    const QList<QWidget *> rows{tagsRow(body),     visitsRow(body),  minVisitsRow(body), birthdayRow(body),
                                servicesRow(body), bookedRow(body), pickedRow(body)};
    for (QWidget *row : rows) {
        col->addWidget(row);
        col->addWidget(divider(body));
    }
    // The blocked row comes last, after the divider that follows the picked row.
    col->addWidget(blockedRow(body));

    // Tags the shop uses arrive later; the rows offer them once they do.
    auto *card = new kit::SectionCard(u"傳給誰"_s, u"不設條件＝所有已加好友的顧客；條件之間是「而且」。"_s, kit::Icon::group,
                                      body, QMargins(20, 16, 20, 16));
    card->setObjectName(u"broadcastAudienceCard"_s);
    return card;
}

QWidget *BroadcastEditorView::tagsRow(QWidget *body)
{
    auto *tags = column(nullptr, 0);
    // Each caption is paired with a pointer to the Audience list it edits, so one loop builds all
    // three tag rows; each row's starting tags are read from m_audience through the same pointer.
    const QList<std::pair<QString, QStringList Audience::*>> tagRows{
        {u"有任一標籤"_s, &Audience::tagsAny}, {u"同時有這些標籤"_s, &Audience::tagsAll},
        {u"排除有這些標籤的"_s, &Audience::excludeTags}};
    for (const auto &tagRow : tagRows) {
        auto *r = new TagPickRow(tagRow.first, m_audience.*(tagRow.second), tags);
        // The member pointer is copied into the lambda so each connection writes only its own
        // list; the inner mutator captures t by reference, which holds as long as editAudience
        // runs it before returning.
        const auto member = tagRow.second;
        connect(r, &TagPickRow::tagsChanged, this,
                [this, member](const QStringList &t) { editAudience([&](Audience &a) { a.*member = t; }); });
        tags->layout()->addWidget(r);
        m_tagRows.append(r);
    }
    return audienceRow(u"標籤"_s, QString(), tags, m_rowLayouts, body);
}

QWidget *BroadcastEditorView::visitsRow(QWidget *body)
{
    // The ids here are the ones the handler below maps onto VisitMode.
    m_visitSwitch = new kit::SegmentedControl({{u"any"_s, u"不限"_s, {}, {}},
                                               {u"within"_s, u"最近來過"_s, {}, {}},
                                               {u"before"_s, u"很久沒來"_s, {}, {}},
                                               {u"never"_s, u"從未到店"_s, {}, {}}},
                                              u"any"_s);
    m_visitSwitch->setObjectName(u"broadcastVisitMode"_s);
    // Both fields start from the same visitDays and both write back to visitDays, so a number
    // entered under one mode is also the value of the other.
    m_withinField = new NumberField(m_audience.visitDays, QString(), u"天內來過"_s);
    m_beforeField = new NumberField(m_audience.visitDays, u"超過"_s, u"天沒來"_s);
    connect(m_visitSwitch, &kit::SegmentedControl::changed, this, [this](const QString &id) {
        // Any id other than within, before or never, including any, maps to VisitMode::any.
        const VisitMode mode = id == u"within"_s   ? VisitMode::within
                               : id == u"before"_s ? VisitMode::before
                               : id == u"never"_s  ? VisitMode::never
                                                   : VisitMode::any;
        editAudience([mode](Audience &a) { a.visit = mode; });
    });
    for (NumberField *f : {m_withinField, m_beforeField})
        connect(f, &NumberField::valueEdited, this, [this](int v) { editAudience([v](Audience &a) { a.visitDays = v; }); });
    auto *visits = column(nullptr);
    visits->layout()->addWidget(hbox(visits, {m_visitSwitch}));
    visits->layout()->addWidget(m_withinField);
    visits->layout()->addWidget(m_beforeField);
    return audienceRow(u"到店紀錄"_s, QString(), visits, m_rowLayouts, body);
}

QWidget *BroadcastEditorView::minVisitsRow(QWidget *body)
{
    m_minVisitsBox = new kit::CheckBox;
    m_minVisitsBox->setObjectName(u"broadcastMinVisitsBox"_s);
    // Ticking the box stores 2 whatever the field shows, and unticking stores nullopt; an edit in
    // the field stores its value directly, whether or not the box is ticked.
    m_minVisitsField = new NumberField(2, QString(), u"次"_s);
    connect(m_minVisitsBox, &QCheckBox::toggled, this, [this](bool on) {
        editAudience([on](Audience &a) { a.minVisits = on ? std::optional<int>(2) : std::nullopt; });
    });
    connect(m_minVisitsField, &NumberField::valueEdited, this,
            [this](int v) { editAudience([v](Audience &a) { a.minVisits = v; }); });
    auto *atLeast = new kit::Text(u"至少"_s, theme::TextStyle::bodyMedium, theme::Role::onSurface);
    return audienceRow(u"到店次數"_s, QString(), hbox(nullptr, {m_minVisitsBox, atLeast, m_minVisitsField}),
                       m_rowLayouts, body);
}

QWidget *BroadcastEditorView::birthdayRow(QWidget *body)
{
    m_birthdaySwitch = new kit::SegmentedControl({{u"any"_s, u"不限"_s, {}, {}},
                                                  {u"current"_s, u"傳送當月壽星"_s, {}, {}},
                                                  {u"month"_s, u"指定月份"_s, {}, {}}},
                                                 u"any"_s);
    m_birthdaySwitch->setObjectName(u"broadcastBirthdayMode"_s);
    m_monthBox = new kit::Select;
    m_monthBox->setObjectName(u"broadcastBirthdayMonth"_s);
    // Items are added in order with none before them, so the index from activated plus one is the
    // month, e.g. index 11 gives 12.
    for (int m = 1; m <= 12; ++m)
        m_monthBox->addItem(u"%1 月"_s.arg(m), m);
    connect(m_birthdaySwitch, &kit::SegmentedControl::changed, this, [this](const QString &id) {
        // Ids other than current and month, including any, map to BirthdayMode::any.
        const BirthdayMode mode = id == u"current"_s ? BirthdayMode::current
                                  : id == u"month"_s ? BirthdayMode::month
                                                     : BirthdayMode::any;
        editAudience([mode](Audience &a) { a.birthday = mode; });
    });
    connect(m_monthBox, &QComboBox::activated, this,
            [this](int index) { editAudience([index](Audience &a) { a.birthdayMonth = index + 1; }); });
    auto *birthdays = column(nullptr);
    birthdays->layout()->addWidget(hbox(birthdays, {m_birthdaySwitch}));
    birthdays->layout()->addWidget(hbox(birthdays, {m_monthBox}));
    return audienceRow(u"生日"_s, QString(), birthdays, m_rowLayouts, body);
}

QWidget *BroadcastEditorView::servicesRow(QWidget *body)
{
    // The services box starts empty; chips are added elsewhere through m_servicesFlow.
    m_servicesBox = new QWidget;
    m_servicesFlow = new kit::FlowLayout(m_servicesBox, 6, 6);
    return audienceRow(u"做過的服務"_s, u"曾經完成過其中任一項服務的顧客"_s, m_servicesBox, m_rowLayouts, body);
}

QWidget *BroadcastEditorView::bookedRow(QWidget *body)
{
    m_bookedBox = new kit::CheckBox;
    m_bookedBox->setObjectName(u"broadcastBookedBox"_s);
    // As with the visit count: ticking stores 30, unticking stores nullopt, and an edit in the
    // field stores its value directly.
    m_bookedField = new NumberField(30, u"最近"_s, u"天內有預約"_s);
    connect(m_bookedBox, &QCheckBox::toggled, this, [this](bool on) {
        editAudience([on](Audience &a) { a.bookedWithinDays = on ? std::optional<int>(30) : std::nullopt; });
    });
    connect(m_bookedField, &NumberField::valueEdited, this,
            [this](int v) { editAudience([v](Audience &a) { a.bookedWithinDays = v; }); });
    return audienceRow(u"最近有預約"_s, QString(), hbox(nullptr, {m_bookedBox, m_bookedField}), m_rowLayouts, body);
}

QWidget *BroadcastEditorView::pickedRow(QWidget *body)
{
    m_pickedBox = new QWidget;
    m_pickedFlow = new kit::FlowLayout(m_pickedBox, 6, 6);
    // The add chip is the first item in m_pickedFlow; picked customers are added to the same flow
    // elsewhere, and clicking the chip opens pickCustomers.
    auto *addChip = new widgets::CustomerChip(u"加入顧客"_s, kit::Icon::personAdd, false, m_pickedBox);
    addChip->setObjectName(u"broadcastAddCustomer"_s);
    connect(addChip, &QAbstractButton::clicked, this, &BroadcastEditorView::pickCustomers);
    m_addCustomerChip = addChip;
    m_pickedFlow->addWidget(addChip);
    return audienceRow(u"指定顧客"_s, u"只傳給這些顧客（仍會套用上面的條件）"_s, m_pickedBox, m_rowLayouts, body);
}

QWidget *BroadcastEditorView::blockedRow(QWidget *body)
{
    // The switch starts off; toggling calls Audience::setBlockedSwitch instead of writing a field,
    // so Audience decides what on and off change.
    m_blockedSwitch = new kit::ToggleSwitch(false);
    m_blockedSwitch->setObjectName(u"broadcastBlockedSwitch"_s);
    connect(m_blockedSwitch, &QAbstractButton::toggled, this,
            [this](bool on) { editAudience([on](Audience &a) { a.setBlockedSwitch(on); }); });
    auto *blockedText = column(nullptr, theme::space::xxs);
    blockedText->layout()->addWidget(strong(u"包含已封鎖的顧客"_s, blockedText));
    blockedText->layout()->addWidget(muted(u"預設不會傳給你在顧客名冊中封鎖的人"_s, blockedText));
    // Built by hand rather than through audienceRow, so this row is not in m_rowLayouts and stays
    // side by side at every width; the top margin spaces it from the divider above.
    auto *row = new QWidget(body);
    auto *br = new QHBoxLayout(row);
    br->setContentsMargins(0, theme::space::md, 0, 0);
    // The text column and switch were made without parents; they are re-parented into row before
    // the layout takes them.
    blockedText->setParent(row);
    m_blockedSwitch->setParent(row);
    br->addWidget(blockedText, 1);
    br->addWidget(m_blockedSwitch, 0, Qt::AlignVCenter);
    return row;
}

QWidget *BroadcastEditorView::buildMessagesCard()
{
    auto *body = column(nullptr, theme::space::md);
    auto *editors = column(body, theme::space::md);
    // Kept so that message editors can be added to this column later.
    m_editorsColumn = static_cast<QVBoxLayout *>(editors->layout());
    body->layout()->addWidget(editors);
    // One callout covers messages that use customer variables and the other covers plain group
    // sends; both are built here, and which one shows is decided elsewhere.
    m_personalCallout = new kit::Callout(
        u"用了顧客變數（{顧客名}、{下次預約}…）：會逐一傳送給每位顧客，約每小時 480 人。"_s, kit::StatusTone::warning,
        kit::Icon::person, QString(), nullptr, body);
    m_personalCallout->setObjectName(u"broadcastPersonalCallout"_s);
    body->layout()->addWidget(m_personalCallout);
    m_groupCallout = new kit::Callout(u"沒有顧客變數：會一次群發給所有對象，速度很快。"_s, kit::StatusTone::info,
                                      kit::Icon::bolt, QString(), nullptr, body);
    m_groupCallout->setObjectName(u"broadcastGroupCallout"_s);
    body->layout()->addWidget(m_groupCallout);

    m_addButton = new kit::Button(u"新增一則"_s, kit::Button::Variant::outlined, kit::Icon::add);
    m_addButton->setObjectName(u"broadcastAddMessage"_s);
    // The menu is a child of the button, so it is deleted with it; each action passes its kind,
    // text or card, to addDraft.
    auto *menu = new QMenu(m_addButton);
    menu->setObjectName(u"broadcastAddMenu"_s);
    menu->addAction(u"文字訊息"_s, this, [this] { addDraft(u"text"_s); });
    menu->addAction(u"卡片（圖片＋按鈕）"_s, this, [this] { addDraft(u"card"_s); });
    connect(m_addButton, &QAbstractButton::clicked, this,
            [this, menu] { menu->popup(m_addButton->mapToGlobal(QPoint(0, m_addButton->height()))); });
    // The add button is passed in as the card's extra widget.
    auto *card = new kit::SectionCard(
        u"訊息內容"_s, u"最多 3 則，會依序送出（每位顧客只算 1 則額度）。可以用 {顧客名} 代入每位顧客的名字。"_s,
        kit::Icon::chat, body, QMargins(20, 16, 20, 20), m_addButton);
    card->setObjectName(u"broadcastMessagesCard"_s);
    return card;
}

QWidget *BroadcastEditorView::buildPreviewCard()
{
    auto *body = column(nullptr, theme::space::md);
    // CountBox owns the count text; m_countText keeps a pointer to it for later updates.
    m_countBox = new CountBox(body);
    m_countText = m_countBox->countText();
    body->layout()->addWidget(m_countBox);
    m_sampleLine = muted(QString(), body);
    m_sampleLine->setObjectName(u"broadcastSampleLine"_s);
    // The height limit is two bodySmall line heights plus 2 px, e.g. 20 px lines give 42 px, so
    // the sample line never grows past two lines.
    m_sampleLine->setMaximumHeight(int(2 * theme::lineHeightPx(theme::TextStyle::bodySmall)) + 2);
    body->layout()->addWidget(m_sampleLine);
    m_countErrorCallout = new kit::Callout(QString(), kit::StatusTone::danger, kit::Icon::error, QString(), nullptr, body);
    m_countErrorCallout->setObjectName(u"broadcastCountError"_s);
    body->layout()->addWidget(m_countErrorCallout);
    m_quotaShort = new kit::Callout(QString(), kit::StatusTone::warning, kit::Icon::warning, QString(), nullptr, body);
    m_quotaShort->setObjectName(u"broadcastQuotaShort"_s);
    body->layout()->addWidget(m_quotaShort);
    m_quotaCallout = new kit::Callout(QString(), kit::StatusTone::info, kit::Icon::info, QString(), nullptr, body);
    m_quotaCallout->setObjectName(u"broadcastQuotaHint"_s);
    body->layout()->addWidget(m_quotaCallout);
    // The preview starts from the current messages() and sampleName(), with an empty string as its
    // second argument.
    m_preview = new BroadcastLinePreview(messages(), QString(), sampleName(), body);
    body->layout()->addWidget(m_preview);
    m_previewNote = muted(QString(), body);
    m_previewNote->setAlignment(Qt::AlignHCenter);
    body->layout()->addWidget(m_previewNote);
    // The spinner is 16 px, in the primary colour, and is given to the card as its extra widget.
    m_countSpinner = new kit::Spinner(16, theme::colorOf(theme::Role::primary));
    auto *card = new kit::SectionCard(u"預覽"_s, u"顧客在 LINE 會看到的樣子"_s, kit::Icon::eye, body,
                                      QMargins(20, 16, 20, 20), m_countSpinner);
    card->setObjectName(u"broadcastPreviewCard"_s);
    return card;
}

QWidget *BroadcastEditorView::buildSendCard()
{
    auto *body = column(nullptr, theme::space::sm);
    auto *col = static_cast<QVBoxLayout *>(body->layout());
    col->addWidget(strong(u"先傳給自己測試"_s, body));
    m_testField = new kit::TextField;
    m_testField->setObjectName(u"broadcastTestId"_s);
    m_testField->setPlaceholder(u"LINE userId（U 開頭）"_s);
    // The font lists monospace first and the theme's families after it, with the Monospace style
    // hint, so an ID typed here is shown in a fixed-width face when one is available.
    m_testField->setFontProvider([] {
        QFont f = theme::font(theme::TextStyle::bodyMedium);
        f.setFamilies(QStringList{u"monospace"_s} + theme::fontFamilies());
        f.setStyleHint(QFont::Monospace);
        return f;
    });
    m_testButton = new kit::Button(u"測試"_s, kit::Button::Variant::outlined);
    m_testButton->setObjectName(u"broadcastTest"_s);
    connect(m_testButton, &QAbstractButton::clicked, this, &BroadcastEditorView::test);
    auto *testRow = new QWidget(body);
    auto *tr = new QHBoxLayout(testRow);
    tr->setContentsMargins(0, 0, 0, 0);
    tr->setSpacing(theme::space::sm);
    // Field and button were made without parents; they are re-parented into the test row before
    // its layout takes them.
    m_testField->setParent(testRow);
    m_testButton->setParent(testRow);
    tr->addWidget(m_testField, 1);
    tr->addWidget(m_testButton);
    col->addWidget(testRow);
    col->addWidget(muted(u"在收件匣自己的對話中按「複製 LINE userId」取得。測試訊息不計入群發紀錄。"_s, body));
    col->addSpacing(theme::space::xs);
    col->addWidget(divider(body));
    col->addSpacing(theme::space::xs);
    col->addWidget(strong(u"傳送時間"_s, body));
    m_whenSwitch = new kit::SegmentedControl(
        {{u"now"_s, u"立即傳送"_s, kit::Icon::bolt, {}}, {u"schedule"_s, u"排程傳送"_s, kit::Icon::schedule, {}}},
        u"now"_s, body);
    m_whenSwitch->setObjectName(u"broadcastWhen"_s);
    m_whenSwitch->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Only the schedule id turns schedule mode on; any other id, including now, turns it off.
    connect(m_whenSwitch, &kit::SegmentedControl::changed, this,
            [this](const QString &id) { setScheduleMode(id == u"schedule"_s); });
    col->addWidget(m_whenSwitch);

    auto *scheduleBody = new QWidget;
    auto *sr = new QHBoxLayout(scheduleBody);
    sr->setContentsMargins(0, 0, 0, 0);
    sr->setSpacing(theme::space::sm);
    auto *icon = new kit::IconTile(kit::Icon::event, std::nullopt, std::nullopt, scheduleBody);
    m_scheduleText = new kit::Text(QString(), theme::TextStyle::bodyMedium, theme::Role::onSurface, scheduleBody);
    m_scheduleText->setObjectName(u"broadcastScheduleText"_s);
    m_scheduleButton = new kit::Button(QString(), kit::Button::Variant::text);
    m_scheduleButton->setObjectName(u"broadcastPickSchedule"_s);
    m_scheduleButton->setParent(scheduleBody);
    connect(m_scheduleButton, &QAbstractButton::clicked, this, &BroadcastEditorView::pickSchedule);
    sr->addWidget(icon);
    sr->addWidget(m_scheduleText, 1);
    sr->addWidget(m_scheduleButton);
    // The whole schedule card is clickable and calls pickSchedule, the same as its button.
    auto *scheduleCard = new kit::AppCard(scheduleBody, QMargins(12, 8, 8, 8), [this] { pickSchedule(); });
    scheduleCard->setObjectName(u"broadcastScheduleCard"_s);
    m_scheduleBox = scheduleCard;
    col->addWidget(scheduleCard);

    col->addSpacing(theme::space::xs);
    // The send button spans the card at a fixed height of 44 px.
    m_sendButton = new kit::Button(u"立即群發"_s, kit::Button::Variant::filled, kit::Icon::send, body);
    m_sendButton->setObjectName(u"broadcastSend"_s);
    m_sendButton->setFullWidth(true);
    m_sendButton->setFixedHeight(44);
    connect(m_sendButton, &QAbstractButton::clicked, this, &BroadcastEditorView::send);
    col->addWidget(m_sendButton);
    // Created here with its text; when it shows is decided elsewhere.
    m_zeroNote = new kit::Text(u"目前條件沒有符合的顧客"_s, theme::TextStyle::bodySmall, theme::Role::error, body);
    m_zeroNote->setObjectName(u"broadcastZeroNote"_s);
    col->addWidget(m_zeroNote);
    auto *card = new kit::SectionCard(u"傳送"_s, QString(), kit::Icon::send, body, QMargins(20, 16, 20, 20));
    card->setObjectName(u"broadcastSendCard"_s);
    return card;
}

void BroadcastEditorView::arrange()
{
    // Margin steps with width: under 600 gives 16, under 900 gives 24, else 32; e.g. w = 700 gives
    // 24.
    const int w = width();
    const bool two = w >= kTwoColumnsFrom;
    const int margin = w < 600 ? 16 : w < 900 ? 24 : 32;
    const int side = w >= kWideSideFrom ? 400 : 360;
    const QList<QWidget *> left{m_statusCard, m_nameCard, m_audienceCard, m_messagesCard};
    const QList<QWidget *> right{m_previewCard, m_sendCard};
    // shape stores both choices at once: 0 for one column, otherwise the side width; cards move
    // only when it changes, so a resize within the same band only updates widths and margins.
    const int shape = two ? side : 0;
    if (shape != m_shape) {
        m_shape = shape;
        // Cards move between the columns; none is made again.
        for (QLayout *column : {static_cast<QLayout *>(m_leftColumn), static_cast<QLayout *>(m_rightColumn)}) {
            // takeAt removes every item, including the old stretches, and deleting the item frees
            // only the layout entry, not the card widget.
            while (QLayoutItem *item = column->takeAt(0))
                delete item;
        }
        for (QWidget *card : left)
            m_leftColumn->addWidget(card);
        for (QWidget *card : right)
            (two ? m_rightColumn : m_leftColumn)->addWidget(card);
        m_leftColumn->addStretch(1);
        m_rightColumn->addStretch(1);
        m_rightScroll->setVisible(two);
        // Visibility is re-applied from each card's "shown" property after every move.
        for (QWidget *card : left + right)
            card->setVisible(card->property("shown").toBool());
    }
    m_twoColumns = two;
    if (two) {
        // The right scroll is side plus margin wide, e.g. side 400 and margin 32 give 432, so
        // after its right margin the cards get the side width.
        m_rightScroll->setFixedWidth(side + margin);
        m_leftColumn->setContentsMargins(margin, theme::space::lg, 0, 48);
        m_rightColumn->setContentsMargins(0, theme::space::lg, margin, 48);
    } else {
        m_leftColumn->setContentsMargins(margin, theme::space::lg, margin, 48);
    }
    // The audience rows put their labels above the controls when narrow.
    const int cardWidth = two ? w - 2 * margin - side - theme::space::lg : w - 2 * margin;
    const auto dir = cardWidth >= kRowsBesideFrom ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
    for (QBoxLayout *lay : std::as_const(m_rowLayouts)) {
        lay->setDirection(dir);
        // The label column: 132 beside the control, the card's width above it.
        if (QWidget *head = lay->itemAt(0)->widget()) {
            head->setMinimumWidth(dir == QBoxLayout::LeftToRight ? kRowLabelWidth : 0);
            head->setMaximumWidth(dir == QBoxLayout::LeftToRight ? kRowLabelWidth : QWIDGETSIZE_MAX);
        }
    }
}

} // namespace broadcast
