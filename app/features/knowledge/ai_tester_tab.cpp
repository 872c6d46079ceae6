/*
 * Lets the user play a customer against the AI test route: each message goes out through
 * core::askAiTest with the recent conversation, and the reply or failure comes back as a bubble in
 * a scrolling chat column. m_entries holds the conversation and m_bubbles holds one widget per
 * entry at the same index, so append and the retry path in send change both together. refresh
 * derives every enabled and visible state from m_entries and m_sending, and refreshFigures totals
 * the side panel from the entries that hold a result. Only one request runs at a time: send sets
 * m_sending and its callback clears it.
 */
#include "features/knowledge/ai_tester_tab.h"

#include "features/knowledge/tester_bubbles.h"

#include "features/ai/data/ai_stores.h"
#include "core/worker_api.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "features/ai/public/ai_format.h"
#include "features/ai/public/ai_notice.h"
#include "widgets/common/app_card.h"
#include "widgets/common/button.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/format.h"
#include "widgets/common/icon_chip.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/spinner.h"
#include "widgets/common/text.h"

#include <QEasingCurve>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;
using models::AiTestResult;

namespace widgets {

using namespace tester;

namespace {

// The side panel appears from this window width; below it the chat has the whole body.
constexpr int kSideFrom = 1000;
constexpr int kTesterSideWide = 320;
constexpr int kTesterSideNarrower = 290;
// Width tiers traced through arrange: 900 gives no side panel, 1100 gives a 290-wide one and 1300
// a 320-wide one.
constexpr int kTesterSideWiderFrom = 1240;
constexpr int kScrollMs = 250;
constexpr int kInputLines = 4;
// Maximum widths of the start panel's explanation and of its suggestion chips, so they wrap
// instead of spanning a wide chat.
constexpr int kStartTextMax = 520;
constexpr int kStartChipsMax = 560;
constexpr int kStartCentre = 1000;  // the centred item's stretch: it takes the room before the margins

// A row that centres w at its width (up to its maximum): laid out by width,
// so wrapped text and flowing chips get the height they need there.
QHBoxLayout *centred(QWidget *w)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    // With stretches of 1, 1000 and 1 the widget takes almost all spare width until its maximum
    // width stops it; what is left then splits evenly between the two outer stretches, which keeps
    // it in the middle.
    row->addWidget(w, kStartCentre);
    row->addStretch(1);
    return row;
}

} // namespace

const QStringList &AiTesterTab::suggestions()
{
    // Built once on the first call; the start panel chips and the side panel rows both read this
    // list, so they show the same questions in the same order.
    static const QStringList all = {u"你們幾點開門？"_s, u"附近好停車嗎？"_s, u"可以刷卡嗎？"_s,
                                    u"我想預約明天下午 3 點 2 位"_s, u"我要找真人客服"_s};
    return all;
}

AiTesterTab::AiTesterTab(core::WorkerApi *api, const AiHeaderBuilder &header, std::function<void()> openKb,
                         QWidget *parent)
    : QWidget(parent), m_api(api), m_openKb(std::move(openKb))
{
    setObjectName(u"aiTesterTab"_s);
    // Created before the header so the header builder can place it; without a builder it goes into
    // a plain right-aligned row.
    m_reset = new kit::Button(u"新對話"_s, kit::Button::Variant::outlined, kit::Icon::refresh);
    connect(m_reset, &QAbstractButton::clicked, this, &AiTesterTab::reset);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    if (header) {
        // The builder gets the reset button to place; when it returns null no header row is added.
        if (QWidget *h = header({m_reset}, nullptr))
            root->addWidget(h);
    } else {
        auto *top = new QHBoxLayout;
        top->setContentsMargins(theme::insets(theme::space::lg, theme::space::md));
        top->addStretch();
        top->addWidget(m_reset);
        root->addLayout(top);
    }

    // The chat and the side panel must exist before arrange and refresh, which reach into their
    // widgets.
    QWidget *chat = buildChat();
    auto *body = new QWidget;
    m_chatCard = new kit::AppCard(chat, {}, {}, {}, {}, body);
    m_side = buildSide();
    // Owned by the body also while a narrow window leaves it out.
    m_side->setParent(body);
    m_side->hide();
    m_grid = new QGridLayout(body);
    m_grid->setSpacing(theme::space::xl);
    root->addWidget(body, 1);

    // m_wide starts at -1, a value arrange never computes, so this first call always places the
    // chat card in the grid.
    arrange();
    refresh();
    // With no entries the reply and handoff counts read 0 and the time and usage read a dash.
    refreshFigures();
}

// The title, the start panel or the chat, and the input.
QWidget *AiTesterTab::buildChat()
{
    auto *chat = new QWidget;
    auto *chatCol = new QVBoxLayout(chat);
    chatCol->setContentsMargins(0, 0, 0, 0);
    chatCol->setSpacing(0);
    auto *titleRow = new QWidget;
    auto *titleLayout = new QHBoxLayout(titleRow);
    titleLayout->setContentsMargins(theme::insets(theme::space::lg, theme::space::md));
    titleLayout->setSpacing(theme::space::sm);
    titleLayout->addWidget(new kit::IconChip(kit::Icon::robot, kAvatar, u"ai"_s));
    titleLayout->addWidget(label(u"AI 客服（測試）"_s, theme::TextStyle::titleSmall, theme::Role::onSurface, false));
    m_subtitle = label({}, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, false);
    m_subtitle->setMinimumWidth(40);
    // An ignored horizontal policy lets a long subtitle shrink to the space left beside the title
    // instead of widening the chat card.
    m_subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titleLayout->addWidget(m_subtitle, 1);
    chatCol->addWidget(titleRow);
    auto *line = new QWidget;
    line->setFixedHeight(1);
    line->setAutoFillBackground(false);
    line->setObjectName(u"testerDivider"_s);
    // The divider colour is a style sheet, set again on each theme change so it follows the
    // current border token.
    theme::whenThemeChanges(line, [line] {
        line->setStyleSheet(u"background: %1;"_s.arg(theme::AppTheme::tokens().border.name(QColor::HexArgb)));
    });
    chatCol->addWidget(line);

    auto *area = new QWidget;
    auto *stack = new QStackedLayout(area);
    // Index 0 is the start panel and index 1 the chat list; refresh picks between them by widget.
    stack->addWidget(buildStartPanel());
    stack->addWidget(buildChatList());
    chatCol->addWidget(area, 1);

    chatCol->addWidget(buildInputRow());
    return chat;
}

// Shown before the first message: what the tester shows and a few questions.
QWidget *AiTesterTab::buildStartPanel()
{
    m_startPanel = new QWidget;
    auto *col = new QVBoxLayout(m_startPanel);
    col->setContentsMargins(theme::insets(theme::space::xxl));
    col->setSpacing(theme::space::md);
    col->addStretch(1);
    col->addWidget(new kit::IconChip(kit::Icon::chat, 56, u"ai"_s), 0, Qt::AlignHCenter);
    auto *t = label(u"試試看顧客會怎麼問"_s, theme::TextStyle::titleMedium, theme::Role::onSurface);
    t->setAlignment(Qt::AlignHCenter);
    col->addWidget(t);
    auto *m = label(u"每則回覆會標示來源（AI／預約流程／轉人工）、參考了哪些知識庫文件、模型、耗時與估算用量。"_s,
                    theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant);
    m->setObjectName(u"testerStartText"_s);
    m->setAlignment(Qt::AlignHCenter);
    m->setMaximumWidth(kStartTextMax);
    col->addLayout(centred(m));
    auto *chips = new QWidget;
    chips->setObjectName(u"testerStartChips"_s);
    chips->setMaximumWidth(kStartChipsMax);
    auto *flow = new kit::FlowLayout(chips, theme::space::sm, theme::space::sm, Qt::AlignHCenter);
    flow->setContentsMargins(0, 0, 0, 0);
    // Each chip sends its own text as the given message, so whatever the input holds stays there.
    for (const QString &s : suggestions()) {
        auto *chip = new kit::Button(s, kit::Button::Variant::outlined);
        chip->setObjectName(u"testerSuggestion"_s);
        connect(chip, &QAbstractButton::clicked, this, [this, s] { send(s); });
        flow->addWidget(chip);
    }
    col->addLayout(centred(chips));
    col->addStretch(1);
    return m_startPanel;
}

QWidget *AiTesterTab::buildChatList()
{
    m_chatScroll = new kit::ScrollArea;
    auto *list = new QWidget;
    m_chatColumn = new QVBoxLayout(list);
    m_chatColumn->setContentsMargins(theme::insets(theme::space::lg));
    m_chatColumn->setSpacing(theme::space::md);
    // The typing indicator stays the last item before the stretch; append inserts each bubble at
    // its index, so new bubbles always land above it.
    m_typing = new QWidget;
    {
        auto *bubble = new Bubble([] { return theme::AppTheme::tokens().fillMuted; });
        auto *l = new QHBoxLayout(bubble);
        l->setContentsMargins(theme::insets(theme::space::md, theme::space::sm));
        l->setSpacing(theme::space::sm);
        l->addWidget(new kit::Spinner(theme::size::iconSmall, theme::colorOf(theme::Role::primary)));
        l->addWidget(label(u"回覆中…"_s, theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant, false));
        auto *r = new QHBoxLayout(m_typing);
        // Indented by an avatar's width plus spacing, with a stretch after it keeping the bubble
        // at its natural width.
        r->setContentsMargins(kAvatar + theme::space::sm, 0, 0, 0);
        r->addWidget(bubble);
        r->addStretch(1);
        m_typing->hide();
    }
    m_chatColumn->addWidget(m_typing);
    // The trailing stretch keeps a short chat packed at the top.
    m_chatColumn->addStretch(1);
    m_chatScroll->setContent(list);
    // Each growth of the scroll range asks to move to the end; animateToEnd does nothing unless
    // m_followEnd is set.
    connect(m_chatScroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { animateToEnd(); });
    // A user who scrolls or drags the bar takes over from the following.
    m_chatScroll->viewport()->installEventFilter(this);
    connect(m_chatScroll->verticalScrollBar(), &QScrollBar::sliderPressed, this, [this] { m_followEnd = false; });
    return m_chatScroll;
}

QWidget *AiTesterTab::buildInputRow()
{
    auto *inputRow = new QWidget;
    auto *inputLayout = new QHBoxLayout(inputRow);
    inputLayout->setContentsMargins(theme::insets(theme::space::lg, theme::space::md));
    inputLayout->setSpacing(theme::space::sm);
    auto *inputBox = new Bubble([] { return theme::AppTheme::tokens().canvas; },
                                [] { return theme::AppTheme::tokens().borderStrong; });
    auto *boxLayout = new QHBoxLayout(inputBox);
    boxLayout->setContentsMargins(theme::space::md, theme::space::xsSm, theme::space::sm, theme::space::xsSm);
    boxLayout->setSpacing(theme::space::sm);
    boxLayout->addWidget(new kit::IconView(kit::Icon::person, theme::size::icon,
                                           theme::colorOf(theme::Role::onSurfaceVariant)),
                         0, Qt::AlignVCenter);
    m_input = new QPlainTextEdit;
    m_input->setObjectName(u"testerInput"_s);
    m_input->setPlaceholderText(u"以顧客的身分輸入訊息，按 Enter 送出"_s);
    m_input->setFrameShape(QFrame::NoFrame);
    m_input->setTabChangesFocus(true);
    m_input->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_input->setFont(theme::font(theme::TextStyle::bodyMedium));
    m_input->setStyleSheet(u"QPlainTextEdit { background: transparent; }"_s);
    // Lets eventFilter turn Enter into a send.
    m_input->installEventFilter(this);
    boxLayout->addWidget(m_input, 1);
    inputLayout->addWidget(inputBox, 1);
    m_send = new kit::Button(u"送出"_s, kit::Button::Variant::filled, kit::Icon::send);
    // A fixed height and bottom alignment keep the button at the bottom of the row while the input
    // grows.
    m_send->setFixedHeight(44);
    connect(m_send, &QAbstractButton::clicked, this, [this] { send(); });
    inputLayout->addWidget(m_send, 0, Qt::AlignBottom);
    // One line growing to four.
    const auto fit = [this] {
        const int lineH = m_input->fontMetrics().lineSpacing();
        // In a QPlainTextEdit the document height counts lines, so this is the line count clamped
        // to 1..4; three lines give 3 × line spacing plus both document margins plus 2, and a
        // tenth line still gives four lines' height with the rest scrolling.
        const int lines = std::clamp(int(m_input->document()->size().height()), 1, kInputLines);
        m_input->setFixedHeight(lines * lineH + 2 * int(m_input->document()->documentMargin()) + 2);
    };
    // Every edit refits the height and refreshes, which enables the send button only while the
    // trimmed text is non-empty.
    connect(m_input, &QPlainTextEdit::textChanged, this, [this, fit] {
        fit();
        refresh();
    });
    // Sizes the empty input to one line before any text arrives.
    fit();
    return inputRow;
}

AiTesterTab::~AiTesterTab() = default;

QWidget *AiTesterTab::buildSide()
{
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::lg);

    // Suggested questions.
    {
        auto *box = new QWidget;
        auto *l = new QVBoxLayout(box);
        l->setContentsMargins(0, theme::space::md, 0, theme::space::sm);
        l->setSpacing(0);
        auto *head = label(u"試試這些問題"_s, theme::TextStyle::titleSmall, theme::Role::onSurface);
        head->setContentsMargins(theme::space::lg, 0, theme::space::lg, theme::space::sm);
        l->addWidget(head);
        for (const QString &s : suggestions()) {
            auto *item = new QWidget;
            auto *cl = new QHBoxLayout(item);
            cl->setContentsMargins(0, 0, 0, 0);
            cl->setSpacing(theme::space::sm);
            cl->addWidget(label(s, theme::TextStyle::bodyMedium, theme::Role::onSurface), 1);
            cl->addWidget(new kit::IconView(kit::Icon::arrowForward, theme::size::iconSmall,
                                            theme::colorOf(theme::Role::onSurfaceVariant)));
            auto *r = new AiHoverRow(item, [this, s] {
                // refresh also disables these rows while a message is out; this check covers a
                // click that arrives anyway.
                if (!m_sending)
                    send(s);
            }, false, false, theme::insets(theme::space::lg, theme::space::smMd));
            r->setObjectName(u"testerSideSuggestion"_s);
            // Kept so refresh can disable every row while sending.
            m_suggestionRows << r;
            l->addWidget(r);
        }
        col->addWidget(new kit::AppCard(box, {}));
    }
    // This session's figures.
    {
        auto *box = new QWidget;
        auto *l = new QVBoxLayout(box);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(theme::space::md);
        l->addWidget(label(u"本次測試"_s, theme::TextStyle::titleSmall, theme::Role::onSurface));
        auto *grid = new QGridLayout;
        grid->setHorizontalSpacing(theme::space::lg);
        grid->setVerticalSpacing(theme::space::md);
        const QStringList names = {u"則回覆"_s, u"轉人工"_s, u"平均耗時"_s, u"估算用量"_s};
        for (int i = 0; i < names.size(); ++i) {
            auto *cell = new QWidget;
            auto *cl = new QVBoxLayout(cell);
            cl->setContentsMargins(0, 0, 0, 0);
            cl->setSpacing(0);
            auto *value = label(u"—"_s, theme::TextStyle::headlineSmall, theme::Role::onSurface, false);
            // Keyed by the label text itself: refreshFigures and figure look values up by these
            // same strings, so a renamed label needs those lookups renamed too.
            m_figures.insert(names[i], value);
            cl->addWidget(value);
            cl->addWidget(label(names[i], theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, false));
            // Two per row: indices 0 to 3 go to (0,0), (0,1), (1,0) and (1,1).
            grid->addWidget(cell, i / 2, i % 2);
        }
        l->addLayout(grid);
        l->addWidget(label(u"用量單位為 Neurons，已計入今日額度。"_s, theme::TextStyle::bodySmall,
                           theme::Role::onSurfaceVariant));
        col->addWidget(new kit::AppCard(box, theme::insets(theme::space::lg)));
    }
    // Where replies come from.
    {
        auto *box = new QWidget;
        auto *l = new QVBoxLayout(box);
        l->setContentsMargins(0, 0, 0, 0);
        l->setSpacing(theme::space::md);
        l->addWidget(label(u"回覆來源"_s, theme::TextStyle::titleSmall, theme::Role::onSurface));
        // One badge and its help text for each of the three sources a reply can carry.
        for (const QString &kind : {u"ai"_s, u"booking"_s, u"fallback"_s}) {
            auto *r = new QWidget;
            auto *rl = new QVBoxLayout(r);
            rl->setContentsMargins(0, 0, 0, 0);
            rl->setSpacing(theme::space::xs);
            auto *badge = aiSourceBadge(kind);
            rl->addWidget(badge, 0, Qt::AlignLeft);
            rl->addWidget(label(AiTestResult::sourceHelp(kind), theme::TextStyle::bodySmall,
                                theme::Role::onSurfaceVariant));
            l->addWidget(r);
        }
        col->addWidget(new kit::AppCard(box, theme::insets(theme::space::lg)));
    }
    col->addStretch(1);
    // In its own scroll area so a short window can still reach all three cards.
    auto *scroll = new kit::ScrollArea;
    scroll->setContent(content);
    return scroll;
}

void AiTesterTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // arrange returns early unless the width crosses into another side panel tier, so most resizes
    // only update the margins.
    arrange();
}

void AiTesterTab::arrange()
{
    const int w = width();
    // The gutter follows every width change, even when the side panel stays as it was.
    m_grid->setContentsMargins(aiGutter(w));
    const int wide = w >= kSideFrom ? (w >= kTesterSideWiderFrom ? kTesterSideWide : kTesterSideNarrower) : 0;
    if (wide == m_wide)
        return;
    m_wide = wide;
    // Both leave the grid and come back, so the chat card is always at (0,0) and the side panel is
    // at (0,1) only when shown; removing a widget the grid does not hold changes nothing.
    m_grid->removeWidget(m_chatCard);
    m_grid->removeWidget(m_side);
    m_grid->addWidget(m_chatCard, 0, 0);
    if (wide > 0) {
        m_side->setFixedWidth(wide);
        m_grid->addWidget(m_side, 0, 1);
        m_side->show();
    } else {
        // A hidden side panel stays parented to the body, so it is kept and reused when the window
        // widens again.
        m_side->hide();
    }
    m_grid->setColumnStretch(0, 1);
}

bool AiTesterTab::eventFilter(QObject *watched, QEvent *event)
{
    // A wheel over the chat stops both following and any running scroll; the event still passes
    // on, so the chat scrolls as the user asked.
    if (m_chatScroll && watched == m_chatScroll->viewport() && event->type() == QEvent::Wheel) {
        m_followEnd = false;
        if (m_scrollAnim)
            m_scrollAnim->stop();
    }
    if (watched == m_input && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // Enter or Return without Shift or Alt sends and is swallowed; with either modifier it
        // falls through and the edit inserts a line break.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && !(key->modifiers() & (Qt::ShiftModifier | Qt::AltModifier))) {
            send();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

QList<models::ChatTurn> AiTesterTab::history() const
{
    QList<models::ChatTurn> turns;
    // Customer lines become user turns and replies with text become assistant turns; failures and
    // empty replies are left out.
    for (const Entry &e : m_entries) {
        if (e.fromCustomer)
            turns.append({u"user"_s, e.message});
        else if (e.result && !e.result->reply.isEmpty())
            turns.append({u"assistant"_s, e.result->reply});
    }
    // Only the newest kMaxTurns go out: 15 turns become the last 12.
    if (turns.size() > kMaxTurns)
        turns = turns.mid(turns.size() - kMaxTurns);
    return turns;
}

void AiTesterTab::send(const std::optional<QString> &given, bool retry)
{
    // Trimmed before every check, so a message of spaces counts as empty.
    const QString message = (given ? *given : m_input->toPlainText()).trimmed();
    // Does nothing while a reply is pending or once the API object is gone.
    if (message.isEmpty() || m_sending || !m_api)
        return;
    // An over-long message stays in the input and a snack reports the limit; nothing is added to
    // the chat.
    if (message.size() > kMaxMessage) {
        showAiSnack(this, u"測試訊息最多 1000 字"_s, {}, true);
        return;
    }
    // A retry drops the trailing failure with its bubble, popping m_entries and m_bubbles together
    // so their indices keep matching.
    if (retry && !m_entries.isEmpty() && m_entries.last().error) {
        m_entries.removeLast();
        delete m_bubbles.takeLast();
        m_retry = nullptr;
    }
    // Taken before the new customer line is appended, so the message being sent is not also in the
    // history.
    QList<models::ChatTurn> turns = history();
    // The failed message is still in the chat: it is the one being sent.
    if (retry && !turns.isEmpty() && turns.last().role == "user"_L1 && turns.last().text == message)
        turns.removeLast();
    // A retry reuses the customer line already in the chat instead of adding another.
    if (!retry)
        append({true, std::nullopt, message, std::nullopt});
    m_sending = true;
    // Only a typed message clears the input; a suggestion or retry leaves the draft in place.
    if (!given)
        m_input->clear();
    // The last failure's retry button goes while a message is on its way.
    if (m_retry)
        m_retry->hide();
    refresh();
    scrollToEnd();

    // A failure entry keeps the message so its retry button can send it again.
    core::askAiTest(m_api, message, turns, this, [this, message](const core::ApiResult<AiTestResult> &result) {
        if (result.ok()) {
            append({false, std::nullopt, {}, result.value()});
        } else {
            append({false, aiErrText(result.error()), message, std::nullopt});
        }
        // Cleared after the new entry is in, so the refresh that follows shows the new retry
        // button and enables input and suggestions again.
        m_sending = false;
        refresh();
        refreshFigures();
        scrollToEnd();
        m_input->setFocus();
    });
}

void AiTesterTab::reset()
{
    // Ignored while a reply is pending, since its callback would append to the emptied chat.
    if (m_sending)
        return;
    m_entries.clear();
    // Deleting the bubbles also deletes any retry button inside them; m_retry is cleared with
    // them.
    qDeleteAll(m_bubbles);
    m_bubbles.clear();
    m_retry = nullptr;
    refresh();
    refreshFigures();
}

void AiTesterTab::append(const Entry &entry)
{
    m_entries.append(entry);
    // Only the last failure offers a retry.
    if (m_retry)
        m_retry->hide();
    // Cleared before bubbleFor, which sets it again only when this entry is a failure.
    m_retry = nullptr;
    QWidget *bubble = bubbleFor(int(m_entries.size()) - 1);
    m_bubbles << bubble;
    // Inserted just above the typing indicator, which keeps the chat in entry order.
    m_chatColumn->insertWidget(m_chatColumn->indexOf(m_typing), bubble);
}

QWidget *AiTesterTab::bubbleFor(int index)
{
    const Entry &e = m_entries[index];
    if (e.fromCustomer)
        return tester::customerLine(e.message);
    // A non-customer entry is either a failure or a reply; without an error it must hold a result,
    // which the reply branch reads.
    if (e.error) {
        auto *retry = new kit::Button(u"重試"_s, kit::Button::Variant::outlined, kit::Icon::refresh);
        retry->setObjectName(u"testerRetry"_s);
        const QString message = e.message;
        connect(retry, &QAbstractButton::clicked, this, [this, message] { send(message, true); });
        m_retry = retry;
        return tester::errorLine(*e.error, retry);
    }
    // Clicking through from a reply opens the knowledge base only when a callback was given.
    return tester::replyLine(*e.result, [this] {
        if (m_openKb)
            m_openKb();
    });
}

QList<QWidget *> AiTesterTab::bubbles() const
{
    return m_bubbles;
}

QStringList AiTesterTab::shownSources(const QWidget *bubble)
{
    QStringList out;
    // Relies on every child named testerSource being a SourceChip; the name is the only check
    // before the cast.
    for (const QWidget *w : bubble->findChildren<QWidget *>(u"testerSource"_s))
        out << static_cast<const SourceChip *>(w)->shownTitle();
    return out;
}

QString AiTesterTab::subtitleText() const
{
    // Counts customer lines only: with three customer messages the subtitle shows 3.
    const auto asked = std::count_if(m_entries.cbegin(), m_entries.cend(), [](const Entry &e) { return e.fromCustomer; });
    if (asked > 0)
        return u"連續對話中・第 "_s + QString::number(asked) + u" 則，AI 會參考前面的對話"_s;
    return u"模擬顧客在 LINE 傳訊息；測試也會計入 AI 用量"_s;
}

void AiTesterTab::refresh()
{
    // The start panel shows only while the chat is empty and idle; send sets m_sending before
    // refreshing, so a first message switches to the chat at once.
    const bool empty = m_entries.isEmpty() && !m_sending;
    // The stack is found through the start panel's parent, so the start panel must stay inside the
    // stacked layout built in buildChat.
    auto *stack = static_cast<QStackedLayout *>(m_startPanel->parentWidget()->layout());
    stack->setCurrentWidget(empty ? m_startPanel : static_cast<QWidget *>(m_chatScroll));
    m_typing->setVisible(m_sending);
    // A new chat needs something to clear and no pending reply.
    m_reset->setEnabled(!m_entries.isEmpty() && !m_sending);
    m_send->setBusy(m_sending);
    m_send->setEnabled(!m_sending && !m_input->toPlainText().trimmed().isEmpty());
    // The last failure's retry button hides while any message is on its way and returns when it
    // ends.
    if (m_retry)
        m_retry->setVisible(!m_sending);
    m_subtitle->setText(subtitleText());
    for (QWidget *r : std::as_const(m_suggestionRows))
        r->setEnabled(!m_sending);
}

void AiTesterTab::refreshFigures()
{
    int replies = 0;
    int handed = 0;
    qint64 ms = 0;
    double neurons = 0;
    bool anyNeurons = false;
    for (const Entry &e : std::as_const(m_entries)) {
        // Only entries holding a result count: customer lines and failures are skipped.
        if (!e.result)
            continue;
        ++replies;
        // Both fallback and handoff sources count as handed to a person.
        if (e.result->source == "fallback"_L1 || e.result->source == "handoff"_L1)
            ++handed;
        ms += e.result->ms;
        neurons += e.result->neuronsEst;
        // Usage shows a dash unless some reply reported a positive estimate, so replies that all
        // report zero show no total.
        anyNeurons = anyNeurons || e.result->neuronsEst > 0;
    }
    m_figures[u"則回覆"_s]->setText(QString::number(replies));
    m_figures[u"轉人工"_s]->setText(QString::number(handed));
    // Average seconds to one decimal: replies of 1200 ms and 2600 ms give 3800 / 2 / 1000 = 1.9;
    // with no replies it shows a dash instead of dividing by zero.
    m_figures[u"平均耗時"_s]->setText(
        replies > 0 ? QString::number(double(ms) / replies / 1000.0, 'f', 1) + u" 秒"_s : u"—"_s);
    m_figures[u"估算用量"_s]->setText(anyNeurons ? fmtNeurons(neurons) : u"—"_s);
}

QString AiTesterTab::figure(const QString &name) const
{
    // An unknown label finds no figure and gives an empty string.
    const kit::Text *t = m_figures.value(name);
    return t ? t->text() : QString();
}

void AiTesterTab::scrollToEnd()
{
    // The new bubble's height is known only once the chat has been laid
    // out, which can take more than one pass (wrapped text): the chat
    // follows its end as the range grows, until the user scrolls away.
    m_followEnd = true;
    // A zero delay runs after the events already queued, when the new bubble is usually laid out;
    // later growth is picked up through rangeChanged while m_followEnd stays set.
    QTimer::singleShot(0, this, [this] { animateToEnd(); });
}

void AiTesterTab::animateToEnd()
{
    // Nothing moves once the user has scrolled away, or while the start panel hides the chat.
    if (!m_followEnd || !m_chatScroll->isVisible())
        return;
    QScrollBar *bar = m_chatScroll->verticalScrollBar();
    // A finished animation lingers until its deferred deletion; a range that
    // grows in between needs a new one, or the chat stays where it was.
    if (m_scrollAnim && m_scrollAnim->state() == QAbstractAnimation::Running) {
        // A running animation is retargeted to the new maximum rather than restarted, so the
        // motion continues.
        m_scrollAnim->setEndValue(bar->maximum());
        return;
    }
    // Parented to the bar and deleted when it stops; m_scrollAnim is a QPointer, so it reads null
    // afterwards.
    auto *anim = new QPropertyAnimation(bar, "value", bar);
    m_scrollAnim = anim;
    anim->setDuration(kScrollMs);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    anim->setStartValue(bar->value());
    anim->setEndValue(bar->maximum());
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace widgets
