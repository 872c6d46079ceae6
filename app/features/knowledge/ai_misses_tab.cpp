/*
 * Shows the customer questions the AI failed to answer, one status at a time, using lists held by
 * an AiMissesStore. A list column holds status pills over a stacked page: skeleton, error, empty
 * or the question list. In a wide window a detail pane beside the list lets the user answer,
 * ignore or reopen the current question. In a narrow one, rows carry their own buttons and answers
 * go through MissAnswerDialog. refresh() is the one path that rereads the store and redraws pills,
 * list page and detail; the store's changed signal, status switches, picks, busy changes and
 * layout changes all call it. m_busy holds the ids with a store request in flight.
 */
#include "features/knowledge/ai_misses_tab.h"

#include "features/knowledge/miss_parts.h"

#include "features/ai/data/ai_misses_store.h"
#include "features/ai/data/ai_stores.h"
#include "core/paths.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "features/ai/public/ai_format.h"
#include "features/ai/public/ai_notice.h"
#include "widgets/common/app_card.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/empty_state.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/page_frame.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/skeleton.h"
#include "widgets/common/spinner.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"

#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTextLayout>
#include <QToolTip>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using models::AiMiss;

namespace widgets {

using namespace missparts;

namespace {

// List column widths in the split layout. A window at least 1180 wide gets 400, one from
// kSplitFrom (900) up to 1179 gets 340, and the narrow layout gets 0 (see arrange).
constexpr int kListWide = 400;
constexpr int kListNarrower = 340;
constexpr int kListWiderFrom = 1180;
constexpr int kAnswerLines = 5;
// Placeholder rows shown while a status loads; buildListColumn gives them the delegate's row
// height so they line up with real rows.
constexpr int kSkeletonRows = 5;
// Caps the question label in the detail pane so long questions wrap instead of spanning a wide
// pane.
constexpr int kQuestionMaxW = 720;

// Per-status label and icon for the pills, plus the title and text of the list's empty page.
struct StatusInfo {
    QString label;
    kit::Icon icon;
    QString emptyTitle;
    QString emptyText;
};

// Only "resolved" and "ignored" are matched; every other string, including unknown ones, gets the
// "open" texts.
StatusInfo infoOf(const QString &status)
{
    if (status == "resolved"_L1)
        return {u"已補充"_s, kit::Icon::checkCircle, u"還沒有補充過答案"_s,
                u"在「待處理」填寫答案後，問題會移到這裡，答案已附加到知識庫「常見問題補充」。"_s};
    if (status == "ignored"_L1)
        return {u"已忽略"_s, kit::Icon::block, u"沒有忽略的問題"_s,
                u"不需要回答的問題（例如閒聊、無關的訊息）可以忽略，之後仍可重新開啟。"_s};
    return {u"待處理"_s, kit::Icon::mail, u"目前沒有待補充的問題"_s,
            u"AI 答不出來（轉真人、無法回答、逾時）的顧客問題會出現在這裡。補上答案後會自動加入知識庫。"_s};
}

// Tooltip and pill tone for why a question was missed; the pill's label comes from reasonLabel
// instead.
struct ReasonInfo {
    QString tooltip;
    kit::StatusTone tone;
};

// An empty reason is treated as "handoff". "timeout" and "error" get the danger tone, and any
// unknown reason gets an empty tooltip with the info tone.
ReasonInfo reasonOf(const QString &reason)
{
    if (reason == "handoff"_L1 || reason.isEmpty())
        return {u"知識庫沒有相關資料，AI 轉給真人客服"_s, kit::StatusTone::info};
    if (reason == "fallback"_L1)
        return {u"AI 沒有可用的答案，回覆了預設訊息"_s, kit::StatusTone::info};
    if (reason == "timeout"_L1)
        return {u"AI 回覆逾時，顧客收到預設訊息"_s, kit::StatusTone::danger};
    if (reason == "error"_L1)
        return {u"AI 服務發生錯誤，顧客收到預設訊息"_s, kit::StatusTone::danger};
    return {{}, kit::StatusTone::info};
}

// Stylesheet that fills a 1 px line with the theme's border colour; callers rerun it through
// whenThemeChanges so lines follow theme switches.
QString borderFill()
{
    return u"background: %1;"_s.arg(theme::AppTheme::tokens().border.name(QColor::HexArgb));
}

} // namespace

// Build order matters. connectRows needs m_delegate from buildListColumn, and arrange reaches
// m_card's parent and the list column's parent layout, so both must be in place before arrange
// runs.
AiMissesTab::AiMissesTab(core::AiMissesStore *store, core::KbStore *kb, const AiHeaderBuilder &header,
                         std::function<void()> openKb, std::function<void()> openTester, QWidget *parent)
    : QWidget(parent), m_store(store), m_kb(kb), m_openKb(std::move(openKb)), m_openTester(std::move(openTester))
{
    setObjectName(u"aiMissesTab"_s);
    QWidget *headerAction = buildHeaderAction();
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    // A header builder receives the refresh/spinner widget to place; without one, a plain row
    // pushes it to the right.
    if (header) {
        if (QWidget *h = header({headerAction}, nullptr))
            root->addWidget(h);
    } else {
        auto *top = new QHBoxLayout;
        top->setContentsMargins(theme::insets(theme::space::lg, theme::space::md));
        top->addStretch();
        top->addWidget(headerAction);
        root->addLayout(top);
    }

    m_listColumn = buildListColumn();
    connectRows();
    m_divider = new QWidget;
    m_divider->setFixedWidth(1);
    m_detail = buildDetail();

    auto *cardContent = new QWidget;
    auto *cc = new QHBoxLayout(cardContent);
    cc->setContentsMargins(0, 0, 0, 0);
    cc->setSpacing(0);
    cc->addWidget(m_listColumn);
    cc->addWidget(m_divider);
    cc->addWidget(m_detail, 1);
    m_card = new kit::AppCard(cardContent, {});
    auto *bodyHost = new QWidget;
    auto *bh = new QVBoxLayout(bodyHost);
    bh->addWidget(m_card);
    root->addWidget(bodyHost, 1);

    // The divider between list and detail is repainted in the border colour on every theme change.
    theme::whenThemeChanges(m_divider, [this] { m_divider->setStyleSheet(borderFill()); });

    // list() is empty until a status has been loaded, so a load is only started when the store
    // holds nothing for this status yet.
    if (m_store) {
        connect(m_store, &core::AiMissesStore::changed, this, &AiMissesTab::refresh);
        if (!m_store->list(m_status))
            m_store->load(m_status);
    }
    // m_listWidth starts at -1, which arrange never computes, so this first call always applies a
    // layout and refreshes.
    arrange();
    refresh();
}

QWidget *AiMissesTab::buildHeaderAction()
{
    // Reloads only the status being shown; refresh() hides this button and shows the spinner while
    // that status loads.
    m_refresh = new kit::IconButton(kit::Icon::refresh, u"重新整理"_s);
    connect(m_refresh, &QAbstractButton::clicked, this, [this] {
        if (m_store)
            m_store->load(m_status);
    });
    m_headerSpinner = new kit::Spinner(theme::size::icon, theme::colorOf(theme::Role::primary));
    auto *headerAction = new QWidget;
    auto *ha = new QHBoxLayout(headerAction);
    ha->setContentsMargins(0, 0, 0, 0);
    ha->addWidget(m_refresh);
    ha->addWidget(m_headerSpinner);
    return headerAction;
}

// The status pills over the list, with its skeleton, failure and empty pages.
QWidget *AiMissesTab::buildListColumn()
{
    auto *column = new QWidget;
    auto *lc = new QVBoxLayout(column);
    lc->setContentsMargins(0, 0, 0, 0);
    lc->setSpacing(0);
    // Each pill's id is a status string, so picking a pill goes straight to select().
    m_pills = new kit::SubNav({}, m_status, [this](const QString &id) { select(id); }, true);
    auto *pillsBox = new QWidget;
    auto *pb = new QVBoxLayout(pillsBox);
    pb->setContentsMargins(theme::space::md, theme::space::md, theme::space::md, theme::space::sm);
    pb->setSpacing(theme::space::sm);
    pb->addWidget(m_pills);
    // Shown only for a non-empty "open" list (see refresh).
    m_hint = missparts::text(u"依被問的次數排序，最常被問的先補"_s, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant);
    m_hint->setContentsMargins(theme::space::xs, 0, 0, 0);
    pb->addWidget(m_hint);
    lc->addWidget(pillsBox);
    auto *line = new QWidget;
    line->setFixedHeight(1);
    theme::whenThemeChanges(line, [line] { line->setStyleSheet(borderFill()); });
    lc->addWidget(line);

    // Page order is relied on: refresh selects the skeleton by index 0, so it must stay the first
    // page.
    m_listStack = new QStackedWidget;
    m_skeleton = new kit::SkeletonList(kSkeletonRows, false, MissDelegate::kRowHeight);
    auto *skeletonHost = new QWidget;
    auto *sh = new QVBoxLayout(skeletonHost);
    sh->setContentsMargins(0, 0, 0, 0);
    sh->addWidget(m_skeleton);
    sh->addStretch(1);
    m_listStack->addWidget(skeletonHost);
    m_errorHost = new QWidget;
    // The error and empty hosts get a vertical layout so refresh() can add their views through
    // layout().
    new QVBoxLayout(m_errorHost);
    m_listStack->addWidget(m_errorHost);
    m_emptyHost = new QWidget;
    new QVBoxLayout(m_emptyHost);
    m_listStack->addWidget(m_emptyHost);
    // The model reads the store itself; refresh() calls sync() to pull the store's list in.
    m_model = new MissListModel(m_store, this);
    m_delegate = new MissDelegate(this);
    m_list = new QListView;
    m_list->setObjectName(u"missList"_s);
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setUniformItemSizes(true);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    // The view keeps no selection of its own; the current question is pushed to the model through
    // setSelectedId and painted by the delegate.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setStyleSheet(u"QListView { background: transparent; }"_s);
    // Frame ticker on the viewport for the delegate's busy-row painting; refresh() runs it only
    // while some id is busy.
    m_ticker = new kit::FrameTicker(m_list->viewport());
    m_delegate->setTicker(m_ticker);
    m_listStack->addWidget(m_list);
    lc->addWidget(m_listStack, 1);
    return column;
}

// A tap picks the question (wide) or opens its answer dialog (narrow); the
// narrow rows' own buttons act at once.
void AiMissesTab::connectRows()
{
    // In the narrow layout a tap on a resolved or ignored row does nothing, since only open
    // questions can be answered.
    connect(m_delegate, &MissDelegate::tapped, this, [this](int row) {
        const AiMiss *miss = m_model->missAt(row);
        if (!miss)
            return;
        if (m_wide)
            pick(miss->id);
        else if (miss->status == "open"_L1)
            openAnswer(miss->id);
    });
    connect(m_delegate, &MissDelegate::action, this, [this](int row, MissDelegate::Action action) {
        const AiMiss *miss = m_model->missAt(row);
        if (!miss)
            return;
        // The id is taken as a value before acting, because the actions trigger refreshes that
        // resync the model.
        const qint64 id = miss->id;
        switch (action) {
        case MissDelegate::Action::ignore:
            setStatusOf(id, u"ignored"_s);
            break;
        case MissDelegate::Action::answer:
            openAnswer(id);
            break;
        case MissDelegate::Action::reopen:
            setStatusOf(id, u"open"_s);
            break;
        }
    });
}

AiMissesTab::~AiMissesTab() = default;

// Three detail pages. "None" is shown while the status has no list, "empty" when the list is
// loaded but empty, and the body otherwise.
QWidget *AiMissesTab::buildDetail()
{
    m_detailStack = new QStackedWidget;
    m_detailNone = new QWidget;
    m_detailStack->addWidget(m_detailNone);
    m_detailEmpty = new kit::EmptyState(kit::Icon::checkCircle, u"沒有要處理的問題"_s, u"左側清單是空的。"_s,
                                        kit::EmptyState::Options{.group = u"ai"_s, .compact = true});
    m_detailStack->addWidget(m_detailEmpty);

    m_detailBody = new QWidget;
    auto *outer = new QVBoxLayout(m_detailBody);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(theme::insets(theme::space::xxl, theme::space::xl));
    col->setSpacing(theme::space::md);

    auto *pills = new QHBoxLayout;
    pills->setSpacing(theme::space::sm);
    // Reason pill, count pill and the "n / total" position; refreshDetail fills all three.
    m_reasonPill = new kit::StatusPill({}, kit::StatusTone::info);
    m_countPill = new kit::StatusPill({}, kit::StatusTone::neutral);
    m_position = missparts::text({}, theme::TextStyle::labelMedium, theme::Role::textFaint, false);
    pills->addWidget(m_reasonPill);
    pills->addWidget(m_countPill);
    pills->addStretch(1);
    pills->addWidget(m_position);
    col->addLayout(pills);

    m_question = missparts::text({}, theme::TextStyle::titleLarge, theme::Role::onSurface);
    m_question->setObjectName(u"missQuestion"_s);
    m_question->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    m_question->setMaximumWidth(kQuestionMaxW);
    col->addWidget(m_question);
    m_times = missparts::text({}, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant);
    col->addWidget(m_times);

    m_replyText = missparts::text({}, theme::TextStyle::bodyMedium, theme::Role::onSurface);
    // Colours are passed as functions that read the current theme tokens rather than as fixed
    // colours.
    m_replyBlock = block(kit::Icon::robot, u"當時 AI 的回覆"_s, m_replyText,
                         [] { return theme::AppTheme::tokens().fillMuted; },
                         [] { return theme::AppTheme::scheme().onSurfaceVariant; });
    col->addWidget(m_replyBlock);
    m_answerText = missparts::text({}, theme::TextStyle::bodyMedium, theme::Role::onSurface);
    // Shown only for resolved questions with a non-empty answer (refreshDetail).
    m_answerBlock = block(kit::Icon::checkCircle, u"已補充的答案（已加入知識庫「常見問題補充」）"_s, m_answerText,
                          [] { return theme::AppTheme::tokens().successSoft; },
                          [] { return theme::AppTheme::tokens().successInk; });
    col->addWidget(m_answerBlock);

    // The inline answer area, visible only while the current question is open.
    col->addWidget(buildAnswerArea());
    col->addStretch(1);
    auto *scroll = new kit::ScrollArea;
    scroll->setContent(content);
    outer->addWidget(scroll, 1);

    auto *barLine = new QWidget;
    barLine->setFixedHeight(1);
    theme::whenThemeChanges(barLine, [barLine] { barLine->setStyleSheet(borderFill()); });
    outer->addWidget(barLine);
    outer->addWidget(buildDetailBar());
    m_detailStack->addWidget(m_detailBody);
    return m_detailStack;
}

// The inline answer of an open question, with its counter and error.
QWidget *AiMissesTab::buildAnswerArea()
{
    m_answerArea = new QWidget;
    auto *aa = new QVBoxLayout(m_answerArea);
    aa->setContentsMargins(0, theme::space::sm, 0, 0);
    aa->setSpacing(theme::space::sm);
    aa->addWidget(missparts::text(u"補上答案"_s, theme::TextStyle::titleSmall, theme::Role::onSurface));
    m_answer = makeAnswerField(kAnswerLines, kAnswerMaxLines);
    // The filter lets Ctrl/Cmd+Enter submit from inside the field (see eventFilter).
    m_answer->installEventFilter(this);
    aa->addWidget(m_answer);
    auto *under = new QHBoxLayout;
    m_answerError = new kit::Text({}, theme::TextStyle::bodySmall, theme::Role::error);
    m_answerError->setWordWrap(true);
    // The error line is capped at three lines of the small body font plus 2 px, so a long error
    // cannot push the note and bar down.
    m_answerError->setMaximumHeight(QFontMetrics(theme::font(theme::TextStyle::bodySmall)).lineSpacing() * 3 + 2);
    QSizePolicy keep = m_answerError->sizePolicy();
    keep.setRetainSizeWhenHidden(true);  // the counter stays at the right
    m_answerError->setSizePolicy(keep);
    m_answerCounter = missparts::text({}, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, false);
    under->addWidget(m_answerError, 1);
    under->addWidget(m_answerCounter, 0, Qt::AlignTop);
    aa->addLayout(under);
    auto *note = new QHBoxLayout;
    note->setSpacing(theme::space::xsSm);
    note->addWidget(new kit::IconView(kit::Icon::book, theme::size::iconSmall,
                                      theme::colorOf(theme::Role::onSurfaceVariant)),
                    0, Qt::AlignTop);
    note->addWidget(missparts::text(u"會以「問：…／答：…」附加到知識庫「常見問題補充」（沒有時自動建立），可以隨時到知識庫修改。"_s,
                         theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant),
                    1);
    aa->addLayout(note);
    // On every edit the text is passed through keepWithin with kAnswerMax, and the counter shows
    // QString::size, which is UTF-16 units. Any inline error is also cleared, so an error stays
    // only until the user types. The "/ 2000" text matches kAnswerMax.
    connect(m_answer, &QPlainTextEdit::textChanged, this, [this] {
        keepWithin(m_answer, kAnswerMax);
        m_answerCounter->setText(QString::number(m_answer->toPlainText().size()) + u" / 2000"_s);
        setInlineError({});
    });
    m_answerCounter->setText(u"0 / 2000"_s);
    return m_answerArea;
}

// Ignore, answer or reopen the question shown.
QWidget *AiMissesTab::buildDetailBar()
{
    auto *bar = new QWidget;
    bar->setObjectName(u"missBar"_s);
    auto *bl = new QHBoxLayout(bar);
    bl->setContentsMargins(theme::insets(theme::space::xxl, theme::space::md));
    bl->setSpacing(theme::space::sm);
    // Visible only while the question shown is busy (refreshDetail).
    m_detailSpinner = new kit::Spinner(theme::size::iconSmall, theme::colorOf(theme::Role::primary));
    bl->addWidget(m_detailSpinner);
    bl->addStretch(1);
    m_ignore = new kit::Button(u"忽略"_s, kit::Button::Variant::outlined);
    m_submit = new kit::Button(u"加入知識庫"_s, kit::Button::Variant::filled, kit::Icon::add);
    // The shortcut in the tooltip is the one eventFilter handles.
    m_submit->setToolTip(core::kbd(u"加入知識庫（⌘↵）"_s));
    m_reopen = new kit::Button(u"重新開啟"_s, kit::Button::Variant::outlined, kit::Icon::undo);
    bl->addWidget(m_ignore);
    bl->addWidget(m_submit);
    bl->addWidget(m_reopen);
    // Both buttons act on current(): the picked question, or the first row when none is picked.
    connect(m_ignore, &QAbstractButton::clicked, this, [this] {
        if (const auto m = current())
            setStatusOf(m->id, u"ignored"_s);
    });
    connect(m_reopen, &QAbstractButton::clicked, this, [this] {
        if (const auto m = current())
            setStatusOf(m->id, u"open"_s);
    });
    connect(m_submit, &QAbstractButton::clicked, this, &AiMissesTab::submitInline);
    return bar;
}

void AiMissesTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

// Return or keypad Enter with Ctrl or Meta submits, and the event is consumed so no newline is
// inserted. Any other key goes on to the field as usual.
bool AiMissesTab::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_answer && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && (key->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
            submitInline();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Margins are updated on every call, but the layout only changes when wide/narrow or the list
// width changes. At a width of 1000 the layout is wide and the list is 340; at 1200 the list is
// 400. At 800 the layout is narrow: the list column takes all space, the detail and divider hide,
// and rows get their own buttons.
void AiMissesTab::arrange()
{
    const int w = width();
    if (auto *host = m_card->parentWidget(); host && host->layout())
        host->layout()->setContentsMargins(aiGutter(w));
    const bool wide = w >= kSplitFrom;
    const int listWidth = wide ? (w >= kListWiderFrom ? kListWide : kListNarrower) : 0;
    if (wide == m_wide && listWidth == m_listWidth)
        return;
    m_wide = wide;
    m_listWidth = listWidth;
    if (wide) {
        // The narrow branch clears the fixed width so the stretch factor below can widen the
        // column.
        m_listColumn->setFixedWidth(listWidth);
    } else {
        m_listColumn->setMinimumWidth(0);
        m_listColumn->setMaximumWidth(QWIDGETSIZE_MAX);
    }
    m_divider->setVisible(wide);
    m_detail->setVisible(wide);
    m_delegate->setActions(!wide);
    // Relies on cardContent's layout, built in the constructor, being the list column's parent
    // layout.
    static_cast<QHBoxLayout *>(m_listColumn->parentWidget()->layout())->setStretchFactor(m_listColumn, wide ? 0 : 1);
    refresh();
}

// Falls back to the first row when nothing is picked, or when the picked id is no longer in the
// list. Resolving or ignoring the picked question therefore moves the pane to the top row. Returns
// nothing only when the list is empty.
std::optional<AiMiss> AiMissesTab::current() const
{
    const QList<AiMiss> &items = m_model->items();
    if (items.isEmpty())
        return std::nullopt;
    if (m_selected) {
        for (const AiMiss &m : items) {
            if (m.id == *m_selected)
                return m;
        }
    }
    return items.first();
}

// Switching status drops the pick, so the new status opens on its first row; the store loads it
// only if it has no list cached.
void AiMissesTab::select(const QString &status)
{
    m_status = status;
    m_selected.reset();
    m_model->setStatus(status);
    if (m_store && !m_store->list(status))
        m_store->load(status);
    refresh();
}

// Re-picking the question already shown keeps the draft. Any other pick clears the one shared
// answer field and its error, so a draft is not carried between questions.
void AiMissesTab::pick(qint64 id)
{
    const auto now = current();
    if (now && now->id == id)
        return;
    m_selected = id;
    m_answer->clear();
    setInlineError({});
    refresh();
}

// The text is kept so refreshDetail can restore the error's visibility after redraws.
void AiMissesTab::setInlineError(const QString &error)
{
    m_inlineError = error;
    m_answerError->setText(error);
    m_answerError->setVisible(!error.isEmpty());
}

// Each change redraws so spinners, disabled buttons and the ticker follow m_busy.
void AiMissesTab::setBusy(qint64 id, bool busy)
{
    if (busy)
        m_busy.insert(id);
    else
        m_busy.remove(id);
    refresh();
}

// Returns without feedback when there is no current question, it is not open, it is already busy,
// or there is no store. An answer that is blank after trimming shows an error instead.
void AiMissesTab::submitInline()
{
    const auto miss = current();
    if (!miss || miss->status != "open"_L1 || m_busy.contains(miss->id) || !m_store)
        return;
    const QString answer = m_answer->toPlainText().trimmed();
    if (answer.isEmpty()) {
        setInlineError(u"請輸入答案"_s);
        m_answer->setFocus();
        return;
    }
    // The next one to work on: the one after it, else the one before.
    std::optional<qint64> next;
    const QList<AiMiss> &items = m_model->items();
    // With rows [A, B, C], resolving B picks C next and resolving C picks B. Resolving a lone row
    // leaves no next, so current() falls back to the first row.
    const int row = m_model->rowOf(miss->id);
    if (row >= 0 && row + 1 < items.size())
        next = items[row + 1].id;
    else if (row > 0)
        next = items[row - 1].id;
    const qint64 id = miss->id;
    setBusy(id, true);
    // On success the next question is picked, the draft cleared and the knowledge base reloaded.
    // On failure the error shows under the field and the draft stays. setBusy comes last so its
    // refresh sees both.
    m_store->resolve(*miss, answer, this, [this, id, next](const core::ApiResult<AiMiss> &result) {
        if (result.ok()) {
            m_selected = next;
            m_answer->clear();
            afterResolved();
        } else {
            setInlineError(aiErrText(result.error()));
        }
        setBusy(id, false);
    });
}

// Does nothing when the id is not in the shown list, is already busy, or there is no store. The
// question is copied before setBusy because setBusy's refresh resyncs the model.
void AiMissesTab::setStatusOf(qint64 id, const QString &status)
{
    const int row = m_model->rowOf(id);
    if (row < 0 || m_busy.contains(id) || !m_store)
        return;
    const AiMiss miss = *m_model->missAt(row);
    setBusy(id, true);
    // Any status other than "ignored" gets the reopen message; callers here pass only "ignored" or
    // "open".
    const QString message = status == "ignored"_L1 ? u"已忽略這個問題"_s : u"已重新開啟，移回「待處理」"_s;
    m_store->setStatus(miss, status, this, [this, id, message](const core::ApiResult<AiMiss> &result) {
        if (result.ok())
            showAiSnack(this, message);
        else
            showAiSnack(this, aiErrText(result.error()), {}, true);
        setBusy(id, false);
    });
}

// The dialog is parented to the window and deletes itself on close. A saved answer leads to the
// same follow-up as the inline path.
MissAnswerDialog *AiMissesTab::openAnswer(qint64 id)
{
    const int row = m_model->rowOf(id);
    if (row < 0 || !m_store)
        return nullptr;
    auto *dialog = new MissAnswerDialog(m_store, *m_model->missAt(row), window());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &MissAnswerDialog::answered, this, [this] { afterResolved(); });
    dialog->open();
    return dialog;
}

// Reloads the knowledge base so the appended entry is there, then offers a snackbar action that
// opens it through m_openKb.
void AiMissesTab::afterResolved()
{
    if (m_kb)
        m_kb->load();
    showAiSnack(this, u"已加入知識庫「常見問題補充」，AI 之後就能回答類似問題"_s, {u"查看知識庫"_s, [this] {
                    if (m_openKb)
                        m_openKb();
                }});
}

// Any page other than list, empty or error reads as "skeleton".
QString AiMissesTab::listState() const
{
    QWidget *shown = m_listStack->currentWidget();
    if (shown == m_list)
        return u"list"_s;
    if (shown == m_emptyHost)
        return u"empty"_s;
    if (shown == m_errorHost)
        return u"error"_s;
    return u"skeleton"_s;
}

// Empty while the detail shows its "none" page.
QString AiMissesTab::detailTitle() const
{
    if (m_detailStack->currentWidget() == m_detailEmpty)
        return static_cast<kit::EmptyState *>(m_detailEmpty)->title();
    if (m_detailStack->currentWidget() == m_detailBody)
        return m_question->text();
    return {};
}

// The model is synced first so current(), rowOf and the pages below all see the store's latest
// list.
void AiMissesTab::refresh()
{
    m_model->sync();
    const auto list = m_store ? m_store->list(m_status) : std::nullopt;
    const auto error = m_store ? m_store->error(m_status) : std::nullopt;
    const bool loading = m_store && m_store->loading(m_status);
    m_refresh->setVisible(!loading);
    m_headerSpinner->setVisible(loading);

    // The status pills with their totals.
    QList<kit::SubNavItem> items;
    // The "open" pill shows its total as a badge, 0 while unknown. The other pills append their
    // total to the label only once it is known.
    for (const QString &s : core::AiMissesStore::statuses()) {
        const StatusInfo info = infoOf(s);
        const auto total = m_store ? m_store->total(s) : std::nullopt;
        kit::SubNavItem item{s, info.label, 0, info.icon};
        if (s == "open"_L1)
            item.count = total.value_or(0);
        else if (total)
            item.label += u" "_s + QString::number(*total);
        items << item;
    }
    // Pills are rebuilt only when their items or current status differ from what they show.
    if (items != m_pills->items() || m_pills->current() != m_status)
        m_pills->setItems(items, m_status);
    m_hint->setVisible(m_status == "open"_L1 && list && !list->isEmpty());

    // No list and no error means the status is loading or not yet requested. A cached list is
    // shown even if the store also holds an error for this status.
    if (!list && !error) {
        m_listStack->setCurrentIndex(0);
    } else if (!list) {
        // The error view is rebuilt on each refresh, and the old one is deleted first so the host
        // holds only one. Its retry reloads the current status.
        delete m_errorView;
        m_errorView = aiErrorView(u"載入失敗"_s, *error, [this] {
            if (m_store)
                m_store->load(m_status);
        });
        m_errorHost->layout()->addWidget(m_errorView);
        m_listStack->setCurrentWidget(m_errorHost);
    } else if (list->isEmpty()) {
        // The empty view is rebuilt only when the status changes, since its texts and the "open"
        // status's test button depend on the status.
        if (m_emptyFor != m_status || !m_emptyView) {
            delete m_emptyView;
            const StatusInfo info = infoOf(m_status);
            kit::EmptyState::Options o;
            o.group = u"ai"_s;
            o.compact = true;
            if (m_status == "open"_L1) {
                auto *test = new kit::Button(u"測試 AI"_s, kit::Button::Variant::outlined, kit::Icon::flask);
                connect(test, &QAbstractButton::clicked, this, [this] {
                    if (m_openTester)
                        m_openTester();
                });
                o.action = test;
            }
            m_emptyView = new kit::EmptyState(info.icon, info.emptyTitle, info.emptyText, o);
            m_emptyHost->layout()->addWidget(m_emptyView);
            m_emptyFor = m_status;
        }
        m_listStack->setCurrentWidget(m_emptyHost);
    } else {
        m_listStack->setCurrentWidget(m_list);
    }
    // Selection and busy ids are pushed to the model for the delegate to paint; the ticker runs
    // only while a request is in flight.
    const auto cur = current();
    m_model->setSelectedId(cur ? std::optional<qint64>(cur->id) : std::nullopt);
    m_model->setBusy(m_busy);
    m_ticker->setRunning(!m_busy.isEmpty());
    refreshDetail();
}

void AiMissesTab::refreshDetail()
{
    const auto list = m_store ? m_store->list(m_status) : std::nullopt;
    // Without a loaded list the detail stays blank, even when the list column shows an error.
    if (!list) {
        m_detailStack->setCurrentWidget(m_detailNone);
        return;
    }
    const auto miss = current();
    if (!miss) {
        m_detailStack->setCurrentWidget(m_detailEmpty);
        return;
    }
    m_detailStack->setCurrentWidget(m_detailBody);
    const ReasonInfo reason = reasonOf(miss->reason);
    m_reasonPill->setLabel(reasonLabel(miss->reason));
    m_reasonPill->setTone(reason.tone);
    m_reasonPill->setToolTip(kit::plainToolTip(reason.tooltip));
    m_countPill->setLabel(u"被問 "_s + QString::number(miss->count) + u" 次"_s);
    // Questions asked at least kWarnFrom times get the warning tone.
    m_countPill->setTone(miss->count >= kWarnFrom ? kit::StatusTone::warning : kit::StatusTone::neutral);
    // Position is 1-based: the third of twelve rows reads "3 / 12".
    m_position->setText(QString::number(m_model->rowOf(miss->id) + 1) + u" / "_s
                        + QString::number(m_model->rowCount()));
    m_question->setText(miss->question);
    m_times->setText(u"最後詢問 "_s + fmtAgo(miss->lastAt) + u"（"_s + fmtUnix(miss->lastAt) + u"）・第一次 "_s
                     + fmtUnix(miss->createdAt));
    const QString reply = miss->reply.trimmed();
    m_replyBlock->setVisible(!reply.isEmpty());
    m_replyText->setText(reply);
    const QString answer = miss->answer.trimmed();
    const bool resolved = miss->status == "resolved"_L1 && !answer.isEmpty();
    m_answerBlock->setVisible(resolved);
    m_answerText->setText(answer);
    const bool open = miss->status == "open"_L1;
    const bool busy = m_busy.contains(miss->id);
    m_answerArea->setVisible(open);
    m_answer->setEnabled(!busy);
    // Visibility is reapplied from the stored text, since redraws can otherwise leave the error
    // line in a stale state.
    m_answerError->setVisible(!m_inlineError.isEmpty());
    m_detailSpinner->setVisible(busy);
    m_ignore->setVisible(open);
    m_submit->setVisible(open);
    // Reopen is offered for every status other than "open", so for resolved and ignored questions
    // alike.
    m_reopen->setVisible(!open);
    m_ignore->setEnabled(!busy);
    m_submit->setEnabled(!busy);
    m_reopen->setEnabled(!busy);
}

} // namespace widgets
