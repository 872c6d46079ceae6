/*
 * Builds the rich-menu dialogs: the new-group template picker, add page, rename, publish and test
 * user, plus the preview, card and grid widgets the pickers share. Each show function wraps a view
 * in an AppDialog. A confirm button calls the view's submit, which validates the input and then
 * calls onDone. onDone stores the value in a shared result and accepts the dialog, and the
 * finished handler passes done either that result or nullopt. Template cards hold an area preview
 * scaled to the menu's size, and RmCardGrid places the cards in two or three columns by their
 * height for a width.
 */
#include "features/richmenu/dialogs/richmenu_dialogs.h"

#include "features/richmenu/data/richmenu_test_users.h"
#include "core/worker_api.h"
#include "features/richmenu/data/richmenu_rules.h"
#include "theme/app_theme.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/segmented_control.h"
#include "widgets/common/select.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QEnterEvent>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QSet>
#include <QTextLayout>

using namespace models;
using namespace Qt::StringLiterals;
using theme::AppTheme;

namespace richmenu {

namespace {

// Page names are limited to 30 characters as counted by charCount. The same limit drives both the
// live counter and the check in submit.
constexpr int kPageNameMax = 30;

// Dialog widths are given for the content; the frame adds its margins.
int dialogWidthFor(int content)
{
    return content + 2 * theme::space::xxl;
}

kit::Text *muted(const QString &text, QWidget *parent, theme::TextStyle style = theme::TextStyle::bodySmall)
{
    auto *t = new kit::Text(text, style, theme::Role::onSurfaceVariant, parent);
    t->setWrapping(true);
    return t;
}

kit::Text *errorLine(QWidget *parent)
{
    auto *t = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::error, parent);
    t->setWrapping(true);
    t->hide();
    return t;
}

void showLine(kit::Text *t, const QString &text)
{
    t->setText(text);
    t->setVisible(!text.isEmpty());
}

QString counter(const QString &text, int max)
{
    // For example, an 8-character name shows "8 / 30".
    return QString::number(charCount(text)) + u" / "_s + QString::number(max);
}

// Label, field, help line, error and counter as one block.
struct FieldBlock
{
    kit::TextField *field;
    kit::Text *error;
    kit::Text *counter;
};

FieldBlock addField(QVBoxLayout *col, QWidget *parent, const QString &label, const std::optional<QString> &help)
{
    // The block stacks the label, a 6 px gap, the field and a 4 px gap. Below that comes a row
    // with help and error stacked on the left and the counter at the top right. The editor's
    // accessible name reuses the label.
    col->addWidget(new kit::Text(label, theme::TextStyle::labelLarge, theme::Role::onSurface, parent));
    col->addSpacing(6);
    FieldBlock b;
    b.field = new kit::TextField(parent);
    b.field->editor()->setAccessibleName(label);
    col->addWidget(b.field);
    col->addSpacing(4);
    auto *under = new QHBoxLayout;
    under->setSpacing(12);
    auto *left = new QVBoxLayout;
    left->setSpacing(2);
    if (help)
        left->addWidget(muted(*help, parent));
    b.error = errorLine(parent);
    left->addWidget(b.error);
    under->addLayout(left, 1);
    b.counter = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, parent);
    under->addWidget(b.counter, 0, Qt::AlignTop | Qt::AlignRight);
    col->addLayout(under);
    return b;
}

kit::AppDialog *openDialog(kit::AppDialog *dialog, QWidget *focus)
{
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    if (focus)
        focus->setFocus();
    return dialog;
}

// Text laid on at most `lines` lines of `width`, the last one elided.
QStringList wrapLines(const QString &text, const QFont &font, int width, int lines)
{
    QStringList out;
    QTextLayout layout(text, font);
    QTextOption opt;
    // Breaks anywhere when a single word is wider than the line, so a long unspaced word still
    // wraps.
    opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(opt);
    layout.beginLayout();
    const QFontMetrics fm(font);
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        if (out.size() + 1 == lines) {
            out << fm.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
            break;
        }
        out << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    return out;
}

} // namespace

// ---- names and starts

QString datedName(const QString &base, const QDate &today)
{
    // Month and day are not zero-padded, so 7 March gives "base 3/7".
    return base + u' ' + QString::number(today.month()) + u'/' + QString::number(today.day());
}

RichMenuGroupStart groupStartFor(const QString &choice, const QString &mapUrl, const QDate &today)
{
    // choice is first tried as a single-page template id, then as a tab template id. Anything
    // else, including "blank", starts a custom group with one large page.
    if (const RichMenuTemplate *t = RichMenuTemplate::byId(choice)) {
        // The name base is the template label up to the first "・", plus a suffix. A label without
        // that separator is used whole.
        const QString base = t->label.section(u"・"_s, 0, 0) + u"選單"_s;
        return {datedName(base, today), {t->buildPage(mapUrl, u"主選單"_s)}};
    }
    if (const RichMenuTabTemplate *t = RichMenuTabTemplate::byId(choice)) {
        // A tab template's base name depends only on its size: one word for "small" and another
        // for any other size.
        const QString base = (t->size == u"small"_s ? u"小版"_s : u"大版"_s) + u"分頁選單"_s;
        return {datedName(base, today), t->buildPages(mapUrl)};
    }
    return {datedName(u"自訂選單"_s, today), {RichMenu(u"主選單"_s, u"large"_s)}};
}

// ---- areas preview

RichMenuAreasPreview::RichMenuAreasPreview(const QString &size, const RichMenuAreas &areas,
                                           std::optional<int> currentPage, QWidget *parent)
    : QWidget(parent), m_size(size), m_areas(areas), m_current(currentPage)
{
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    // Repaints on theme change, because every colour is read from the scheme at paint time.
    theme::whenThemeChanges(this, [this] { update(); });
}

int RichMenuAreasPreview::heightForWidth(int width) const
{
    // Always keeps the large menu's proportions, width × 1686 / kRichMenuWidth rounded, whatever
    // m_size is. Smaller menus are then placed inside that box by paintEvent.
    return int(std::lround(width * 1686.0 / kRichMenuWidth));
}

QSize RichMenuAreasPreview::sizeHint() const
{
    return {200, heightForWidth(200)};
}

void RichMenuAreasPreview::paintEvent(QPaintEvent *)
{
    const auto &sc = AppTheme::scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double w = width();
    const double s = w / kRichMenuWidth;
    const double boxH = 1686 * s;
    // Every preview is drawn in a box of large-menu height. t is the scaled height that a shorter
    // menu leaves unused at the top, so a small menu's areas sit in the lower part of the box.
    const double t = (1686 - richMenuHeight(m_size)) * s;
    p.setPen(Qt::NoPen);
    p.setBrush(theme::withAlpha(sc.surfaceContainerHighest, 0.5));
    p.drawRoundedRect(QRectF(0, 0, w, boxH), 6, 6);
    if (m_areas.isEmpty()) {
        // With no areas, a design-tool icon is centred in the menu's own part of the box. The icon
        // is at most 28 px and at most half that part's height.
        const double icon = std::min(28.0, (boxH - t) * 0.5);
        const QRectF r(w / 2 - icon / 2, t + (boxH - t) / 2 - icon / 2, icon, icon);
        kit::paintIcon(&p, r, kit::Icon::designTool, sc.onSurfaceVariant);
        return;
    }
    QFont f = theme::font(theme::TextStyle::labelMedium);
    f.setPixelSize(12);
    f.setWeight(QFont::DemiBold);
    for (int i = 0; i < int(m_areas.size()); ++i) {
        const RichMenuArea &a = m_areas.at(i);
        // Each area is inset by 1.5 px on every side, so neighbouring areas show a 3 px gap. Width
        // and height never drop below 1 px.
        const QRectF r(a.x * s + 1.5, t + a.y * s + 1.5, std::max(1.0, a.w * s - 3), std::max(1.0, a.h * s - 3));
        QColor fill;
        QColor ink;
        const bool pageLink = a.action.type == u"page"_s;
        // When a current page is given, areas that keep the customer on that page (noop, or a link
        // to it) are highlighted and links to other pages are muted. Without a current page, the
        // first area gets the primary container colour and the rest the secondary.
        if (m_current && (a.action.isNoop() || (pageLink && a.action.page == *m_current))) {
            fill = sc.primary;
            ink = sc.onPrimary;
        } else if (m_current && pageLink) {
            fill = sc.surfaceContainerHighest;
            ink = sc.onSurfaceVariant;
        } else if (i == 0) {
            fill = sc.primaryContainer;
            ink = sc.onPrimaryContainer;
        } else {
            fill = sc.secondaryContainer;
            ink = sc.onSecondaryContainer;
        }
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(r, 4, 4);
        const QString label = a.action.label;
        if (label.isEmpty())
            continue;
        // Shrunk until it fits the box, 2 inside it.
        const QRectF inner = r.adjusted(2, 2, -2, -2);
        // Boxes too small to hold a 4 px text rectangle get no label.
        if (inner.width() < 4 || inner.height() < 4)
            continue;
        QFont lf = f;
        const QFontMetricsF fm0(lf);
        // fit is the largest scale, up to 1, at which the label at 12 px fits the inner box in
        // both width and height. For example, an 80 px wide label in a 40 px box gives fit 0.5 and
        // a 6 px font. The size never drops below 1 px.
        const double fit = std::min({1.0, inner.width() / std::max(1.0, fm0.horizontalAdvance(label)),
                                     inner.height() / std::max(1.0, fm0.height())});
        lf.setPixelSize(std::max(1, int(12 * fit)));
        p.setFont(lf);
        p.setPen(ink);
        p.drawText(inner, Qt::AlignCenter, label);
    }
}

// ---- template card

namespace {
// Padding around the card's contents and the gap between the preview and the title.
constexpr int kCardPad = 10;
constexpr int kCardGap = 8;
} // namespace

RmTemplateCard::RmTemplateCard(const QString &title, const QString &description, RichMenuAreasPreview *preview,
                               std::function<void()> onTap, const QString &badge, bool selected, QWidget *parent)
    : QWidget(parent), m_title(title), m_description(description), m_badge(badge), m_preview(preview),
      m_onTap(std::move(onTap)), m_selected(selected)
{
    // The card takes ownership of the preview. Mouse events pass through the preview, so a click
    // on it reaches the card's own tap handling.
    m_preview->setParent(this);
    m_preview->setAttribute(Qt::WA_TransparentForMouseEvents);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setAccessibleName(title);
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Fixed);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    theme::whenThemeChanges(this, [this] { update(); });
}

int RmTemplateCard::heightForWidth(int width) const
{
    const QFontMetrics title(theme::font(theme::TextStyle::titleSmall));
    const QFontMetrics small(theme::font(theme::TextStyle::bodySmall));
    // The height is padding, the preview at the inner width, the gap, the title line plus 2, room
    // for two description lines, and padding. This is the same stack that place and paintEvent
    // use.
    return kCardPad + m_preview->heightForWidth(width - 2 * kCardPad) + kCardGap + title.height() + 2 +
           2 * small.lineSpacing() + kCardPad;
}

QSize RmTemplateCard::sizeHint() const
{
    return {200, heightForWidth(200)};
}

void RmTemplateCard::resizeEvent(QResizeEvent *)
{
    place();
}

void RmTemplateCard::place()
{
    const int w = width() - 2 * kCardPad;
    // The preview fills the inner width at its own height for that width. paintEvent starts the
    // title just below it.
    m_preview->setGeometry(kCardPad, kCardPad, w, m_preview->heightForWidth(w));
}

void RmTemplateCard::paintEvent(QPaintEvent *)
{
    const auto &sc = AppTheme::scheme();
    const auto &tk = AppTheme::tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    // Hover adds a fill, and selection draws a 2 px primary border. The focus ring is drawn only
    // when the card is not selected, because the selection border already marks it.
    p.setBrush(m_hover ? tk.hover : QColor(Qt::transparent));
    p.setPen(m_selected ? QPen(sc.primary, 2) : QPen(tk.border, 1));
    p.drawRoundedRect(box, 12, 12);
    if (hasFocus() && !m_selected) {
        p.setPen(QPen(tk.focusRing, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, 12, 12);
    }

    const int w = width() - 2 * kCardPad;
    int y = m_preview->geometry().bottom() + 1 + kCardGap;
    const QFont titleFont = theme::font(theme::TextStyle::titleSmall);
    const QFontMetrics tfm(titleFont);
    int badgeW = 0;
    QFont badgeFont = theme::font(theme::TextStyle::labelSmall);
    if (!m_badge.isEmpty())
        badgeW = QFontMetrics(badgeFont).horizontalAdvance(m_badge) + 12;
    const QString title = tfm.elidedText(m_title, Qt::ElideRight, std::max(0, w - (badgeW ? badgeW + 6 : 0)));
    p.setFont(titleFont);
    p.setPen(sc.onSurface);
    p.drawText(QRect(kCardPad, y, w, tfm.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
    if (badgeW) {
        const int bh = QFontMetrics(badgeFont).height() + 2;
        // The pill starts 6 px after the elided title's actual width and is vertically centred on
        // the title line.
        const QRectF pill(kCardPad + tfm.horizontalAdvance(title) + 6, y + (tfm.height() - bh) / 2.0, badgeW, bh);
        p.setPen(Qt::NoPen);
        p.setBrush(sc.tertiaryContainer);
        p.drawRoundedRect(pill, bh / 2.0, bh / 2.0);
        p.setFont(badgeFont);
        p.setPen(sc.onTertiaryContainer);
        p.drawText(pill, Qt::AlignCenter, m_badge);
    }
    y += tfm.height() + 2;
    const QFont small = theme::font(theme::TextStyle::bodySmall);
    const QFontMetrics sfm(small);
    p.setFont(small);
    p.setPen(sc.onSurfaceVariant);
    // The description is limited to two lines, the second elided, matching the two line spacings
    // reserved in heightForWidth.
    for (const QString &line : wrapLines(m_description, small, w, 2)) {
        p.drawText(QRect(kCardPad, y, w, sfm.lineSpacing()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += sfm.lineSpacing();
    }
}

void RmTemplateCard::mouseReleaseEvent(QMouseEvent *event)
{
    // The tap fires only when the left button is released inside the card, so pressing and then
    // dragging off cancels it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

void RmTemplateCard::keyPressEvent(QKeyEvent *event)
{
    // Space, Return and Enter act as a tap. Other keys go to QWidget, so focus navigation keeps
    // working.
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        m_onTap) {
        m_onTap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void RmTemplateCard::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    // The hover flag only changes the fill in paintEvent, so update is enough.
    m_hover = true;
    update();
}

void RmTemplateCard::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    m_hover = false;
    update();
}

// ---- card grid

RmCardGrid::RmCardGrid(int wide, int gap, QWidget *parent) : QWidget(parent), m_wide(wide), m_gap(gap)
{
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

void RmCardGrid::setCards(const QList<RmTemplateCard *> &cards)
{
    // A tap on a card may rebuild the grid from inside the card's handler.
    for (RmTemplateCard *c : std::as_const(m_cards)) {
        c->hide();
        // deleteLater postpones deletion to the event loop. A card whose tap handler triggered
        // this rebuild therefore stays alive until that handler returns.
        c->deleteLater();
    }
    m_cards = cards;
    for (RmTemplateCard *c : std::as_const(m_cards)) {
        c->setParent(this);
        c->show();
    }
    // The new cards are placed at once for the current width, and updateGeometry lets the parent
    // layout ask for the new height.
    layoutCards(width(), true);
    updateGeometry();
}

int RmCardGrid::columnsFor(int width) const
{
    // With wide 600, widths of 600 and up give three columns and narrower widths give two.
    return width >= m_wide ? 3 : 2;
}

int RmCardGrid::columns() const
{
    return columnsFor(width());
}

int RmCardGrid::layoutCards(int width, bool apply) const
{
    const int cols = columnsFor(width);
    // Each row's height is its tallest card at the shared card width; with apply false, nothing
    // moves and only the total is measured. With wide 600 and gap 12, width 700 gives three
    // columns of (700 − 24) / 3 = 225 px. Five cards then make two rows, and the total is both
    // rows plus one gap, since the trailing gap is dropped. An empty grid is 0 high.
    const int cardW = std::max(1, (width - (cols - 1) * m_gap) / cols);
    int y = 0;
    for (int start = 0; start < int(m_cards.size()); start += cols) {
        int rowH = 0;
        for (int i = start; i < std::min(int(m_cards.size()), start + cols); ++i)
            rowH = std::max(rowH, m_cards.at(i)->heightForWidth(cardW));
        if (apply) {
            for (int i = start; i < std::min(int(m_cards.size()), start + cols); ++i)
                m_cards.at(i)->setGeometry((i - start) * (cardW + m_gap), y, cardW, rowH);
        }
        y += rowH + m_gap;
    }
    return m_cards.isEmpty() ? 0 : y - m_gap;
}

int RmCardGrid::heightForWidth(int width) const
{
    return layoutCards(width, false);
}

QSize RmCardGrid::sizeHint() const
{
    // The preferred width is the threshold for three columns.
    return {m_wide, heightForWidth(m_wide)};
}

QSize RmCardGrid::minimumSizeHint() const
{
    // A 200 px minimum lets the grid shrink to two narrow columns instead of forcing the wide
    // width.
    return {200, 0};
}

void RmCardGrid::resizeEvent(QResizeEvent *)
{
    layoutCards(width(), true);
}

// ---- template picker

RmGroupTemplateView::RmGroupTemplateView(const QString &mapUrl, QDate today, QWidget *parent)
    : QWidget(parent), m_mapUrl(mapUrl), m_today(today)
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    // Two segments switch between single-page and tabbed templates, starting on single.
    m_mode = new kit::SegmentedControl({{u"single"_s, u"單頁選單"_s, kit::Icon::grid, {}},
                                        {u"tabbed"_s, u"分頁選單"_s, kit::Icon::tab, {}}},
                                       u"single"_s, this);
    col->addWidget(m_mode, 0, Qt::AlignLeft);
    col->addSpacing(10);
    m_explain = muted(QString(), this);
    col->addWidget(m_explain);
    col->addSpacing(14);
    // Cards switch to three columns from 600 px, with 12 px gaps.
    m_grid = new RmCardGrid(600, 12, this);
    col->addWidget(m_grid);
    connect(m_mode, &kit::SegmentedControl::changed, this,
            [this](const QString &id) { setTabbed(id == u"tabbed"_s); });
    // rebuild fills the explanation and the cards for the initial single-page mode.
    rebuild();
}

void RmGroupTemplateView::setTabbed(bool tabbed)
{
    // An unchanged mode returns early, so repeated changed signals for the same id do not recreate
    // every card.
    if (m_tabbed == tabbed)
        return;
    m_tabbed = tabbed;
    rebuild();
}

QString RmGroupTemplateView::explanation() const
{
    return m_explain->text();
}

void RmGroupTemplateView::rebuild()
{
    // Keeps the segmented control in step with m_tabbed, then sets the explanation for that mode.
    m_mode->setCurrent(m_tabbed ? u"tabbed"_s : u"single"_s);
    m_explain->setText(
        m_tabbed ? u"上方是分頁列，顧客點分頁標籤就會切換到另一頁選單（最多 10 頁）。每頁需要各自的背景圖。"_s
                 : u"選一個版型開始，按鈕已預先放好「立即預約、我的預約、營業時間…」，之後都能再調整，也能再加分頁。"_s);
    // choose makes one tap handler per template id. The group start is built only when the card is
    // tapped, using the map URL and the date fixed at construction, and is passed to onChosen if
    // it is set.
    const auto choose = [this](const QString &id) {
        return [this, id] {
            if (onChosen)
                onChosen(groupStartFor(id, m_mapUrl, m_today));
        };
    };
    QList<RmTemplateCard *> cards;
    if (m_tabbed) {
        for (const RichMenuTabTemplate &t : RichMenuTabTemplate::all()) {
            const QList<RichMenu> pages = t.buildPages(m_mapUrl);
            // A tab template previews its first page, or no areas if it builds no pages. The
            // current page is 0, so the areas on that page that switch to page 0 or do nothing are
            // highlighted.
            const RichMenuAreas areas = pages.isEmpty() ? RichMenuAreas{} : pages.first().areas;
            cards << new RmTemplateCard(t.label, t.description, new RichMenuAreasPreview(t.size, areas, 0),
                                        choose(t.id), QString::number(t.tabs.size()) + u" 頁"_s);
        }
    } else {
        for (const RichMenuTemplate &t : RichMenuTemplate::all())
            cards << new RmTemplateCard(t.label, t.description,
                                        new RichMenuAreasPreview(t.size, t.buildAreas(m_mapUrl)), choose(t.id));
    }
    // The blank card comes last in both modes. Its id "blank" matches no template, so
    // groupStartFor starts a custom group.
    cards << new RmTemplateCard(u"空白"_s, u"從頭自己畫區塊（可用格線產生器）"_s,
                                new RichMenuAreasPreview(u"large"_s, {}), choose(u"blank"_s));
    m_grid->setCards(cards);
}

kit::AppDialog *showRichMenuGroupTemplatePicker(QWidget *context, const QString &mapUrl,
                                                std::function<void(std::optional<RichMenuGroupStart>)> done)
{
    // Without a context there is no window to parent the dialog to, so it returns null and done is
    // never called.
    if (!context)
        return nullptr;
    auto *view = new RmGroupTemplateView(mapUrl, QDate::currentDate());
    auto *cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    kit::AppDialog::Options o;
    o.group = u"line"_s;
    o.width = dialogWidthFor(700);
    o.actions = {cancel};
    auto *dialog = new kit::AppDialog(u"新增圖文選單"_s, kit::Icon::add, view, o, context->window());
    dialog->setObjectName(u"rmTemplatePicker"_s);
    // The result is shared by the onChosen handler and the finished handler, so it outlives
    // whichever runs first.
    auto result = std::make_shared<std::optional<RichMenuGroupStart>>();
    view->onChosen = [dialog, result](const RichMenuGroupStart &start) {
        *result = start;
        // Tapping a card accepts at once; the dialog has only a cancel button, no confirm.
        dialog->accept();
    };
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    QObject::connect(dialog, &QDialog::finished, dialog, [done, result](int code) {
        // Only an accepted dialog carries the chosen start. Cancelling or any other rejection
        // gives done nullopt.
        if (done)
            done(code == QDialog::Accepted ? *result : std::nullopt);
    });
    return openDialog(dialog, nullptr);
}

// ---- add page

RmAddPageView::RmAddPageView(const std::optional<RichMenu> &current, const QString &mapUrl, int pageCount,
                             QWidget *parent)
    : QWidget(parent), m_current(current), m_mapUrl(mapUrl),
      m_size(current ? current->size : u"large"_s)
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    const FieldBlock name = addField(col, this, u"分頁名稱"_s, u"顯示在分頁標籤上，例如「預約」「菜單」"_s);
    m_name = name.field;
    m_error = name.error;
    m_counter = name.counter;
    // The default name carries the next page number, pageCount + 1. For example, it holds 3 when
    // two pages already exist.
    m_name->setText(u"第 "_s + QString::number(pageCount + 1) + u" 頁"_s);
    m_counter->setText(counter(m_name->text(), kPageNameMax));
    // Each edit refreshes the counter and clears the error, so a stale message goes away as soon
    // as the user types.
    connect(m_name->editor(), &QLineEdit::textChanged, this, [this](const QString &text) {
        m_counter->setText(counter(text, kPageNameMax));
        setError({});
    });
    col->addSpacing(16);

    auto *sizeRow = new QHBoxLayout;
    sizeRow->setSpacing(12);
    sizeRow->addWidget(new kit::Text(u"尺寸"_s, theme::TextStyle::labelLarge, theme::Role::onSurface, this));
    m_sizeSwitch = new kit::SegmentedControl({{u"large"_s, u"大版 2500×1686"_s, std::nullopt, {}},
                                              {u"small"_s, u"小版 2500×843"_s, std::nullopt, {}}},
                                             m_size, this);
    sizeRow->addWidget(m_sizeSwitch);
    sizeRow->addStretch(1);
    col->addLayout(sizeRow);
    connect(m_sizeSwitch, &kit::SegmentedControl::changed, this, [this](const QString &id) { setPageSize(id); });
    col->addSpacing(18);

    col->addWidget(new kit::Text(u"起始內容"_s, theme::TextStyle::labelLarge, theme::Role::onSurface, this));
    col->addSpacing(8);
    // This grid switches to three columns from 520 px, with 10 px gaps.
    m_grid = new RmCardGrid(520, 10, this);
    col->addWidget(m_grid);
    col->addSpacing(12);
    col->addWidget(muted(u"提示：要讓顧客能切換到這一頁，請在其他頁加一個「切換分頁」按鈕。"_s, this));
    rebuild();
}

QLineEdit *RmAddPageView::nameEdit() const
{
    return m_name->editor();
}

QString RmAddPageView::counterText() const
{
    return m_counter->text();
}

QString RmAddPageView::errorText() const
{
    return m_error->text();
}

void RmAddPageView::setError(const QString &error)
{
    showLine(m_error, error);
    // The field's error state follows the message: set when it is non-empty, cleared when it is
    // empty.
    m_name->setError(!error.isEmpty());
}

void RmAddPageView::setPageSize(const QString &size)
{
    // While copying, the size is fixed by the current page and the switch is disabled, so size
    // changes are ignored.
    if (m_choice == u"copy"_s)
        return;
    m_size = size;
    // Templates are listed per size, so a size change drops any template choice back to blank.
    if (m_choice != u"blank"_s)
        m_choice = u"blank"_s;
    rebuild();
}

void RmAddPageView::setChoice(const QString &choice)
{
    m_choice = choice;
    rebuild();
}

void RmAddPageView::rebuild()
{
    // Copy applies only when a current page exists. In that case the switch shows that page's size
    // and is locked.
    const bool copy = m_choice == u"copy"_s && m_current;
    m_sizeSwitch->setCurrent(copy ? m_current->size : m_size);
    m_sizeSwitch->setEnabled(!copy);
    const auto choose = [this](const QString &id) { return [this, id] { setChoice(id); }; };
    QList<RmTemplateCard *> cards;
    // The selected flag marks the card of the current choice. Each tap calls setChoice, which
    // rebuilds the grid so the mark moves.
    cards << new RmTemplateCard(u"空白"_s, u"自己畫區塊"_s, new RichMenuAreasPreview(m_size, {}),
                                choose(u"blank"_s), {}, m_choice == u"blank"_s);
    if (m_current)
        cards << new RmTemplateCard(u"複製目前這頁"_s, u"「"_s + m_current->pageName + u"」的區塊與設定（不含背景圖）"_s,
                                    new RichMenuAreasPreview(m_current->size, m_current->areas), choose(u"copy"_s), {},
                                    m_choice == u"copy"_s);
    // Only templates of the chosen size are offered.
    for (const RichMenuTemplate &t : RichMenuTemplate::all()) {
        if (t.size != m_size)
            continue;
        cards << new RmTemplateCard(t.label, t.description, new RichMenuAreasPreview(t.size, t.buildAreas(m_mapUrl)),
                                    choose(t.id), {}, m_choice == t.id);
    }
    m_grid->setCards(cards);
}

void RmAddPageView::submit()
{
    // The name is trimmed before both checks, and the trimmed form is what the page receives.
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) {
        setError(u"請填寫分頁名稱"_s);
        return;
    }
    if (charCount(name) > kPageNameMax) {
        setError(u"分頁名稱最多 30 字"_s);
        return;
    }
    std::optional<RichMenu> page;
    // Copy of the current page is tried first, then a template by id. Otherwise a blank page is
    // made at the chosen size, inheriting the current page's chat bar text or falling back to a
    // default.
    if (m_choice == u"copy"_s && m_current) {
        page = m_current->cloneAsNew(name);
    } else if (const RichMenuTemplate *t = RichMenuTemplate::byId(m_choice)) {
        page = t->buildPage(m_mapUrl, name);
    } else {
        RichMenu::Options o;
        o.chatBarText = m_current ? m_current->chatBarText : u"選單"_s;
        page = RichMenu(name, m_size, o);
    }
    // onDone is reached only after both checks pass. Invalid input leaves the dialog open with the
    // error shown.
    if (onDone)
        onDone(*page);
}

kit::AppDialog *showRichMenuAddPageDialog(QWidget *context, const std::optional<RichMenu> &current,
                                          const QString &mapUrl, int pageCount,
                                          std::function<void(std::optional<RichMenu>)> done)
{
    if (!context)
        return nullptr;
    auto *view = new RmAddPageView(current, mapUrl, pageCount);
    auto *cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    auto *add = new kit::Button(u"新增"_s, kit::Button::Variant::filled);
    kit::AppDialog::Options o;
    o.group = u"line"_s;
    o.width = dialogWidthFor(620);
    o.actions = {cancel, add};
    auto *dialog = new kit::AppDialog(u"新增分頁"_s, kit::Icon::tab, view, o, context->window());
    dialog->setObjectName(u"rmAddPage"_s);
    dialog->setPrimaryAction(add);
    auto result = std::make_shared<std::optional<RichMenu>>();
    view->onDone = [dialog, result](const RichMenu &page) {
        *result = page;
        dialog->accept();
    };
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    // The add button only calls submit. The dialog is accepted from onDone once the name is valid.
    QObject::connect(add, &QAbstractButton::clicked, view, [view] { view->submit(); });
    QObject::connect(dialog, &QDialog::finished, dialog, [done, result](int code) {
        if (done)
            done(code == QDialog::Accepted ? *result : std::nullopt);
    });
    // The name field gets focus when the dialog opens.
    return openDialog(dialog, view->nameEdit());
}

// ---- rename

RmRenameView::RmRenameView(const QString &value, const QString &label, const std::optional<QString> &helper,
                           int maxLength, QWidget *parent)
    : QWidget(parent), m_max(maxLength)
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    const FieldBlock b = addField(col, this, label, helper);
    m_field = b.field;
    m_error = b.error;
    m_counter = b.counter;
    m_field->setText(value);
    // The whole value starts selected, so typing replaces it.
    m_field->editor()->selectAll();
    m_counter->setText(counter(value, m_max));
    connect(m_field->editor(), &QLineEdit::textChanged, this, [this](const QString &text) {
        m_counter->setText(counter(text, m_max));
        setError({});
    });
}

QLineEdit *RmRenameView::edit() const
{
    return m_field->editor();
}

QString RmRenameView::counterText() const
{
    return m_counter->text();
}

QString RmRenameView::errorText() const
{
    return m_error->text();
}

void RmRenameView::setError(const QString &error)
{
    showLine(m_error, error);
    m_field->setError(!error.isEmpty());
}

void RmRenameView::submit()
{
    const QString text = m_field->text().trimmed();
    if (text.isEmpty()) {
        setError(u"不能空白"_s);
        return;
    }
    if (charCount(text) > m_max) {
        // The message states the current maximum.
        setError(u"最多 "_s + QString::number(m_max) + u" 字"_s);
        return;
    }
    if (onDone)
        onDone(text);
}

kit::AppDialog *showRichMenuRenameDialog(QWidget *context, const QString &value, const QString &label,
                                         const QString &title, const RmRenameOptions &options,
                                         std::function<void(std::optional<QString>)> done)
{
    if (!context)
        return nullptr;
    auto *view = new RmRenameView(value, label, options.helper, options.maxLength);
    auto *cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    auto *ok = new kit::Button(u"確定"_s, kit::Button::Variant::filled);
    kit::AppDialog::Options o;
    o.group = u"line"_s;
    o.width = dialogWidthFor(400);
    o.actions = {cancel, ok};
    auto *dialog = new kit::AppDialog(title, kit::Icon::editNote, view, o, context->window());
    dialog->setObjectName(u"rmRename"_s);
    dialog->setPrimaryAction(ok);
    auto result = std::make_shared<std::optional<QString>>();
    view->onDone = [dialog, result](const QString &text) {
        *result = text;
        dialog->accept();
    };
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QAbstractButton::clicked, view, [view] { view->submit(); });
    QObject::connect(dialog, &QDialog::finished, dialog, [done, result](int code) {
        if (done)
            done(code == QDialog::Accepted ? *result : std::nullopt);
    });
    openDialog(dialog, view->edit());
    // Selects the text again after the dialog has opened and focused the editor, so the whole
    // value is still selected when typing starts.
    view->edit()->selectAll();
    return dialog;
}

// ---- publish

namespace {

// One page of the publish list: number badge, name and what it holds.
class PublishRow : public QWidget
{
public:
    PublishRow(const RichMenu &page, int number, bool divider, QWidget *parent)
        : QWidget(parent), m_number(number), m_divider(divider)
    {
        auto *row = new QHBoxLayout(this);
        // A left margin of 14 + 28 + 12 = 54 px clears the number badge (28 px wide at x 14) plus
        // a 12 px gap.
        row->setContentsMargins(14 + 28 + 12, 10, 14, 10);
        row->setSpacing(10);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        m_name = new kit::Text(page.pageName, theme::TextStyle::titleSmall, theme::Role::onSurface, this);
        m_name->setMinimumWidth(40);
        texts->addWidget(m_name);
        // The info line shows the size word, the area count as a number of buttons, and the chat
        // bar text.
        const QString info = (page.size == u"small"_s ? u"小版"_s : u"大版"_s) + u" · "_s +
                             QString::number(page.areas.size()) + u" 個按鈕 · 選單列「"_s + page.chatBarText + u"」"_s;
        auto *sub = new kit::Text(info, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, this);
        sub->setMinimumWidth(40);
        texts->addWidget(sub);
        row->addLayout(texts, 1);
        // The 26 px spacing reserves room for the picture paintEvent draws, 20 px wide and 14 px
        // from the right edge.
        row->addSpacing(26); // the picture mark, painted
        m_fullName = page.pageName;
        theme::whenThemeChanges(this, [this] { update(); });
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // On every resize, the name is elided again from the stored full name to the label's
        // current width.
        const QFontMetrics fm(m_name->font());
        m_name->setText(fm.elidedText(m_fullName, Qt::ElideRight, std::max(0, m_name->width())));
    }
    void paintEvent(QPaintEvent *) override
    {
        const auto &sc = AppTheme::scheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF badge(14, height() / 2.0 - 14, 28, 28);
        p.setPen(Qt::NoPen);
        // Page 1, the page customers see first, has a primary badge; the other pages use the
        // secondary container colour.
        p.setBrush(m_number == 1 ? sc.primary : sc.secondaryContainer);
        p.drawEllipse(badge);
        QFont f = theme::font(theme::TextStyle::labelLarge);
        f.setWeight(QFont::DemiBold);
        p.setFont(f);
        p.setPen(m_number == 1 ? sc.onPrimary : sc.onSecondaryContainer);
        p.drawText(badge, Qt::AlignCenter, QString::number(m_number));
        // A small picture: frame, sun and hill.
        const QRectF pic(width() - 14 - 20, height() / 2.0 - 8, 20, 16);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(sc.onSurfaceVariant, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawRoundedRect(pic, 2.5, 2.5);
        p.drawEllipse(QPointF(pic.left() + 6, pic.top() + 5.5), 1.6, 1.6);
        QPainterPath hill;
        hill.moveTo(pic.left() + 2, pic.bottom() - 2);
        hill.lineTo(pic.left() + 8, pic.top() + 8);
        hill.lineTo(pic.left() + 12, pic.top() + 11.5);
        hill.lineTo(pic.left() + 14.5, pic.top() + 9);
        hill.lineTo(pic.right() - 2, pic.bottom() - 2);
        p.drawPath(hill);
        // The caller sets divider on every row but the last, so no line doubles the list's rounded
        // border.
        if (m_divider)
            p.fillRect(QRectF(0, height() - 1, width(), 1), AppTheme::tokens().border);
    }

private:
    int m_number;
    bool m_divider;
    kit::Text *m_name;
    QString m_fullName;
};

class PublishList : public QWidget
{
public:
    explicit PublishList(QWidget *parent) : QWidget(parent)
    {
        theme::whenThemeChanges(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppTheme::tokens().border, 1));
        p.setBrush(Qt::NoBrush);
        // The half-pixel inset keeps the 1 px border sharp inside the widget's bounds.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }
};

} // namespace

kit::AppDialog *showRichMenuPublishDialog(QWidget *context, const RichMenuGroup &group, bool menuInUse,
                                          std::function<void(bool)> done)
{
    if (!context)
        return nullptr;
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto *lead = new kit::Text(u"發布後所有加入好友的顧客都會看到第 1 頁，點分頁標籤可以切換到其他頁。"_s,
                               theme::TextStyle::bodyMedium, theme::Role::onSurface, body);
    lead->setWrapping(true);
    col->addWidget(lead);
    col->addSpacing(14);
    auto *list = new PublishList(body);
    list->setObjectName(u"rmPublishPages"_s);
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(1, 1, 1, 1);
    rows->setSpacing(0);
    for (int i = 0; i < int(group.pages.size()); ++i)
        rows->addWidget(new PublishRow(group.pages.at(i), i + 1, i + 1 < int(group.pages.size()), list));
    col->addWidget(list);
    col->addSpacing(14);
    const QString rule = u"發布後此選單內容不能再修改（可改名或複製成新草稿）；如有問題可按「還原上一版」。"_s;
    // When menuInUse is set, an archive warning is placed before the rule text.
    auto *note = muted(menuInUse ? u"目前使用中的選單會被封存。"_s + rule : rule, body);
    note->setObjectName(u"rmPublishNote"_s);
    col->addWidget(note);

    auto *cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    auto *publish = new kit::Button(u"發布 "_s + QString::number(group.pages.size()) + u" 頁"_s,
                                    kit::Button::Variant::filled, kit::Icon::rocket);
    publish->setObjectName(u"rmPublishOk"_s);
    kit::AppDialog::Options o;
    o.group = u"line"_s;
    o.width = dialogWidthFor(460);
    o.actions = {cancel, publish};
    auto *dialog = new kit::AppDialog(u"發布「"_s + group.name + u"」？"_s, kit::Icon::rocket, body, o,
                                      context->window());
    dialog->setObjectName(u"rmPublish"_s);
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    // Publishing needs no validation, so the button accepts directly. done receives true only for
    // an accepted dialog.
    QObject::connect(publish, &QAbstractButton::clicked, dialog, &QDialog::accept);
    QObject::connect(dialog, &QDialog::finished, dialog, [done](int code) {
        if (done)
            done(code == QDialog::Accepted);
    });
    return openDialog(dialog, nullptr);
}

// ---- test user

namespace {
QString &lastAcceptedId()
{
    // The id lives for the whole process and is shared by every test-user dialog. It is set only
    // by a valid submit and prefills the next dialog.
    static QString id;
    return id;
}
} // namespace

QString lastTestUserId()
{
    return lastAcceptedId();
}


RmTestUserView::RmTestUserView(core::WorkerApi *api, const std::optional<QString> &description, QWidget *parent)
    : QWidget(parent)
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(muted(description.value_or(
                             u"只有這個 LINE 帳號會看到這份選單，其他顧客不受影響。適合先用自己的帳號確認版面與按鈕。"_s),
                         this, theme::TextStyle::bodyMedium));
    col->addSpacing(14);

    m_busy = new QProgressBar(this);
    // A 0 to 0 range turns the bar into an indeterminate busy indicator.
    m_busy->setRange(0, 0);
    m_busy->setTextVisible(false);
    m_busy->setFixedHeight(4);
    col->addWidget(m_busy);
    m_box = new kit::Select(this);
    m_box->setObjectName(u"rmRecentUsers"_s);
    m_box->setPlaceholderText(u"從最近的顧客選擇"_s);
    m_box->setAccessibleName(u"從最近的顧客選擇"_s);
    m_box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_box->setMinimumContentsLength(12);
    // Item icons carry the scheme colour they were made with, so they are made again whenever the
    // theme changes.
    theme::whenThemeChanges(m_box, [this] {
        for (int i = 0; i < m_box->count(); ++i)
            m_box->setItemIcon(i, kit::makeIcon(kit::Icon::people, AppTheme::scheme().onSurfaceVariant));
    });
    // The box stays hidden until showRecent has a non-empty list of recent users.
    m_box->hide();
    col->addWidget(m_box);
    m_loadLine = muted(QString(), this);
    m_loadLine->hide();
    col->addWidget(m_loadLine);
    col->addSpacing(14);

    const FieldBlock b = addField(col, this, u"LINE User ID"_s, std::nullopt);
    m_field = b.field;
    m_error = b.error;
    // User ids have no length counter, so it is hidden.
    b.counter->hide();
    m_field->setPlaceholder(u"U1234567890abcdef1234567890abcdef"_s);
    m_field->setLeadingIcon(kit::Icon::badge);
    // Ids are shown in the system fixed-width font at 13 px.
    m_field->setFontProvider([] {
        QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        f.setPixelSize(13);
        return f;
    });
    m_field->setText(lastAcceptedId());
    // Typing clears the error and selects the matching recent entry, or no entry if nothing
    // matches.
    connect(m_field->editor(), &QLineEdit::textChanged, this, [this] {
        setError({});
        syncBox();
    });
    col->addSpacing(6);
    col->addWidget(muted(u"自己的 User ID 可在 LINE Developers Console → 你的 Messaging API Channel → Basic settings "
                         u"最下方「Your user ID」找到。"_s,
                         this));
    connect(m_box, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        // The index is checked against the loaded list, so nothing happens before the list arrives
        // or if the index is outside it.
        if (!m_recent || index < 0 || index >= int(m_recent->size()))
            return;
        m_field->setText(m_recent->at(index).lineUserId);
        setError({});
    });
    load(api);
}

void RmTestUserView::load(core::WorkerApi *api)
{
    // Without an api, the load fails at once with a message and no network call.
    if (!api) {
        m_loadError = u"沒有可用的連線"_s;
        showRecent();
        return;
    }
    // The view is the context: an answer after the dialog is gone is dropped.
    core::loadRichMenuTestUsers(api, this, [this](const core::ApiResult<QList<RmRecentUser>> &r) {
        // m_closed is set when the dialog finishes, through closeDown. An answer arriving after
        // that changes nothing.
        if (m_closed)
            return;
        if (r.ok())
            m_recent = r.value();
        else
            m_loadError = r.errorText();
        showRecent();
    });
}

void RmTestUserView::showRecent()
{
    m_busy->setVisible(loading());
    // The box is cleared and refilled on every call, so its row indices always follow m_recent's
    // order.
    m_box->clear();
    if (m_recent) {
        // LINE ids share their start; the first 9 characters and as much of
        // the end as tells every entry of the list apart.
        constexpr int kHead = 9;
        const auto shortOf = [](const QString &id, int tail) {
            return id.size() > kHead + tail ? id.left(kHead) + u'…' + id.right(tail) : id;
        };
        // tail starts at 4 and grows until all shortened ids differ or 9 + tail reaches the
        // longest id, at which point shortOf returns ids whole. For example, two 33-character ids
        // that share their last 4 characters but differ in the 5th from last are shown with 5 tail
        // characters.
        int tail = 4;
        for (;; ++tail) {
            QSet<QString> seen;
            bool apart = true;
            qsizetype longest = 0;
            for (const RmRecentUser &u : std::as_const(*m_recent)) {
                const QString shown = shortOf(u.lineUserId, tail);
                apart = apart && !seen.contains(shown);
                seen.insert(shown);
                longest = std::max(longest, u.lineUserId.size());
            }
            if (apart || kHead + tail >= longest)
                break;
        }
        for (const RmRecentUser &u : std::as_const(*m_recent))
            m_box->addItem(kit::makeIcon(kit::Icon::people, AppTheme::scheme().onSurfaceVariant),
                           u.displayName + QChar(0x3000) + shortOf(u.lineUserId, tail));
    }
    // The box is shown only when there is at least one recent user.
    m_box->setVisible(m_recent && !m_recent->isEmpty());
    showLine(m_loadLine, m_loadError.isEmpty() ? QString() : loadErrorLine());
    // After refilling, the entry matching the typed id is selected again.
    syncBox();
}

QString RmTestUserView::loadErrorLine() const
{
    return u"無法載入最近的顧客："_s + m_loadError;
}

void RmTestUserView::syncBox()
{
    // An index of -1 clears the box's selection when the typed id matches no recent user.
    int index = -1;
    const QString id = m_field->text().trimmed();
    if (m_recent) {
        for (int i = 0; i < int(m_recent->size()); ++i) {
            if (m_recent->at(i).lineUserId == id) {
                index = i;
                break;
            }
        }
    }
    // The box's signals are blocked while the index is set, so this programmatic change emits
    // none.
    const QSignalBlocker block(m_box);
    m_box->setCurrentIndex(index);
}

QLineEdit *RmTestUserView::edit() const
{
    return m_field->editor();
}

QString RmTestUserView::errorText() const
{
    return m_error->text();
}

void RmTestUserView::setError(const QString &error)
{
    showLine(m_error, error);
    m_field->setError(!error.isEmpty());
}

void RmTestUserView::submit()
{
    const QString id = m_field->text().trimmed();
    // The id must pass isLineUserId. The message describes the expected form: a U followed by
    // letters and digits, 33 characters in all.
    if (!isLineUserId(id)) {
        setError(u"LINE User ID 是 U 開頭、共 33 碼的英數字"_s);
        return;
    }
    // Only an id that passes the check is remembered for later dialogs.
    lastAcceptedId() = id;
    if (onDone)
        onDone(id);
}

kit::AppDialog *showRichMenuTestUserDialog(QWidget *context, core::WorkerApi *api, const RmTestUserOptions &options,
                                           std::function<void(std::optional<QString>)> done)
{
    if (!context)
        return nullptr;
    auto *view = new RmTestUserView(api, options.description);
    auto *cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    auto *ok = new kit::Button(options.confirmLabel, kit::Button::Variant::filled);
    kit::AppDialog::Options o;
    o.group = u"line"_s;
    o.width = dialogWidthFor(480);
    o.actions = {cancel, ok};
    auto *dialog = new kit::AppDialog(options.title, kit::Icon::person, view, o, context->window());
    dialog->setObjectName(u"rmTestUser"_s);
    dialog->setPrimaryAction(ok);
    auto result = std::make_shared<std::optional<QString>>();
    view->onDone = [dialog, result](const QString &id) {
        *result = id;
        dialog->accept();
    };
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    QObject::connect(ok, &QAbstractButton::clicked, view, [view] { view->submit(); });
    QObject::connect(dialog, &QDialog::finished, dialog, [done, result, view](int code) {
        // closeDown runs before done, so a recent-user answer that arrives later is ignored.
        view->closeDown();
        if (done)
            done(code == QDialog::Accepted ? *result : std::nullopt);
    });
    // The id field gets focus, prefilled with the last accepted id when there is one.
    return openDialog(dialog, view->edit());
}

} // namespace richmenu
