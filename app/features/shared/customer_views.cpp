/*
 * Customer widgets built around CustomerChip, a rounded painted button with an optional icon and
 * remove cross. The tags editor shows one chip per tag up to a limit, then a "+N" chip and an add
 * chip; the add dialog shows suggestion chips drawn from known tags. Neither add nor remove
 * changes the editor's own list: both emit tagsChanged with the proposed list, and the list
 * changes only through setTags(). The dialog emits submitted at most once and then accepts, and
 * the editor keeps at most one dialog open. The stats grid derives its tiles from a customer with
 * statsOf() and paints them in 2, 3 or 6 columns, reporting its height for a given width.
 */
#include "features/shared/customer_views.h"

#include "features/customers/data/customer_api.h"
#include "theme/app_theme.h"
#include "theme/app_tokens.h"
#include "theme/color_scheme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "widgets/common/button.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/format.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"

#include <QEnterEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;
namespace mc = models::customers;

namespace widgets {

namespace {
constexpr int kNoticeWidth = 440;
constexpr int kChipIcon = theme::size::iconTiny;
constexpr int kRemoveBox = 20;
constexpr int kTilePadX = 12;

QFont chipFont()
{
    return theme::font(theme::TextStyle::labelMedium);
}
} // namespace

void showCustomerSnack(QWidget *context, const QString &message, bool error, const QString &actionLabel,
                       std::function<void()> action)
{
    kit::NoticeOptions o;
    o.icon = error ? kit::Icon::error : kit::Icon::checkCircle;
    o.error = error;
    // A failure stands on the error colour, not the dark box of the others.
    o.errorFill = error;
    o.actionLabel = actionLabel;
    o.action = std::move(action);
    o.maxWidth = kNoticeWidth;
    kit::showFloatingNotice(context, message, o);
}

// Unknown statuses, and the empty string, fall through to neutral.
kit::StatusTone bookingTone(const QString &status)
{
    if (status == u"pending"_s || status == u"held"_s)
        return kit::StatusTone::warning;
    if (status == u"confirmed"_s || status == u"checked_in"_s)
        return kit::StatusTone::brand;
    if (status == u"completed"_s)
        return kit::StatusTone::success;
    if (status == u"no_show"_s)
        return kit::StatusTone::danger;
    return kit::StatusTone::neutral;
}

// ---- chip

CustomerChip::CustomerChip(const QString &label, std::optional<kit::Icon> icon, bool removable, QWidget *parent)
    : QAbstractButton(parent), m_icon(icon)
{
    setText(label);
    setCursor(Qt::PointingHandCursor);
    // TabFocus only, so a mouse click does not move focus onto the chip.
    setFocusPolicy(Qt::TabFocus);
    setAccessibleName(label);
    if (removable) {
        // The cross exists only for removable chips, and its clicks are re-emitted as
        // removeClicked.
        m_remove = new kit::IconButton(kit::Icon::close, u"移除標籤"_s, this, kChipIcon);
        m_remove->setBoxSize(kRemoveBox);
        connect(m_remove, &QAbstractButton::clicked, this, &CustomerChip::removeClicked);
    }
    setFont(chipFont());
    // The font is re-set on theme change because sizeHint() and labelBox() measure with it;
    // updateGeometry() lets layouts pick up the new width.
    theme::whenThemeChanges(this, [this] {
        setFont(chipFont());
        updateGeometry();
        update();
    });
}

QSize CustomerChip::sizeHint() const
{
    // Rounded up: a label measured a fraction short of its width is drawn
    // as "…" alone.
    int w = kPadX + int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text()))) + kPadX;
    if (m_icon)
        w += kChipIcon + theme::space::xs;
    // The cross box adds its width minus xs because it replaces the right padding instead of
    // adding to it.
    if (m_remove)
        w += kRemoveBox - theme::space::xs;
    return {w, kHeight};
}

void CustomerChip::resizeEvent(QResizeEvent *event)
{
    QAbstractButton::resizeEvent(event);
    if (m_remove)
        m_remove->setGeometry(width() - kRemoveBox - theme::space::xs, (height() - kRemoveBox) / 2, kRemoveBox,
                              kRemoveBox);
}

void CustomerChip::enterEvent(QEnterEvent *event)
{
    // The hover flag only tints the fill in paintEvent(); the base class still gets the event.
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void CustomerChip::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void CustomerChip::paintEvent(QPaintEvent *)
{
    const theme::ColorScheme &scheme = theme::AppTheme::scheme();
    const theme::AppTokens &tokens = theme::AppTheme::tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = isChecked() ? scheme.secondaryContainer : scheme.surfaceContainerHigh;
    // Hover mixes in 6% of the on-surface colour, and a disabled chip gets no hover tint.
    if (m_hover && isEnabled())
        fill = theme::lerpColor(fill, scheme.onSurface, 0.06);
    // Focus is drawn as a thicker ring in the focus colour instead of the normal border.
    p.setPen(hasFocus() ? QPen(tokens.focusRing, 1.5) : QPen(tokens.border, 1));
    p.setBrush(fill);
    p.drawRoundedRect(box, theme::radius::tag, theme::radius::tag);
    const QColor ink = isEnabled() ? scheme.onSurface : tokens.textFaint;
    if (m_icon)
        kit::paintIcon(&p, QRectF(kPadX, (height() - kChipIcon) / 2.0, kChipIcon, kChipIcon), *m_icon,
                       isEnabled() ? scheme.onSurfaceVariant : tokens.textFaint);
    p.setPen(ink);
    p.setFont(font());
    p.drawText(labelBox(), Qt::AlignVCenter | Qt::AlignLeft, shownText());
}

QRect CustomerChip::labelBox() const
{
    // The label starts after the padding and the icon, and ends before the cross or the right
    // padding. Its width is clamped at 0 so a very narrow chip never yields a negative box.
    int x = kPadX;
    if (m_icon)
        x += kChipIcon + theme::space::xs;
    const int right = m_remove ? width() - kRemoveBox - theme::space::xs : width() - kPadX;
    return QRect(x, 0, std::max(0, right - x), height());
}

QString CustomerChip::shownText() const
{
    // Elides to the same box paintEvent() draws into, so the text never runs under the cross.
    return QFontMetrics(font()).elidedText(text(), Qt::ElideRight, labelBox().width());
}

// ---- add-tag dialog

AddTagDialog::Parts AddTagDialog::makeParts()
{
    // The parts are made before the base class is constructed, so the buttons can go into the
    // dialog options. The body's VBox is filled later by the constructor through layout().
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(theme::space::xl, theme::space::lg, theme::space::xl, theme::space::lg);
    col->setSpacing(theme::space::sm);
    return {body, new kit::Button(u"取消"_s, kit::Button::Variant::text),
            new kit::Button(u"新增"_s, kit::Button::Variant::filled, kit::Icon::add)};
}

namespace {
kit::AppDialog::Options addTagOptions(QWidget *cancel, QWidget *add)
{
    kit::AppDialog::Options o;
    o.group = u"customers"_s;
    o.width = AddTagDialog::kWidth;
    o.actions = {cancel, add};
    return o;
}
} // namespace

AddTagDialog::AddTagDialog(const QStringList &existing, const QStringList &known, QWidget *parent)
    : AddTagDialog(existing, known, makeParts(), parent)
{
}

AddTagDialog::AddTagDialog(const QStringList &existing, const QStringList &known, const Parts &parts,
                           QWidget *parent)
    : kit::AppDialog(u"新增標籤"_s, kit::Icon::layers, parts.body, addTagOptions(parts.cancel, parts.add), parent),
      m_existing(existing), m_known(known), m_add(parts.add)
{
    setObjectName(u"addTagDialog"_s);
    parts.cancel->setObjectName(u"addTagCancel"_s);
    m_add->setObjectName(u"addTagSubmit"_s);
    connect(parts.cancel, &QAbstractButton::clicked, this, &QDialog::reject);
    // Typed text goes through submit(), which trims it and ignores an empty result.
    connect(m_add, &QAbstractButton::clicked, this, [this] { submit(m_input->text()); });
    setPrimaryAction(m_add);

    // The cast relies on makeParts() having given the body a QVBoxLayout.
    auto *col = static_cast<QVBoxLayout *>(parts.body->layout());
    col->addWidget(new kit::Text(u"標籤名稱"_s, theme::TextStyle::labelLarge, theme::Role::onSurface, parts.body));
    m_input = new kit::TextField(parts.body);
    m_input->setObjectName(u"addTagInput"_s);
    m_input->setPlaceholder(u"例如：VIP、回購、新客"_s);
    m_input->setMaxLetters(kMaxLength);
    col->addWidget(m_input);
    // Every keystroke re-checks the add button and the suggestions.
    connect(m_input->editor(), &QLineEdit::textChanged, this, &AddTagDialog::refresh);

    m_caption = new kit::Text(u"既有標籤"_s, theme::TextStyle::labelMedium, theme::Role::onSurfaceVariant,
                              parts.body);
    col->addSpacing(theme::space::xs);
    col->addWidget(m_caption);
    auto *scroll = new kit::ScrollArea(parts.body);
    m_scroll = scroll;
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setMaximumHeight(kSuggestionsHeight);
    m_chips = new QWidget(m_scroll);
    // Suggestion chips use the editor's gap so both chip groups look alike.
    m_flow = new kit::FlowLayout(m_chips, CustomerTagsEditor::kGap, CustomerTagsEditor::kGap);
    m_flow->setContentsMargins(0, 0, 0, 0);
    scroll->setContent(m_chips);
    col->addWidget(m_scroll);
    refresh();
    // The focus lands in the input, so typing can start as soon as the dialog opens.
    m_input->editor()->setFocus(Qt::OtherFocusReason);
}

QAbstractButton *AddTagDialog::addButton() const
{
    return m_add;
}

QStringList AddTagDialog::suggestionsFor(const QStringList &known, const QStringList &existing, const QString &input)
{
    // An empty needle matches every known tag. Matching is a case-insensitive substring test on
    // the trimmed input, in known-tag order, up to kMaxSuggestions. Example: known {VIP, vip2,
    // new}, existing {VIP}, input " ip" gives {vip2}.
    const QString needle = input.trimmed();
    // A record may carry thousands of tags.
    const QSet<QString> taken(existing.cbegin(), existing.cend());
    QStringList out;
    for (const QString &tag : known) {
        if (taken.contains(tag))
            continue;
        if (!needle.isEmpty() && !tag.contains(needle, Qt::CaseInsensitive))
            continue;
        out << tag;
        if (out.size() == kMaxSuggestions)
            break;
    }
    return out;
}

QStringList AddTagDialog::suggestions() const
{
    // Reads the labels back from the chips currently in the flow, which is what refresh() compares
    // against.
    QStringList out;
    for (int i = 0; i < m_flow->count(); ++i)
        if (auto *chip = qobject_cast<CustomerChip *>(m_flow->itemAt(i)->widget()))
            out << chip->label();
    return out;
}

CustomerChip *AddTagDialog::suggestionChip(const QString &tag) const
{
    for (int i = 0; i < m_flow->count(); ++i)
        if (auto *chip = qobject_cast<CustomerChip *>(m_flow->itemAt(i)->widget()); chip && chip->label() == tag)
            return chip;
    return nullptr;
}

void AddTagDialog::setKnown(const QStringList &known)
{
    m_known = known;
    refresh();
}

void AddTagDialog::refresh()
{
    // Spaces alone don't enable adding.
    m_add->setEnabled(!m_input->text().trimmed().isEmpty());
    const QStringList shown = suggestionsFor(m_known, m_existing, m_input->text());
    // An unchanged list keeps the existing chips, so typing doesn't recreate the chip under the
    // pointer.
    if (shown == suggestions())
        return;
    while (QLayoutItem *item = m_flow->takeAt(0)) {
        // Both the chip and its layout item are deleted, because takeAt() only hands the item
        // back.
        delete item->widget();
        delete item;
    }
    for (const QString &tag : shown) {
        auto *chip = new CustomerChip(tag, kit::Icon::layers, false, m_chips);
        // Clicking a suggestion submits that tag directly without touching the input.
        connect(chip, &QAbstractButton::clicked, this, [this, tag] { submit(tag); });
        m_flow->addWidget(chip);
    }
    // Caption and scroll area hide together when there is nothing to suggest.
    m_caption->setVisible(!shown.isEmpty());
    m_scroll->setVisible(!shown.isEmpty());
    // Resizes the content to the new chips so the scroll area's range matches them.
    m_chips->adjustSize();
}

void AddTagDialog::submit(const QString &text)
{
    const QString tag = text.trimmed();
    // m_done keeps a second click or Enter from emitting twice before the dialog closes.
    if (tag.isEmpty() || m_done)
        return;
    m_done = true;
    // The signal goes out before accept(), while the dialog is still alive for receivers.
    Q_EMIT submitted(tag);
    accept();
}

// ---- tags editor

CustomerTagsEditor::CustomerTagsEditor(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"customerTagsEditor"_s);
    m_flow = new kit::FlowLayout(this, kGap, kGap);
    m_flow->setContentsMargins(0, 0, 0, 0);
    // Its "+N" label is set in rebuild().
    m_more = new CustomerChip(QString(), std::nullopt, false, this);
    m_more->setObjectName(u"moreTagsChip"_s);
    m_more->setToolTip(u"顯示更多標籤"_s);
    connect(m_more, &QAbstractButton::clicked, this, [this] {
        // Each click reveals kMoreShown more tags and rebuilds.
        m_shown += kMoreShown;
        rebuild();
    });
    m_add = new CustomerChip(u"新增標籤"_s, kit::Icon::add, false, this);
    m_add->setObjectName(u"addTagChip"_s);
    connect(m_add, &QAbstractButton::clicked, this, [this] { openAddDialog(); });
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Height-for-width lets a parent layout give wrapped chip rows the height they need.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    rebuild();
}

void CustomerTagsEditor::setTags(const QStringList &tags)
{
    // An identical list skips the rebuild, so echoes of our own tagsChanged cost nothing.
    if (tags == m_tags)
        return;
    m_tags = tags;
    rebuild();
}

void CustomerTagsEditor::setEditable(bool editable)
{
    if (editable == m_editable)
        return;
    m_editable = editable;
    rebuild();
}

CustomerChip *CustomerTagsEditor::chip(const QString &tag) const
{
    // Only tags currently shown have chips, so a tag past the limit returns null.
    for (CustomerChip *c : m_chips)
        if (c->label() == tag)
            return c;
    return nullptr;
}

void CustomerTagsEditor::rebuild()
{
    // Only the layout items are deleted here; m_more and m_add are reused and the tag chips are
    // handled below.
    while (QLayoutItem *item = m_flow->takeAt(0))
        delete item;
    // A chip's own cross may be what led here: it goes once its click is over.
    for (CustomerChip *c : std::as_const(m_chips)) {
        c->hide();
        c->deleteLater();
    }
    m_chips.clear();
    // Example: 25 tags with m_shown 20 give 20 chips and a "+5" chip.
    const int shown = int(std::min<qsizetype>(m_tags.size(), m_shown));
    for (int i = 0; i < shown; ++i) {
        const QString &tag = m_tags.at(i);
        auto *c = new CustomerChip(tag, std::nullopt, m_editable, this);
        // Tag chips are not click targets themselves, hence no focus and the plain arrow cursor.
        c->setFocusPolicy(Qt::NoFocus);
        c->setCursor(Qt::ArrowCursor);
        // The tag is captured by value, so the removal names the right tag even after the list
        // changes.
        connect(c, &CustomerChip::removeClicked, this, [this, tag] { removeTag(tag); });
        m_chips << c;
        m_flow->addWidget(c);
    }
    const qsizetype hidden = m_tags.size() - shown;
    m_more->setText(u"+"_s + kit::fmtInt(double(hidden)));
    m_more->setAccessibleName(m_more->text());
    m_more->setVisible(hidden > 0);
    // The more chip always follows the tags and the add chip comes last; they are only hidden or
    // disabled, never left out.
    m_flow->addWidget(m_more);
    m_flow->addWidget(m_add);
    m_add->setEnabled(m_editable);
    // Chips are shown only after they are in the layout.
    for (CustomerChip *c : std::as_const(m_chips))
        c->show();
    holdRows();
    updateGeometry();
}

void CustomerTagsEditor::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    holdRows();
}

void CustomerTagsEditor::holdRows()
{
    // Not before a layout gave it its width: at the size it was made with,
    // every chip would be a row of its own, and a window would grow to that.
    if (!testAttribute(Qt::WA_Resized))
        return;
    // Despite its name, rows holds the flow's height for the current width. Setting it as the
    // minimum makes the parent keep room for every row, and it is set only when it differs.
    const int rows = m_flow->heightForWidth(width());
    if (rows != minimumHeight())
        setMinimumHeight(rows);
}

int CustomerTagsEditor::heightForWidth(int width) const
{
    return m_flow->heightForWidth(width);
}

AddTagDialog *CustomerTagsEditor::openAddDialog()
{
    if (!m_editable)
        return nullptr;
    // Returns the dialog already open rather than opening a second one.
    if (m_dialog)
        return m_dialog;
    m_dialog = new AddTagDialog(m_tags, core::CustomerTagStore::instance().names(), window());
    // The dialog deletes itself on close.
    m_dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_dialog, &AddTagDialog::submitted, this, &CustomerTagsEditor::addTag);
    m_dialog->open();
    return m_dialog;
}

void CustomerTagsEditor::addTag(const QString &tag)
{
    // A trimmed, empty or already present tag is dropped. Otherwise it is remembered in the shared
    // tag store for future suggestions, and the list with it appended is emitted; m_tags stays
    // unchanged until setTags().
    const QString t = tag.trimmed();
    if (t.isEmpty() || m_tags.contains(t))
        return;
    core::CustomerTagStore::instance().remember({t});
    Q_EMIT tagsChanged(m_tags + QStringList{t});
}

void CustomerTagsEditor::removeTag(const QString &tag)
{
    // Does nothing when not editable or the tag is absent; removeAll drops every copy from the
    // emitted list.
    if (!m_editable || !m_tags.contains(tag))
        return;
    QStringList next = m_tags;
    next.removeAll(tag);
    Q_EMIT tagsChanged(next);
}

// ---- stats grid

CustomerStatsGrid::CustomerStatsGrid(bool compact, QWidget *parent) : QWidget(parent), m_compact(compact)
{
    setObjectName(u"customerStats"_s);
    // Fixed vertically with height-for-width, so the grid takes exactly its rows' height.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    theme::whenThemeChanges(this, [this] { update(); });
}

QList<CustomerStatsGrid::Stat> CustomerStatsGrid::statsOf(const mc::Customer &c, bool compact, const QDateTime &now)
{
    // Four tiles always; the no-show tile turns danger from one no-show up.
    QList<Stat> out{
        {u"到店"_s, QString::number(c.visitCount) + u" 次"_s, std::nullopt},
        {u"消費"_s, kit::fmtMoney(double(c.totalSpent)), std::nullopt},
        {u"未到"_s, QString::number(c.noShowCount) + u" 次"_s,
         c.noShowCount >= 1 ? std::optional(kit::StatusTone::danger) : std::nullopt},
        {u"最近到店"_s, mc::daysAgo(c.lastVisitAt, now), std::nullopt},
    };
    // The full grid adds cancellations and first visit, making six tiles.
    if (!compact) {
        out << Stat{u"顧客取消"_s, QString::number(c.cancelCount) + u" 次"_s, std::nullopt};
        out << Stat{u"首次到店"_s, mc::fmtShortDate(c.firstVisitAt), std::nullopt};
    }
    return out;
}

void CustomerStatsGrid::setCustomer(const mc::Customer &customer, const QDateTime &now)
{
    m_stats = statsOf(customer, m_compact, now);
    updateGeometry();
    update();
}

int CustomerStatsGrid::columnsFor(int width) const
{
    // The compact grid always has two columns, whatever its width.
    if (m_compact)
        return 2;
    return width >= kSixColumnsFrom ? 6 : 3;
}

QList<QRect> CustomerStatsGrid::tileRects(int width) const
{
    const int columns = columnsFor(width);
    // The integer division leaves any leftover pixels at the right; the width is clamped at 0 when
    // the gaps alone exceed the width.
    const int tileWidth = std::max(0, (width - kGap * (columns - 1)) / columns);
    QList<QRect> out;
    for (int i = 0; i < m_stats.size(); ++i) {
        // Row-major: with 3 columns, tile 4 lands in row 1, column 1.
        const int row = i / columns;
        const int column = i % columns;
        out << QRect(column * (tileWidth + kGap), row * (kTileHeight + kGap), tileWidth, kTileHeight);
    }
    return out;
}

int CustomerStatsGrid::heightForWidth(int width) const
{
    const int columns = columnsFor(width);
    // Rounds up: four compact stats in 2 columns give 2 rows, and six full stats give 2 rows in 3
    // columns or 1 in 6. No stats give height 0.
    const int rows = int((m_stats.size() + columns - 1) / columns);
    return rows == 0 ? 0 : rows * kTileHeight + (rows - 1) * kGap;
}

QSize CustomerStatsGrid::sizeHint() const
{
    // The full grid hints at kSixColumnsFrom so that, at its hint, all six tiles sit in one row.
    const int w = m_compact ? 320 : kSixColumnsFrom;
    return {w, heightForWidth(w)};
}

QSize CustomerStatsGrid::minimumSizeHint() const
{
    // Uses the current width, or the hint's width before the first layout.
    return {0, heightForWidth(width() > 0 ? width() : sizeHint().width())};
}

void CustomerStatsGrid::paintEvent(QPaintEvent *)
{
    const theme::ColorScheme &scheme = theme::AppTheme::scheme();
    const theme::AppTokens &tokens = theme::AppTheme::tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QFont labelFont = theme::font(theme::TextStyle::labelSmall);
    const QFont valueFont = theme::font(theme::TextStyle::titleSmall, 0, 700);
    const QFontMetrics lm(labelFont);
    const QFontMetrics vm(valueFont);
    const QList<QRect> rects = tileRects(width());
    for (int i = 0; i < rects.size(); ++i) {
        const Stat &s = m_stats.at(i);
        const QRectF box = QRectF(rects.at(i)).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(tokens.border);
        p.setBrush(scheme.surfaceContainerLow);
        p.drawRoundedRect(box, theme::radius::control, theme::radius::control);
        const int inner = rects.at(i).width() - 2 * kTilePadX;
        // Centres the label-and-value block vertically in the tile, with xxs between the two
        // lines.
        const int top = rects.at(i).top() + (kTileHeight - lm.height() - theme::space::xxs - vm.height()) / 2;
        p.setFont(labelFont);
        p.setPen(scheme.onSurfaceVariant);
        p.drawText(QRect(rects.at(i).left() + kTilePadX, top, inner, lm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   lm.elidedText(s.label, Qt::ElideRight, inner));
        p.setFont(valueFont);
        // A tone, when present, colours only the value; the label keeps the muted colour.
        p.setPen(s.tone ? kit::toneSolid(*s.tone) : scheme.onSurface);
        p.drawText(QRect(rects.at(i).left() + kTilePadX, top + lm.height() + theme::space::xxs, inner, vm.height()),
                   Qt::AlignLeft | Qt::AlignVCenter, vm.elidedText(s.value, Qt::ElideRight, inner));
    }
}

} // namespace widgets
