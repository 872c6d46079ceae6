/*
 * Assembles the rich-menu editor: a locked notice, an issue summary, page tabs, and a work area
 * holding the canvas section, the panel header and the properties panel. Those three are arranged
 * either side by side (wide) or in one scrolling column (narrow). WorkArea reports its width to
 * layoutWork, which picks the side panel's width and the arrangement and calls present().
 * present() reads the page state and its issues once, derives the error, warning and no-image
 * sets, and feeds each child its share. RmKeyScope passes key presses to an external handler and
 * claims the command-key save and undo strokes before application shortcuts can take them.
 * RmPanelHeader, RmIssueSummary and RmLockedNotice are small views that the pane refreshes through
 * present() or setText().
 */
#include "features/richmenu/richmenu_editor_pane.h"

#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/elided_text.h"
#include "widgets/common/icon_chip.h"
#include "widgets/common/text.h"
#include "features/richmenu/richmenu_canvas_section.h"
#include "features/richmenu/richmenu_page_state.h"
#include "features/richmenu/richmenu_page_tabs.h"
#include "features/richmenu/richmenu_side_panels.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>

using namespace Qt::StringLiterals;
using namespace models;
using theme::AppTheme;

namespace richmenu {

namespace {

// The command key (Control or Meta) with S or Z: the strokes the editor
// claims ahead of shortcuts.
bool claimed(const QKeyEvent &e)
{
    // Other modifiers are not checked, so Shift held with the command key and Z also counts as
    // claimed.
    const auto mods = e.modifiers();
    if (!(mods & (Qt::ControlModifier | Qt::MetaModifier)))
        return false;
    return e.key() == Qt::Key_S || e.key() == Qt::Key_Z;
}

// A one-pixel rule, vertical or horizontal. It reads the border colour on every paint, so it
// follows the current theme.
class Hairline : public QWidget
{
public:
    Hairline(bool vertical, QWidget *parent) : QWidget(parent)
    {
        if (vertical)
            setFixedWidth(1);
        else
            setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), AppTheme::tokens().border);
    }
};

// The work area tells the pane its width.
class WorkArea : public QWidget
{
public:
    std::function<void(int)> onWidth;
    using QWidget::QWidget;

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        // Called on every resize, not only when the width changes.
        if (onWidth)
            onWidth(width());
    }
};

// One issue line: up to two lines, a tap jumps to the issue.
class IssueLine : public QWidget
{
public:
    IssueLine(kit::ElidedText *text, std::function<void()> tap, QWidget *parent)
        : QWidget(parent), m_tap(std::move(tap))
    {
        setObjectName(u"rmIssueLine"_s);
        setCursor(Qt::PointingHandCursor);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 1, 0, 1);
        row->addWidget(text);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The tap fires only if the left button is released inside the line, so dragging off
        // before release cancels it.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && m_tap)
            m_tap();
    }

private:
    std::function<void()> m_tap;
};

// Shared setup for both scroll areas: no frame, content kept as wide as the viewport, no
// horizontal bar, and a viewport that lets the parent's ground show through.
QScrollArea *plainScroll(QWidget *parent)
{
    auto *scroll = new QScrollArea(parent);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    return scroll;
}

} // namespace

// ---- RmKeyScope

RmKeyScope::RmKeyScope(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"rmKeyScope"_s);
    // A click on the editor's ground takes the focus, so its keys still come here.
    setFocusPolicy(Qt::ClickFocus);
}

bool RmKeyScope::event(QEvent *event)
{
    // Accepting ShortcutOverride makes Qt send the stroke to this widget as a key press instead of
    // firing a matching shortcut. This happens only while a handler is set.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (handler && claimed(*key)) {
            key->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void RmKeyScope::keyPressEvent(QKeyEvent *event)
{
    // With no handler the event is ignored and travels on to the parent.
    if (!handler) {
        event->ignore();
        return;
    }
    const bool handled = handler(*event);
    // keyRouted reports every press that reaches the handler, together with whether it was
    // handled.
    Q_EMIT keyRouted(event->keyCombination(), handled);
    if (handled)
        event->accept();
    else
        event->ignore();
}

// ---- RmPanelHeader

RmPanelHeader::RmPanelHeader(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"rmPanelHeader"_s);
    setFixedHeight(kHeight);
    auto *row = new QHBoxLayout(this);
    // The bottom margin of 1 keeps the content clear of the border line paintEvent draws along the
    // last row.
    row->setContentsMargins(theme::space::md, 0, theme::space::sm, 1);
    row->setSpacing(theme::space::sm);
    m_back = new RmGlyphButton(kit::Icon::chevronLeft, u"回到分頁設定與全部區塊（Esc）"_s, this);
    m_back->setObjectName(u"rmPanelBack"_s);
    connect(m_back, &QAbstractButton::clicked, this, [this] {
        if (onBack)
            onBack();
    });
    row->addWidget(m_back);
    m_chip = new kit::IconChip(kit::Icon::tune, 28, u"line"_s, std::nullopt, false, this);
    row->addWidget(m_chip);
    m_title = new kit::Text(QString(), theme::TextStyle::titleSmall, theme::Role::onSurface, this);
    row->addWidget(m_title, 1);
    m_delete = new RmGlyphButton(kit::Icon::trash, u"刪除區塊（Delete）"_s, this);
    m_delete->setObjectName(u"rmPanelDelete"_s);
    m_delete->setColor([] { return AppTheme::scheme().error; });
    connect(m_delete, &QAbstractButton::clicked, this, [this] {
        // m_one is -1 unless exactly one area is selected, so the button does nothing otherwise.
        if (onDelete && m_one >= 0)
            onDelete(m_one);
    });
    row->addWidget(m_delete);
    // Starts as the settings title for the first page with no selection.
    present(0, {}, false);
}

void RmPanelHeader::present(int page, const QList<int> &sel, bool locked)
{
    QString title;
    // Titles count from 1. Page 0 with no selection gives page 1, selection {3} gives area 4, and
    // selection {1, 2} gives a count of 2.
    if (sel.isEmpty())
        title = u"第 %1 頁設定"_s.arg(page + 1);
    else if (sel.size() == 1)
        title = u"區塊 %1"_s.arg(sel.first() + 1);
    else
        title = u"已選取 %1 個區塊"_s.arg(sel.size());
    if (m_title->text() != title)
        m_title->setText(title);
    // Back appears only with a selection, and the chip only without one. Delete needs exactly one
    // area on an unlocked group.
    m_back->setVisible(!sel.isEmpty());
    m_chip->setVisible(sel.isEmpty());
    m_one = sel.size() == 1 ? sel.first() : -1;
    m_delete->setVisible(sel.size() == 1 && !locked);
}

QString RmPanelHeader::title() const
{
    return m_title->text();
}

QAbstractButton *RmPanelHeader::backButton() const
{
    return m_back;
}

QAbstractButton *RmPanelHeader::deleteButton() const
{
    return m_delete;
}

void RmPanelHeader::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(QRect(0, height() - 1, width(), 1), AppTheme::tokens().border);
}

// ---- RmIssueSummary

RmIssueSummary::RmIssueSummary(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"rmIssueSummary"_s);
    const theme::ColorFn ink = [] { return AppTheme::scheme().onErrorContainer; };
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(theme::space::lg, theme::space::smMd, theme::space::sm, theme::space::smMd);
    row->setSpacing(theme::space::md);
    // An empty 20 × 20 placeholder that only reserves space. paintEvent finds it by the object
    // name set at the end of the constructor and draws the error icon over its geometry.
    auto *icon = new QWidget(this);
    icon->setFixedSize(20, 20);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *col = new QVBoxLayout;
    col->setSpacing(theme::space::xxs);
    m_heading = new kit::Text(QString(), theme::TextStyle::titleSmall, ink, this);
    col->addWidget(m_heading);
    // kShownLines rows are made once. present() fills and shows only as many as there are errors.
    for (int i = 0; i < kShownLines; ++i) {
        auto *text = new kit::ElidedText(QString(), theme::TextStyle::bodySmall, ink);
        text->setMaxLines(2);
        auto *line = new IssueLine(
            text,
            [this, i] {
                // A copy: the jump redraws the summary, which replaces the list.
                if (i < m_errors.size() && onGoto)
                    onGoto(RichMenuIssue(m_errors.at(i)));
            },
            this);
        m_rows << line;
        m_lines << text;
        col->addWidget(line);
    }
    m_more = new kit::Text(QString(), theme::TextStyle::bodySmall, ink, this);
    m_more->setObjectName(u"rmIssueMore"_s);
    col->addWidget(m_more);
    row->addLayout(col, 1);
    m_close = new RmGlyphButton(kit::Icon::close, u"隱藏"_s, this);
    m_close->setObjectName(u"rmIssueClose"_s);
    m_close->setColor(ink);
    connect(m_close, &QAbstractButton::clicked, this, [this] {
        if (onClose)
            onClose();
    });
    row->addWidget(m_close, 0, Qt::AlignTop);
    // The icon is painted by the strip itself.
    icon->setObjectName(u"rmIssueIcon"_s);
}

void RmIssueSummary::present(const RichMenuIssues &errors, const RichMenuGroup &group)
{
    // Kept so a tap on row i can look up the matching issue later. The tap checks i against this
    // list, because the list may have become shorter than the rows.
    m_errors = errors;
    const QString heading = u"請先修正 %1 個問題"_s.arg(errors.size());
    if (m_heading->text() != heading)
        m_heading->setText(heading);
    for (int i = 0; i < kShownLines; ++i) {
        const bool shown = i < errors.size();
        if (shown) {
            const QString text = u"・"_s + RmEditorPane::issueText(errors.at(i), group);
            if (m_lines.at(i)->text() != text)
                m_lines.at(i)->setText(text);
        }
        m_rows.at(i)->setVisible(shown);
    }
    // Positive only when there are more errors than rows. Zero or a negative value hides the extra
    // line and empties its text.
    const qsizetype beyond = errors.size() - kShownLines;
    m_more->setVisible(beyond > 0);
    const QString more = beyond > 0 ? u"…還有 %1 個"_s.arg(beyond) : QString();
    if (m_more->text() != more)
        m_more->setText(more);
}

QString RmIssueSummary::heading() const
{
    return m_heading->text();
}

QList<kit::ElidedText *> RmIssueSummary::lines() const
{
    // Visibility is read from the row widget, because present() hides rows, not the labels inside
    // them.
    QList<kit::ElidedText *> shown;
    for (int i = 0; i < kShownLines; ++i)
        if (!m_rows.at(i)->isHidden())
            shown << m_lines.at(i);
    return shown;
}

QWidget *RmIssueSummary::lineWidget(int index) const
{
    // Returns nullptr for any index outside the rows.
    return index >= 0 && index < m_rows.size() ? m_rows.at(index) : nullptr;
}

QString RmIssueSummary::moreText() const
{
    return m_more->isHidden() ? QString() : m_more->text();
}

QAbstractButton *RmIssueSummary::closeButton() const
{
    return m_close;
}

void RmIssueSummary::paintEvent(QPaintEvent *)
{
    const auto &s = AppTheme::scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The error container colour at 60% alpha fills the whole strip behind the text.
    p.fillRect(rect(), theme::withAlpha(s.errorContainer, 0.6));
    if (auto *icon = findChild<QWidget *>(u"rmIssueIcon"_s))
        kit::paintIcon(&p, QRectF(icon->geometry()), kit::Icon::error, s.onErrorContainer);
}

// ---- RmLockedNotice

RmLockedNotice::RmLockedNotice(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"rmLockedNotice"_s);
    auto *row = new QHBoxLayout(this);
    // The wide left margin leaves room for the 18-pixel lock icon that paintEvent draws at x = lg.
    row->setContentsMargins(theme::space::lg + 20 + theme::space::smMd, theme::space::smMd, theme::space::lg,
                            theme::space::smMd);
    m_text = new kit::Text(QString(), theme::TextStyle::bodySmall, [] { return AppTheme::tokens().infoInk; }, this);
    m_text->setWrapping(true);
    row->addWidget(m_text, 1);
}

void RmLockedNotice::setText(const QString &text)
{
    if (m_text->text() != text)
        m_text->setText(text);
}

QString RmLockedNotice::text() const
{
    return m_text->text();
}

void RmLockedNotice::paintEvent(QPaintEvent *)
{
    const auto &t = AppTheme::tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), t.infoSoft);
    // Centres the 18-pixel icon on the first 40 pixels of the text, but never above y = 6. A text
    // at top 10 and 60 high gives 10 + (40 − 18) / 2 = 21.
    const double y = m_text->geometry().top() + (std::min(m_text->height(), 40) - 18) / 2.0;
    kit::paintIcon(&p, QRectF(theme::space::lg, std::max(y, 6.0), 18, 18), kit::Icon::lock, t.infoInk);
}

// ---- RmEditorPane

RmEditorPane::RmEditorPane(RichMenuPageState *state, QWidget *parent) : QWidget(parent), m_state(state)
{
    setObjectName(u"rmEditorPane"_s);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    // The notice and the summary start hidden. present() shows them when the group is locked or
    // has errors to report.
    m_locked = new RmLockedNotice(this);
    m_locked->hide();
    col->addWidget(m_locked);
    m_summary = new RmIssueSummary(this);
    m_summary->hide();
    m_summary->onGoto = [this](const RichMenuIssue &issue) { gotoIssue(issue); };
    // Closing the summary only turns off showIssues in the state. The next present() then hides
    // it.
    m_summary->onClose = [this] { m_state->setShowIssues(false); };
    col->addWidget(m_summary);
    m_tabs = new RichMenuPageTabs(this);
    col->addWidget(m_tabs);

    auto *work = new WorkArea(this);
    m_work = work;
    m_work->setObjectName(u"rmWorkArea"_s);
    auto *workCol = new QVBoxLayout(m_work);
    workCol->setContentsMargins(0, 0, 0, 0);
    workCol->setSpacing(0);
    col->addWidget(m_work, 1);

    m_wideBox = new QWidget(m_work);
    m_wideRow = new QHBoxLayout(m_wideBox);
    m_wideRow->setContentsMargins(0, 0, 0, 0);
    m_wideRow->setSpacing(0);
    m_rule = new Hairline(true, m_wideBox);
    m_wideRow->addWidget(m_rule);
    m_side = new QWidget(m_wideBox);
    m_side->setObjectName(u"rmSidePanel"_s);
    m_sideCol = new QVBoxLayout(m_side);
    m_sideCol->setContentsMargins(0, 0, 0, 0);
    m_sideCol->setSpacing(0);
    m_sideScroll = plainScroll(m_side);
    m_sideScroll->setObjectName(u"rmSideScroll"_s);
    m_sideCol->addWidget(m_sideScroll, 1);
    m_wideRow->addWidget(m_side);
    workCol->addWidget(m_wideBox);

    m_narrowScroll = plainScroll(m_work);
    m_narrowScroll->setObjectName(u"rmNarrowScroll"_s);
    // Created without a parent. setWidget makes the scroll area its parent.
    auto *narrowInner = new QWidget;
    m_narrowCol = new QVBoxLayout(narrowInner);
    m_narrowCol->setContentsMargins(0, 0, 0, 0);
    m_narrowCol->setSpacing(0);
    m_divider = new Hairline(false, narrowInner);
    m_narrowScroll->setWidget(narrowInner);
    narrowInner->setAutoFillBackground(false);  // setWidget gives it a ground
    workCol->addWidget(m_narrowScroll);

    // The canvas section, panel header and props holder are moved between the two arrangements by
    // setWide, whatever parent they were created with.
    m_canvas = new RmCanvasSection(state, m_wideBox);
    m_canvas->setObjectName(u"rmCanvasSection"_s);
    m_panelHeader = new RmPanelHeader(m_side);
    m_panelHeader->onBack = [this] { m_state->setSelection({}); };
    m_panelHeader->onDelete = [this](int index) { m_state->deleteSelected(QList<int>{index}); };
    // Unparented until setWide puts it into a scroll area or the narrow column. The stretch below
    // keeps the panel at the top.
    m_propsHolder = new QWidget;
    m_propsHolder->setObjectName(u"rmPropsHolder"_s);
    auto *holderCol = new QVBoxLayout(m_propsHolder);
    holderCol->setContentsMargins(0, 0, 0, 0);
    m_props = new RmPropsPanel(state, m_propsHolder);
    m_props->setObjectName(u"rmPropsPanel"_s);
    holderCol->addWidget(m_props);
    holderCol->addStretch(1);

    work->onWidth = [this](int width) { layoutWork(width); };
    // Starts in the narrow arrangement. Later width reports switch it when the width crosses
    // kWideFrom.
    setWide(false);
}

void RmEditorPane::layoutWork(int width)
{
    const bool wide = width >= kWideFrom;
    // The side panel's width is set on every report, even when the arrangement stays the same.
    m_side->setFixedWidth(width >= kSideWideFrom ? kSideWide : kSideNarrow);
    if (wide != m_wide || !m_placed) {
        setWide(wide);
        // present() runs after a switch so the canvas section learns the new wide flag.
        present();
    }
}

void RmEditorPane::setWide(bool wide)
{
    // The same widgets move between the two arrangements; none is made anew.
    m_wide = wide;
    m_placed = true;
    if (wide) {
        // Each widget is removed from its old layout before it is inserted into the other one.
        m_narrowCol->removeWidget(m_canvas);
        m_narrowCol->removeWidget(m_divider);
        m_narrowCol->removeWidget(m_panelHeader);
        m_narrowCol->removeWidget(m_propsHolder);
        m_divider->hide();
        m_wideRow->insertWidget(0, m_canvas, 1);
        m_sideCol->insertWidget(0, m_panelHeader);
        if (m_sideScroll->widget() != m_propsHolder) {
            m_sideScroll->setWidget(m_propsHolder);
            m_propsHolder->setAutoFillBackground(false);
        }
        m_narrowScroll->hide();
        m_wideBox->show();
    } else {
        m_wideRow->removeWidget(m_canvas);
        m_sideCol->removeWidget(m_panelHeader);
        // takeWidget gives the holder back from the side scroll area before it joins the narrow
        // column.
        if (m_sideScroll->widget() == m_propsHolder)
            m_sideScroll->takeWidget();
        m_narrowCol->addWidget(m_canvas);
        m_narrowCol->addWidget(m_divider);
        m_narrowCol->addWidget(m_panelHeader);
        m_narrowCol->addWidget(m_propsHolder, 1);
        m_divider->show();
        m_wideBox->hide();
        m_narrowScroll->show();
    }
    // Moving widgets between parents can leave them hidden, so all three are shown explicitly in
    // both branches.
    m_canvas->show();
    m_panelHeader->show();
    m_propsHolder->show();
}

RmEditorPane::Derived RmEditorPane::derive(const RichMenuGroup &group, int page, const RichMenuIssues &issues,
                                           const QSet<QString> &pendingKeys)
{
    Derived d;
    // Any error marks its page for the tabs. Area marks are collected only for the current page,
    // and an issue without a page index never matches it.
    for (const RichMenuIssue &issue : issues) {
        if (!issue.warning && issue.pageIndex)
            d.errorPages.insert(*issue.pageIndex);
        if (!issue.areaIndex || issue.pageIndex != page)
            continue;
        (issue.warning ? d.warningAreas : d.errorAreas).insert(*issue.areaIndex);
    }
    // An area with both an error and a warning shows only as an error. For example, on page 0 an
    // error on area 2 and warnings on areas 2 and 4 give errors {2} and warnings {4}.
    d.warningAreas -= d.errorAreas;
    for (int i = 0; i < group.pages.size(); ++i) {
        const RichMenu &p = group.pages.at(i);
        // A page counts as having no image only if it has none and no pending upload carries its
        // local key.
        if (!p.hasImage && !pendingKeys.contains(p.localKey))
            d.noImagePages.insert(i);
    }
    return d;
}

QString RmEditorPane::issueText(const RichMenuIssue &issue, const RichMenuGroup &group)
{
    // The page prefix is added only when the index is within the group. Otherwise the issue's own
    // text is used alone.
    if (issue.pageIndex && *issue.pageIndex >= 0 && *issue.pageIndex < group.pages.size())
        return u"第 %1 頁「%2」・"_s.arg(*issue.pageIndex + 1).arg(group.pages.at(*issue.pageIndex).pageName)
               + issue.toString();
    return issue.toString();
}

QString RmEditorPane::lockedText(const QString &status, bool isDefault)
{
    if (isDefault)
        return u"這是目前所有顧客看到的選單，內容不可修改（可改名）。要調整請複製成新草稿，測試後再發布。"_s;
    // A status not listed below is shown as it is.
    QString label = status;
    if (status == "draft"_L1)
        label = u"草稿"_s;
    else if (status == "testing"_L1)
        label = u"測試中"_s;
    else if (status == "published"_L1)
        label = u"使用中"_s;
    else if (status == "archived"_L1)
        label = u"已封存"_s;
    return u"這個選單已發布過（"_s + label + u"），內容不可修改。需要調整請複製成新草稿。"_s;
}

void RmEditorPane::gotoIssue(const RichMenuIssue &given)
{
    const RichMenuIssue issue = given;  // the caller's may go with the redraw
    // The page is switched first, so the area index then refers to the issue's page.
    if (issue.pageIndex)
        m_state->selectPage(*issue.pageIndex);
    if (issue.areaIndex)
        m_state->setSel({*issue.areaIndex});
}

void RmEditorPane::present()
{
    const std::optional<RichMenuGroup> &g = m_state->group();
    // Nothing is updated without a group or with an empty group.
    if (!g || g->pages.isEmpty())
        return;
    const RichMenuGroup &group = *g;
    // The state's page is clamped into range before it is used.
    const int page = std::clamp(m_state->page(), 0, int(group.pages.size()) - 1);
    const RichMenu &cur = group.pages.at(page);
    const bool locked = m_state->locked();
    // Validation runs once per change; everything below shares its answer.
    const RichMenuIssues issues = m_state->issues();
    const RichMenuIssues errors = issueErrors(issues);

    m_locked->setVisible(locked);
    if (locked)
        m_locked->setText(lockedText(group.status, m_state->isDefault()));

    // The summary appears only when the state asks for issues and at least one of them is an
    // error.
    const bool summary = m_state->showIssues() && !errors.isEmpty();
    if (summary)
        m_summary->present(errors, group);
    m_summary->setVisible(summary);

    QSet<QString> pendingKeys;
    for (const auto &picture : m_state->pendingImages())
        pendingKeys.insert(picture.key);
    m_derived = derive(group, page, issues, pendingKeys);

    RichMenuPageTabs::Input tabs;
    tabs.pages = group.pages;
    tabs.current = page;
    tabs.locked = locked;
    tabs.errorPages = m_derived.errorPages;
    tabs.noImagePages = m_derived.noImagePages;
    RichMenuPageState *s = m_state;
    tabs.onSelect = [s](int i) { s->selectPage(i); };
    tabs.onReorder = [s](int from, int to) { s->reorderPage(from, to); };
    tabs.onAdd = [s] { s->addPage(); };
    tabs.onRename = [s](int i) { s->renamePage(i); };
    tabs.onDuplicate = [s](int i) { s->duplicatePage(i); };
    tabs.onDelete = [s](int i) { s->deletePage(i); };
    m_tabs->present(tabs);

    m_canvas->present(m_derived.errorAreas, m_derived.warningAreas, m_wide);

    // Drops selected indices that lie outside the current page's areas. Selection {1, 7} on a page
    // of 5 areas becomes {1}.
    QList<int> valid;
    for (int i : m_state->sel())
        if (i >= 0 && i < cur.areas.size())
            valid << i;
    m_panelHeader->present(page, valid, locked);
    m_props->present(issues);

    // A single selection puts its index in the key, and a multiple selection its negated count.
    // Area 3 gives 3, and three areas give -3. A new key scrolls the side panel back to the top.
    const QString key = u"panel-"_s + cur.localKey + u"-"_s
                        + QString::number(valid.size() == 1 ? valid.first() : -int(valid.size()));
    if (key != m_panelKey) {
        m_panelKey = key;
        m_sideScroll->verticalScrollBar()->setValue(0);
    }
}

} // namespace richmenu
