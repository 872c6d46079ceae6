/*
 * Lists the shop's own booking questions under the two built-in ones, lets a permitted user add,
 * edit, reorder and delete them as a draft, and shows beside them how LINE would ask them. The tab
 * keeps m_base, the list last taken from the store, and m_draft, the list being edited. Each edit
 * goes through setDraft and each store change through adopt, and both end in refresh, which pushes
 * the draft into the row model, counter, problems callout, unsaved bar, service menu and preview.
 * FormFieldListView and FieldRowDelegate share the same rect functions, so icons are drawn exactly
 * where clicks and tooltips find them. Saving sends the draft and then adopts the store's list.
 */
#include "features/booking/rules/booking_form_tab.h"

#include "features/booking/data/booking_follow.h"
#include "features/booking/data/booking_store.h"
#include "theme/app_theme.h"
#include "theme/text_styles.h"
#include "features/booking/kit/booking_dialogs.h"
#include "features/booking/rules/booking_field_editor.h"
#include "features/booking/kit/booking_status.h"
#include "features/booking/kit/booking_views.h"
#include "features/booking/rules/line_question_preview.h"
#include "widgets/common/unsaved_bar.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/icon_chip.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/select.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QHelpEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QToolTip>

#include "widgets/common/unsaved_changes.h"

#include <algorithm>

using namespace Qt::StringLiterals;
using models::BookingFormField;
using models::FormFieldType;
using models::SaveToCustomer;

namespace booking {

namespace {

// Pixel sizes of the grip square, the edit and delete button squares and the type chip.
constexpr int kFieldHandle = 28;
constexpr int kButton = 32;
constexpr int kChip = 36;
// The chip's centre from the top of a narrow row (4 gap, 12 inset, half the chip).
constexpr int kChipCentreNarrow = 4 + 12 + kChip / 2;
// Corner radius shared by the built-in rows and the question rows through paintRowCard.
constexpr int kCardRadius = 12;
// Fixed widths of the preview card when it sits beside the list: the wide one from a width of 1200
// up, the narrow one below (see arrange).
constexpr int kPreviewWide = 380;
constexpr int kPreviewNarrow = 330;
// Bottom margin of the scrolled column.
constexpr int kBottom = 96;
// Colour group passed to kit::tintFor, so built-in and custom chips get the same tint.
const QString kGroup = u"bookings"_s;

// Insets the rounded rect by half a pixel on each side, so the 1-pixel outline falls on pixel
// centres and stays inside box.
void paintRowCard(QPainter *p, const QRectF &box, const QColor &outline, const QColor &fill)
{
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(QPen(outline, 1));
    p->setBrush(fill);
    p->drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), kCardRadius, kCardRadius);
}

// One of the two built-in questions (name, phone), drawn like a row.
class BuiltinRow : public QWidget
{
public:
    // A fixed 60-pixel row whose accessible name joins title and note, because both are painted
    // and are not child widgets.
    BuiltinRow(kit::Icon icon, const QString &title, const QString &note, QWidget *parent = nullptr)
        : QWidget(parent), m_icon(icon), m_title(title), m_note(note)
    {
        setFixedHeight(60);
        setAccessibleName(title + u"・"_s + note);
    }

protected:
    // The card is inset 3 pixels top and bottom (54 tall). A 32-pixel chip sits 16 in, and the
    // title starts 44 past that. The note starts 10 after the title's measured width, so a short
    // title pulls the note left.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const auto &s = theme::AppTheme::scheme();
        const auto &t = theme::AppTheme::tokens();
        const QRectF box = QRectF(rect()).adjusted(0, 3, 0, -3);
        paintRowCard(&p, box, t.border, t.fillMuted);
        const double x = box.left() + 16;
        kit::IconChip::paint(&p, QRectF(x, box.center().y() - 16, 32, 32), m_icon,
                             kit::tintFor(this, kGroup, std::nullopt), false);
        const QFont title = theme::font(theme::TextStyle::titleSmall);
        const QFont small = theme::font(theme::TextStyle::bodySmall);
        const double tx = x + 44;
        const double room = box.right() - 16 - tx;
        p.setFont(title);
        p.setPen(s.onSurface);
        // The title is cut at the room left, so a long title leaves the note zero or negative
        // width, which the max(0.0, …) below clamps.
        const double titleW = std::min(room, QFontMetricsF(title).horizontalAdvance(m_title));
        p.drawText(QRectF(tx, box.top(), titleW, box.height()), Qt::AlignLeft | Qt::AlignVCenter, m_title);
        p.setFont(small);
        p.setPen(s.onSurfaceVariant);
        const double nx = tx + titleW + 10;
        p.drawText(QRectF(nx, box.top(), std::max(0.0, box.right() - 16 - nx), box.height()),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(small).elidedText(m_note, Qt::ElideRight, std::max(0.0, box.right() - 16 - nx)));
    }

private:
    kit::Icon m_icon;
    QString m_title;
    QString m_note;
};

// Paints one custom question per row. Every row gets the view's current row height, which the
// view's resizeEvent switches between its narrow and wide values.
class FieldRowDelegate : public QStyledItemDelegate
{
public:
    explicit FieldRowDelegate(FormFieldListView *view) : QStyledItemDelegate(view), m_view(view) {}

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return {200, m_view->rowHeight()};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const FormFieldListModel *model = m_view->fields();
        // The view can ask for a row the model no longer has while a reset is under way; such rows
        // are skipped.
        if (index.row() >= model->fields().size())
            return;
        const BookingFormField &f = model->fields().at(index.row());
        const auto &s = theme::AppTheme::scheme();
        const auto &t = theme::AppTheme::tokens();
        const QRect r = option.rect;
        const QRectF box = QRectF(r).adjusted(0, 4, 0, -4);
        p->save();
        // The row being dragged takes the selected fill. Hover tint is added only when the row can
        // be acted on (editable and not saving).
        const bool lifted = m_view->dragRow() == index.row();
        QColor fill = lifted ? t.selected : s.surface;
        if (!lifted && (option.state & QStyle::State_MouseOver) && m_view->editable() && !m_view->saving())
            fill = theme::lerpColor(s.surface, t.hover, 0.6);
        // Rows that the model flagged (own problems or a shared key) get an error-coloured
        // outline.
        paintRowCard(p, box, model->flagged(index.row()) ? s.error : t.border, fill);

        double x = box.left() + 12;
        if (m_view->editable()) {
            const QRect handle = m_view->handleRect(r);
            // Six dots: the grip.
            p->setPen(Qt::NoPen);
            p->setBrush(s.onSurfaceVariant);
            // Three rows by two columns of dots, 5 pixels apart, centred on the handle rect.
            for (int row = -1; row <= 1; ++row)
                for (int col = 0; col <= 1; ++col)
                    p->drawEllipse(QPointF(handle.center().x() - 2.5 + col * 5 + 0.5, handle.center().y() + row * 5 + 0.5),
                                   1.6, 1.6);
            x = handle.right() + 6;
        } else {
            x = box.left() + 16;
        }
        const bool narrow = m_view->narrow();
        // Title (22) and detail (20) lines together are 42 tall. A wide row centres that block at
        // centre − 21. A narrow row starts it 10 below the card top, leaving room for the pill
        // line at +48.
        const double topLine = narrow ? box.top() + 10 : box.center().y() - 21;
        kit::IconChip::paint(p, QRectF(x, narrow ? box.top() + 12 : box.center().y() - kChip / 2.0, kChip, kChip),
                             fieldTypeIcon(f.type), kit::tintFor(m_view, kGroup, std::nullopt), false);
        x += kChip + 12;

        double right = box.right() - 12;
        if (m_view->editable()) {
            const QRect edit = m_view->editRect(r);
            const QRect del = m_view->deleteRect(r);
            // While saving, the edit and delete icons are faded; rowClicked ignores clicks during
            // that time.
            const double faded = m_view->saving() ? 0.38 : 1.0;
            kit::paintIcon(p, QRectF(edit).adjusted(7, 7, -7, -7), kit::Icon::editNote,
                           theme::withAlpha(s.onSurfaceVariant, faded));
            kit::paintIcon(p, QRectF(del).adjusted(7, 7, -7, -7), kit::Icon::trash, theme::withAlpha(s.error, faded));
            right = edit.left() - 6;
        }

        // Pills: right-aligned beside the text, or on their own line when narrow.
        const auto pills = FormFieldListView::pillsOf(f);
        double pillsWidth = 0;
        for (const auto &pill : pills)
            pillsWidth += kit::StatusPill::pillSize(pill.first, false, false).width() + 6;
        // Wide rows stop the text before the pills' total width plus 4. Narrow rows give the pills
        // their own line, so the text takes the full width.
        const double textRight = narrow || pills.isEmpty() ? right : right - pillsWidth - 4;
        const double room = std::max(0.0, textRight - x);
        const QFont title = theme::font(theme::TextStyle::titleSmall);
        const QFont small = theme::font(theme::TextStyle::bodySmall);
        p->setFont(title);
        p->setPen(s.onSurface);
        p->drawText(QRectF(x, topLine, room, 22), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetricsF(title).elidedText(f.label.isEmpty() ? u"（未命名）"_s : f.label, Qt::ElideRight, room));
        p->setFont(small);
        p->setPen(s.onSurfaceVariant);
        p->drawText(QRectF(x, topLine + 22, room, 20), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetricsF(small).elidedText(FormFieldListView::detailOf(f), Qt::ElideRight, room));
        // pillsWidth counts 6 after every pill, so starting at right − pillsWidth + 6 ends the
        // last pill exactly at right. Example: pills of 40 and 50 give pillsWidth 102, a start at
        // right − 96, and an end at right − 96 + 40 + 6 + 50 = right.
        double px = narrow ? x : right - pillsWidth + 6;
        const double py = narrow ? topLine + 48 : box.center().y() - 11;
        for (const auto &pill : pills) {
            const QSize size = kit::StatusPill::pillSize(pill.first, false, false);
            // On the narrow pill line, a pill that would pass the right edge is dropped, and so is
            // every pill after it.
            if (narrow && px + size.width() > right)
                break;
            kit::StatusPill::paintPill(p, QRectF(px, py + (22 - size.height()) / 2.0, size.width(), size.height()),
                                       pill.first, pill.second, std::nullopt, false);
            px += size.width() + 6;
        }
        p->restore();
    }

private:
    FormFieldListView *m_view;
};

} // namespace

// ---- rows

int FormFieldListModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: only the invisible root has children.
    return parent.isValid() ? 0 : int(m_fields.size());
}

QVariant FormFieldListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_fields.size())
        return {};
    const BookingFormField &f = m_fields.at(index.row());
    if (role == Qt::DisplayRole)
        return f.label;
    // Screen readers get the same label-and-detail text the delegate paints, with the same
    // placeholder for an empty label.
    if (role == Qt::AccessibleTextRole)
        return QString((f.label.isEmpty() ? u"（未命名）"_s : f.label) + u"・"_s + FormFieldListView::detailOf(f));
    return {};
}

// Flags every row with its own problems, or with a non-empty key used more than once. Keys a, a, b
// flag rows 0 and 1; empty keys are never counted as duplicates. A change in size resets the
// model; a list of the same size only reports every row changed.
void FormFieldListModel::setFields(const QList<BookingFormField> &fields)
{
    QHash<QString, int> keyCount;
    for (const BookingFormField &f : fields)
        if (!f.key.isEmpty())
            ++keyCount[f.key];
    QSet<int> flagged;
    for (int i = 0; i < fields.size(); ++i)
        if (!fields[i].problems().isEmpty() || keyCount.value(fields[i].key) > 1)
            flagged.insert(i);
    if (fields.size() != m_fields.size()) {
        beginResetModel();
        m_fields = fields;
        m_flagged = flagged;
        endResetModel();
        return;
    }
    m_fields = fields;
    m_flagged = flagged;
    if (!m_fields.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_fields.size()) - 1));
}

// Hands the view to the delegate so painting can read its editable, saving, narrow and drag state.
FormFieldListView::FormFieldListView(FormFieldListModel *model, QWidget *parent)
    : ReorderListView(kRowHeight, parent), m_model(model)
{
    setObjectName(u"formFieldList"_s);
    setModel(model);
    setItemDelegate(new FieldRowDelegate(this));
}

// Both setters recompute reorder from the two flags, so calling them in either order gives the
// same result.
void FormFieldListView::setEditable(bool editable)
{
    m_editable = editable;
    setReorderEnabled(editable && !m_saving);
}

void FormFieldListView::setSaving(bool saving)
{
    m_saving = saving;
    setReorderEnabled(m_editable && !saving);
}

// Gives an empty rect when not editable, so nothing is painted or hit. Narrow example: the centre
// is top + 34, so the 28-pixel handle spans top + 20 to top + 48.
QRect FormFieldListView::handleRect(const QRect &row) const
{
    if (!m_editable)
        return {};
    // Narrow rows put it beside the type's chip at the top.
    const int centre = narrow() ? row.top() + kChipCentreNarrow : row.center().y();
    return {row.left() + 6, centre - kFieldHandle / 2, kFieldHandle, kFieldHandle};
}

// Right-aligned 10 pixels in from the row edge, centred on the same line as the handle and chip.
QRect FormFieldListView::deleteRect(const QRect &row) const
{
    if (!m_editable)
        return {};
    const int y = (narrow() ? row.top() + kChipCentreNarrow : row.center().y()) - kButton / 2;
    return {row.right() - 10 - kButton, y, kButton, kButton};
}

// The edit button is the delete button moved one button width plus a 2-pixel gap to the left.
QRect FormFieldListView::editRect(const QRect &row) const
{
    if (!m_editable)
        return {};
    const QRect del = deleteRect(row);
    return del.translated(-kButton - 2, 0);
}

// Pill order is required, then back-office-only (when the question is not asked in LINE), then at
// most one save-to-customer target. That gives at most three pills.
QList<std::pair<QString, kit::StatusTone>> FormFieldListView::pillsOf(const BookingFormField &field)
{
    QList<std::pair<QString, kit::StatusTone>> pills;
    if (field.required)
        pills.append({u"必填"_s, kit::StatusTone::warning});
    if (!field.askInLine)
        pills.append({u"只在後台填"_s, kit::StatusTone::neutral});
    switch (field.saveToCustomer) {
    case SaveToCustomer::none: break;
    case SaveToCustomer::email: pills.append({u"存到顧客 Email"_s, kit::StatusTone::info}); break;
    case SaveToCustomer::birthday: pills.append({u"存到顧客生日"_s, kit::StatusTone::info}); break;
    case SaveToCustomer::note: pills.append({u"存到顧客備註"_s, kit::StatusTone::info}); break;
    case SaveToCustomer::field: pills.append({u"存到顧客資料"_s, kit::StatusTone::info}); break;
    }
    return pills;
}

// The type's label, then the option count for choice types only, then the key when set. Example: a
// choice question with 3 options and key size reads as type・3 options・size.
QString FormFieldListView::detailOf(const BookingFormField &field)
{
    QStringList parts{models::labelOf(field.type)};
    if (isChoice(field.type))
        parts << QString::number(field.options.size()) + u" 個選項"_s;
    if (!field.key.isEmpty())
        parts << field.key;
    return parts.join(u"・"_s);
}

// The delete button removes; a click anywhere else on the row opens the editor.
void FormFieldListView::rowClicked(int row, const QPoint &pos)
{
    if (!m_editable || m_saving)
        return;
    if (deleteRect(rowRect(row)).contains(pos))
        Q_EMIT deleteRequested(row);
    else
        Q_EMIT editRequested(row);
}

// Answers every tooltip event itself, showing a tip only over the edit or delete button and hiding
// any other. All other events go to the base view.
bool FormFieldListView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *h = static_cast<QHelpEvent *>(event);
        const QModelIndex i = indexAt(h->pos());
        QString tip;
        if (i.isValid() && editRect(visualRect(i)).contains(h->pos()))
            tip = u"編輯"_s;
        else if (i.isValid() && deleteRect(visualRect(i)).contains(h->pos()))
            tip = u"刪除"_s;
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(h->globalPos(), kit::plainToolTip(tip), this);
        return true;
    }
    return ReorderListView::viewportEvent(event);
}

// The base handles the resize first, so narrow() reflects the new width when the row height is
// chosen.
void FormFieldListView::resizeEvent(QResizeEvent *event)
{
    ReorderListView::resizeEvent(event);
    setRowHeight(narrow() ? kRowHeightNarrow : kRowHeight);
}

// ---- section

BookingFormTab::BookingFormTab(core::BookingData *store, QWidget *parent) : QWidget(parent), m_store(store)
{
    // The add button exists only for users allowed to edit; the header gets an empty action list
    // otherwise.
    setObjectName(u"bookingFormTab"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    const bool can = canEdit();

    QList<QWidget *> actions;
    if (can) {
        m_add = new kit::Button(u"新增欄位"_s, kit::Button::Variant::filled, kit::Icon::add);
        m_add->setObjectName(u"formAddField"_s);
        connect(m_add, &QAbstractButton::clicked, this, [this] { edit(std::nullopt); });
        actions.append(m_add);
    }
    m_header = new BookingPageHeader(u"預約表單欄位"_s, u"顧客在 LINE 選好時段、填完姓名電話後，依序回答這些問題。"_s,
                                     actions, this);
    outer->addWidget(m_header);

    m_stack = makeSettingsStack(this, &m_loading, &m_errorHost);

    m_listCard = buildListCard(can);
    m_previewCard = buildPreviewCard();

    auto *scroll = new kit::ScrollArea;
    scroll->setWidgetResizable(true);
    auto *content = new QWidget;
    m_contentColumn = new QVBoxLayout(content);
    m_contentColumn->setSpacing(0);
    auto *columnsHost = new QWidget(content);
    m_columns = new QBoxLayout(QBoxLayout::LeftToRight, columnsHost);
    m_columns->setContentsMargins(0, 0, 0, 0);
    m_columns->setSpacing(24);
    m_columns->addWidget(m_listCard, 1, Qt::AlignTop);
    m_columns->addWidget(m_previewCard, 0, Qt::AlignTop);
    m_contentColumn->addWidget(columnsHost);
    m_contentColumn->addStretch(1);
    scroll->setContent(content);
    m_scroll = scroll;
    m_stack->addWidget(m_scroll);
    outer->addWidget(m_stack, 1);

    m_bar = new kit::UnsavedBar(u"預約表單有尚未儲存的變更"_s, u"儲存變更"_s, this);
    m_bar->setObjectName(u"formUnsavedBar"_s);
    connect(m_bar, &kit::UnsavedBar::revertRequested, this, &BookingFormTab::revert);
    connect(m_bar, &kit::UnsavedBar::saveRequested, this, &BookingFormTab::save);
    // UnsavedChanges gets three hooks: whether there is anything to save, a save that reports
    // whether one actually started (m_saving), and a revert.
    m_unsaved = new kit::UnsavedChanges(this, {[this] { return dirty(); },
                                               [this] {
                                                   saveShortcut();
                                                   return m_saving;
                                               },
                                               [this] { revert(); }});

    // Base and draft are seeded before following the store, so the first onData compares against
    // real data.
    if (m_store) {
        m_base = m_store->catalogue().formFields();
        m_draft = m_base;
    }
    // The preview offers the services beside the form.
    core::followBookingData(m_store, this,
                            {core::CatalogueKind::settings, core::CatalogueKind::services, core::CatalogueKind::loading},
                            [this] { onData(); });
    // Lays out for the current width and applies the store's state once before any change notice
    // arrives.
    arrange();
    onData();
}

// The question list, with the built-in questions above it.
QWidget *BookingFormTab::buildListCard(bool editable)
{
    auto *listBody = new QWidget;
    auto *listColumn = new QVBoxLayout(listBody);
    listColumn->setContentsMargins(0, 0, 0, 0);
    listColumn->setSpacing(8);
    // Read-only users get a callout explaining why the list cannot be changed.
    if (!editable) {
        m_readOnly = new kit::Callout(u"你的帳號只能查看預約表單，修改請聯絡店長。"_s, kit::StatusTone::neutral,
                                      kit::Icon::lock);
        m_readOnly->setObjectName(u"formReadOnly"_s);
        listColumn->addWidget(m_readOnly);
    }
    listColumn->addWidget(new BuiltinRow(kit::Icon::person, u"姓名"_s, u"內建・必填"_s));
    listColumn->addWidget(new BuiltinRow(kit::Icon::contactCard, u"電話"_s, u"內建・依「預約規則」的詢問電話設定"_s));
    m_model = new FormFieldListModel(this);
    m_list = new FormFieldListView(m_model);
    m_list->setEditable(editable);
    listColumn->addWidget(m_list);
    // Reorder is checked again here because a drag can end after a save has started.
    connect(m_list, &ReorderListView::moved, this, [this](int from, int to) {
        if (canEdit() && !m_saving)
            reorder(from, to);
    });
    connect(m_list, &FormFieldListView::editRequested, this, [this](int row) { edit(row); });
    connect(m_list, &FormFieldListView::deleteRequested, this, [this](int row) { remove(row); });
    kit::Button *first = nullptr;
    if (editable) {
        first = new kit::Button(u"新增第一個欄位"_s, kit::Button::Variant::outlined, kit::Icon::add);
        first->setObjectName(u"formAddFirst"_s);
        connect(first, &QAbstractButton::clicked, this, [this] { edit(std::nullopt); });
    }
    m_empty = new BookingEmptyView(kit::Icon::form, u"還沒有自訂問題"_s,
                                   u"例如「生日」「過敏或需注意事項」「從哪裡得知本店」。新增後，顧客在 LINE 預約時就會依序被問到。"_s,
                                   first);
    listColumn->addWidget(m_empty);
    // Text is filled by refresh; the callout shows the draft's form-level problems.
    m_problems = new kit::Callout({}, kit::StatusTone::danger, kit::Icon::error);
    m_problems->setObjectName(u"formProblems"_s);
    listColumn->addWidget(m_problems);
    m_note = new kit::Text(u"每項服務可以在「服務項目 › 編輯 › 預約表單」選擇要詢問哪些問題（預設全部）。"_s,
                           theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant);
    m_note->setWrapping(true);
    listColumn->addWidget(m_note);
    // The counter pill sits in the card header and is updated by refresh.
    m_count = new kit::StatusPill({}, kit::StatusTone::neutral);
    m_count->setObjectName(u"formCount"_s);
    return new BookingSectionCard(u"詢問的問題"_s, u"拖曳調整順序。姓名、電話是內建問題，不在這裡設定。"_s,
                                  kit::Icon::form, m_count, listBody);

}

// The preview of the questions as LINE asks them, for a chosen service.
QWidget *BookingFormTab::buildPreviewCard()
{
    auto *previewBody = new QWidget;
    auto *previewColumn = new QVBoxLayout(previewBody);
    previewColumn->setContentsMargins(0, 0, 0, 0);
    previewColumn->setSpacing(12);
    m_serviceBox = new QWidget(previewBody);
    auto *serviceColumn = new QVBoxLayout(m_serviceBox);
    serviceColumn->setContentsMargins(0, 0, 0, 0);
    serviceColumn->setSpacing(6);
    serviceColumn->addWidget(
        new kit::Text(u"預覽服務"_s, theme::TextStyle::labelLarge, theme::Role::onSurface, m_serviceBox));
    m_serviceMenu = new kit::Select(m_serviceBox);
    m_serviceMenu->setObjectName(u"formPreviewService"_s);
    m_serviceMenu->setAccessibleName(u"預覽服務"_s);
    serviceColumn->addWidget(m_serviceMenu);
    previewColumn->addWidget(m_serviceBox);
    // activated fires only for user picks. The index maps into m_menuIds, which refreshServices
    // keeps parallel to the menu items.
    connect(m_serviceMenu, &QComboBox::activated, this, [this](int index) {
        if (index >= 0 && index < m_menuIds.size())
            setPreviewService(m_menuIds.at(index));
    });
    // Built empty with a placeholder service name; refreshPreview supplies the real questions.
    m_preview = new LineQuestionPreview({}, u"剪髮"_s, {});
    previewColumn->addWidget(m_preview);
    return new BookingSectionCard(u"LINE 預覽"_s, u"顧客在 LINE 看到的提問流程（即時更新，未儲存的修改也會顯示）"_s,
                                  kit::Icon::chat, nullptr, previewBody);

}

// Stops store notices reaching the tab after it is gone.
BookingFormTab::~BookingFormTab()
{
    core::unfollowBookingData(m_store, this);
}

// Compares lists as the save sends them: options are dropped from non-choice questions first. A
// text question that kept options from being a choice type equals the same question without them.
// Lists of different length are never equal.
bool BookingFormTab::sameAsSent(const QList<BookingFormField> &a, const QList<BookingFormField> &b)
{
    // As the save sends them: a question's choices go only with a choice type.
    const auto sent = [](BookingFormField f) {
        if (!isChoice(f.type))
            f.options.clear();
        return f;
    };
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
                      [&](const BookingFormField &x, const BookingFormField &y) { return sent(x) == sent(y); });
}

// Needs both a store and the settings permission from it.
bool BookingFormTab::canEdit() const
{
    return m_store && m_store->can(u"settings"_s);
}

bool BookingFormTab::dirty() const
{
    return !sameAsSent(m_draft, m_base);
}

void BookingFormTab::setDraft(const QList<BookingFormField> &draft)
{
    m_draft = draft;
    refresh();
}

void BookingFormTab::adopt(const QList<BookingFormField> &fields)
{
    m_base = fields;
    m_draft = fields;
    refresh();
}

// showSettingsState picks loading, error or content. The draft is replaced only when there are no
// unsaved edits and the store's list differs as sent. Otherwise refresh still picks up changes in
// loading, services or permission.
void BookingFormTab::onData()
{
    if (!m_store)
        return;
    showSettingsState(m_store, m_stack, m_scroll, m_errorHost, m_loading);
    // Unsaved edits are never replaced by an outside change.
    if (!dirty() && !sameAsSent(m_store->catalogue().formFields(), m_base))
        adopt(m_store->catalogue().formFields());
    else
        refresh();
}

// Rebuilds every view from m_draft, so it is safe to call after any change.
void BookingFormTab::refresh()
{
    const bool can = canEdit();
    const bool loaded = m_store && m_store->loaded();
    const int n = int(m_draft.size());
    if (m_add) {
        // Adding is allowed only once data has loaded, below kMaxFields, and while not saving.
        m_add->setEnabled(loaded && n < kMaxFields && !m_saving);
        m_add->setToolTip(n >= kMaxFields ? u"最多 15 個欄位"_s : QString());
    }
    m_count->setLabel(QString::number(n) + u" / "_s + QString::number(kMaxFields));
    m_count->setTone(n >= kMaxFields ? kit::StatusTone::warning : kit::StatusTone::neutral);
    m_model->setFields(m_draft);
    m_list->setSaving(m_saving);
    m_list->setVisible(n > 0);
    m_empty->setVisible(n == 0);
    // Shows at most the first four form-level problems, one per line.
    const QStringList problems = models::validateBookingForm(m_draft);
    m_problems->setMessage(problems.mid(0, 4).join(u'\n'));
    m_problems->setVisible(!problems.isEmpty());
    m_note->setVisible(n > 0);
    const bool isDirty = dirty();
    m_bar->setShown(isDirty);
    m_bar->setSaving(m_saving);
    // Save is enabled by permission alone; the bar shows only while the draft differs from m_base.
    m_bar->setSaveEnabled(can);
    refreshServices();
    refreshPreview();
}

// The first entry, with no id, previews every question. Services without an id are skipped. A
// service with its own key list gets a suffix: a not-asked note when the list is empty, else the
// count.
void BookingFormTab::refreshServices()
{
    QList<std::optional<qint64>> ids{std::nullopt};
    QStringList texts{u"全部欄位"_s};
    if (m_store) {
        for (const models::Service &s : m_store->services()) {
            if (!s.id)
                continue;
            QString text = s.name;
            if (s.formFieldKeys)
                text += s.formFieldKeys->isEmpty()
                            ? u"（不詢問）"_s
                            : u"（自選 "_s + QString::number(s.formFieldKeys->size()) + u" 項）"_s;
            ids.append(s.id);
            texts.append(text);
        }
    }
    // With no services, only the all-questions entry remains, so the picker is hidden.
    m_serviceBox->setVisible(ids.size() > 1);
    QStringList shown;
    for (int i = 0; i < m_serviceMenu->count(); ++i)
        shown << m_serviceMenu->itemText(i);
    // The menu is rebuilt only when its texts or ids changed, and signals are blocked so clear and
    // addItems do not report a pick.
    if (shown != texts || ids != m_menuIds) {
        const QSignalBlocker block(m_serviceMenu);
        m_serviceMenu->clear();
        m_serviceMenu->addItems(texts);
        m_menuIds = ids;
    }
    const qsizetype at = m_menuIds.indexOf(m_previewService);
    const QSignalBlocker block(m_serviceMenu);
    // Falls back to the first entry when the chosen service is no longer in the menu.
    m_serviceMenu->setCurrentIndex(at < 0 ? 0 : int(at));
}

// A chosen service narrows the draft through its own question selection. Only questions asked in
// LINE are shown, in draft order, so unsaved edits appear at once.
void BookingFormTab::refreshPreview()
{
    const auto service = m_store && m_previewService ? m_store->serviceById(m_previewService) : std::nullopt;
    QList<BookingFormField> asked;
    for (const BookingFormField &f : service ? service->formFieldsOf(m_draft) : m_draft)
        if (f.askInLine)
            asked.append(f);
    m_preview->setInputs(asked, service ? service->name : u"剪髮"_s, m_store ? m_store->catalogue().shopName() : QString());
}

void BookingFormTab::setPreviewService(std::optional<qint64> id)
{
    m_previewService = id;
    refreshServices();
    refreshPreview();
}

// to is an insertion gap in the list before the move (0 to size), so moving down subtracts one
// after the removal. Example: rows A, B, C, dragging A into the gap before C gives to 2 → 1 and
// the order B, A, C.
void BookingFormTab::reorder(int from, int to)
{
    if (from < 0 || from >= m_draft.size() || to < 0 || to > m_draft.size())
        return;
    if (from < to)
        --to;
    QList<BookingFormField> next = m_draft;
    const BookingFormField moved = next.takeAt(from);
    next.insert(to, moved);
    setDraft(next);
}

// Collects the keys of every other row, so the edited question's own key is not seen as a
// duplicate. It counts as already saved when some question in m_base has the same key.
void BookingFormTab::edit(std::optional<int> row)
{
    if (!canEdit() || m_saving || (row && (*row < 0 || *row >= m_draft.size())))
        return;
    QStringList others;
    for (int i = 0; i < m_draft.size(); ++i)
        if (!row || i != *row)
            others << m_draft[i].key;
    std::optional<BookingFormField> field;
    bool saved = false;
    if (row) {
        field = m_draft[*row];
        for (const BookingFormField &b : std::as_const(m_base))
            saved |= b.key == field->key;
    }
    // The dialog can outlive the tab, and the draft can change while it is open. The callback does
    // nothing when the tab is gone or the user cancelled. It reuses row only while that index is
    // still in range, and appends otherwise.
    QPointer<BookingFormTab> self(this);
    openFieldEditor(this, field, others, saved, [self, row](std::optional<BookingFormField> result) {
        if (!self || !result)
            return;
        QList<BookingFormField> next = self->m_draft;
        if (row && *row < next.size())
            next[*row] = *result;
        else
            next.append(*result);
        self->setDraft(next);
    });
}

void BookingFormTab::remove(int row)
{
    if (!canEdit() || m_saving || row < 0 || row >= m_draft.size())
        return;
    // Copied so the confirmation title and callback keep the label even if the draft changes
    // before the answer.
    const BookingFormField field = m_draft[row];
    QPointer<BookingFormTab> self(this);
    confirmBookingAction(this, u"儲存後顧客預約時不會再被問到這個問題。已經填寫的預約答案仍會保留在各筆預約中。"_s,
                         u"刪除"_s, u"刪除「"_s + field.label + u"」？"_s, true, [self, row, field](bool ok) {
                             // The row is checked again because the draft may have shrunk while
                             // the confirmation was open.
                             if (!self || !ok || row >= self->m_draft.size())
                                 return;
                             QList<BookingFormField> next = self->m_draft;
                             next.removeAt(row);
                             self->setDraft(next);
                         });
}

void BookingFormTab::revert()
{
    setDraft(m_base);
}

// Form-level problems block the save and the first one is shown. Setting m_saving and refreshing
// first disables adding, editing, reorder and the bar while the request runs.
void BookingFormTab::save()
{
    if (!m_store || m_saving || !canEdit())
        return;
    const QStringList problems = models::validateBookingForm(m_draft);
    if (!problems.isEmpty()) {
        showBookingSnack(this, u"請先修正："_s + problems.first(), {}, {}, true);
        return;
    }
    m_saving = true;
    refresh();
    QPointer<BookingFormTab> self(this);
    m_store->saveFormFields(m_draft, this, [self](const core::ApiResult<core::ApiNothing> &r) {
        if (!self)
            return;
        // UnsavedChanges is told the outcome, so a save it started can finish or stop its pending
        // action. On success the store's list becomes both base and draft, falling back to the
        // sent draft with no store.
        self->m_saving = false;
        self->m_unsaved->finished(r.ok());
        if (r.ok()) {
            self->adopt(self->m_store ? self->m_store->catalogue().formFields() : self->m_draft);
            showBookingSnack(self, u"已儲存預約表單欄位"_s);
        } else {
            showBookingSnack(self, u"儲存失敗："_s + bookingErrorText(r.error()), {}, {}, true);
        }
        self->refresh();
    });
}

// Save only when there is something to save; save itself checks permission and saving again.
void BookingFormTab::saveShortcut()
{
    if (dirty() && !m_saving && canEdit())
        save();
}

// The side gutter follows the width. At kSideBySide and wider, the preview gets a fixed width
// beside the list. Narrower, the cards stack, the width limits are lifted so the preview fills the
// column, and top alignment is dropped.
void BookingFormTab::arrange()
{
    const int w = width();
    const int gutter = bookingGutter(w);
    m_contentColumn->setContentsMargins(gutter, 0, gutter, kBottom);
    const bool side = w >= kSideBySide;
    m_columns->setDirection(side ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    if (side) {
        m_previewCard->setFixedWidth(w < 1200 ? kPreviewNarrow : kPreviewWide);
    } else {
        m_previewCard->setMinimumWidth(0);
        m_previewCard->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    m_columns->setAlignment(m_previewCard, side ? Qt::AlignTop : Qt::Alignment());
    m_columns->setAlignment(m_listCard, side ? Qt::AlignTop : Qt::Alignment());
}

// Layout depends on the tab's own width, so it is redone after each resize.
void BookingFormTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

} // namespace booking
