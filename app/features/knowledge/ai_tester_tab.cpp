#include "features/knowledge/ai_tester_tab.h"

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

namespace {

constexpr int kSideFrom = 1000;
constexpr int kSideWide = 320;
constexpr int kSideNarrower = 290;
constexpr int kSideWiderFrom = 1240;
constexpr int kBubbleMax = 820;
constexpr int kUserMargin = 80;
constexpr int kScrollMs = 250;
constexpr int kSourceChipMax = 260;
constexpr int kInputLines = 4;
constexpr int kAvatar = 32;
constexpr int kStartTextMax = 520;
constexpr int kStartChipsMax = 560;
constexpr int kStartCentre = 1000;  // the centred item's stretch: it takes the room before the margins

kit::Text *label(const QString &s, theme::TextStyle style, theme::Role role, bool wrap = true)
{
    auto *t = new kit::Text(s, style, role);
    t->setWordWrap(wrap);
    return t;
}

kit::Text *selectable(const QString &s, theme::TextStyle style, theme::ColorFn color)
{
    auto *t = new kit::Text(s, style, std::move(color));
    t->setWordWrap(true);
    t->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return t;
}

// A rounded box behind a chat line.
class Bubble : public QWidget
{
public:
    Bubble(theme::ColorFn fill, theme::ColorFn border = {}) : m_fill(std::move(fill)), m_border(std::move(border))
    {
        theme::whenThemeChanges(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(m_fill());
        p.setPen(m_border ? QPen(m_border(), 1) : Qt::NoPen);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::card, theme::radius::card);
    }

private:
    theme::ColorFn m_fill;
    theme::ColorFn m_border;
};

// A chip that opens the knowledge base: one document an answer drew on.
class SourceChip : public QWidget
{
public:
    SourceChip(const QString &title, std::function<void()> onTap) : m_title(title), m_onTap(std::move(onTap))
    {
        setObjectName(u"testerSource"_s);
        setToolTip(kit::plainToolTip(u"知識庫文件："_s + title));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(28);
        theme::whenThemeChanges(this, [this] { update(); });
    }
    QSize sizeHint() const override
    {
        // Measured as it is drawn, in fractions: a width rounded down cuts
        // the last letter of a title that fits.
        const QFontMetricsF fm(theme::font(theme::TextStyle::labelMedium));
        return {std::min(kSourceChipMax, kTextLeft + int(std::ceil(fm.horizontalAdvance(m_title))) + kTextRight), 28};
    }
    // The title as the chip shows it: whole, or cut with an ellipsis.
    QString shownTitle() const
    {
        const QFontMetricsF fm(theme::font(theme::TextStyle::labelMedium));
        const qreal room = width() - kTextLeft - kTextRight;
        return fm.horizontalAdvance(m_title) <= room ? m_title : fm.elidedText(m_title, Qt::ElideRight, room);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto tint = theme::AppTheme::tokens().groupColor(u"ai"_s);
        p.setBrush(tint.soft);
        p.setPen(Qt::NoPen);
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        kit::paintIcon(&p, QRectF(10, (height() - 14) / 2.0, 14, 14), kit::Icon::kbDocument, tint.color);
        p.setFont(theme::font(theme::TextStyle::labelMedium));
        p.setPen(tint.color);
        p.drawText(QRectF(kTextLeft, 0, width() - kTextLeft, height()), Qt::AlignLeft | Qt::AlignVCenter, shownTitle());
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (rect().contains(event->position().toPoint()) && m_onTap)
            m_onTap();
    }

private:
    static constexpr int kTextLeft = 30;  // after the icon
    static constexpr int kTextRight = 12;
    QString m_title;
    std::function<void()> m_onTap;
};

// The customer's message: as wide as its longest line, up to the bubble's
// limit, so a short message stays on one line.
class UserBubble : public Bubble
{
public:
    UserBubble(const QString &text, QWidget *label) : Bubble(theme::colorOf(theme::Role::primary)), m_text(text), m_label(label)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }
    QSize sizeHint() const override
    {
        const QFontMetricsF fm(m_label->font());
        qreal longest = 0;
        for (const QString &line : m_text.split(u'\n'))
            longest = std::max(longest, fm.horizontalAdvance(line));
        const QMargins m = layout()->contentsMargins();
        const int w = std::min(maximumWidth(), int(std::ceil(longest)) + m.left() + m.right() + kWrapSlack);
        return {w, heightForWidth(w)};
    }

private:
    static constexpr int kWrapSlack = 2;
    QString m_text;
    QWidget *m_label;
};

QWidget *row(const QList<QWidget *> &items, int spacing = theme::space::sm)
{
    auto *w = new QWidget;
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(spacing);
    for (QWidget *i : items)
        l->addWidget(i);
    l->addStretch(1);
    return w;
}

// A row that centres w at its width (up to its maximum): laid out by width,
// so wrapped text and flowing chips get the height they need there.
QHBoxLayout *centred(QWidget *w)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    row->addWidget(w, kStartCentre);
    row->addStretch(1);
    return row;
}

bool isAiAnswer(const AiTestResult &r)
{
    return r.source == "ai"_L1 || r.neuronsEst > 0;
}

// The note about an external model that failed, for replies without attempts.
QString extNote(const AiTestResult &r)
{
    const QString label = models::AiProvider::errorLabel(r.error);
    if (r.fallbackUsed)
        return label.isEmpty() ? u"外部模型失敗，這次改用 Cloudflare 模型回答"_s
                               : u"外部模型失敗（"_s + label + u"），這次改用 Cloudflare 模型回答"_s;
    if (!label.isEmpty())
        return u"外部模型失敗（"_s + label + u"），依設定轉真人客服"_s;
    return {};
}

QWidget *noteLine(kit::Icon icon, const QString &text, theme::ColorFn color, const QString &tooltip = {})
{
    auto *icn = new kit::IconView(icon, theme::size::iconSmall, color);
    auto *t = new kit::Text(text, theme::TextStyle::bodySmall, color);
    t->setWordWrap(true);
    auto *w = new QWidget;
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 0, 0);
    l->setSpacing(theme::space::xsSm);
    l->addWidget(icn, 0, Qt::AlignTop);
    l->addWidget(t, 1);
    w->setToolTip(kit::plainToolTip(tooltip));
    return w;
}

QWidget *intentCard(const models::BookingIntent &intent)
{
    auto *card = new Bubble([] { return theme::AppTheme::tokens().fillMuted; });
    card->setObjectName(u"testerIntent"_s);
    auto *col = new QVBoxLayout(card);
    col->setContentsMargins(theme::insets(theme::space::md, theme::space::smMd));
    col->setSpacing(theme::space::sm);
    auto ai = [] { return theme::AppTheme::tokens().groupColor(u"ai"_s).color; };
    auto *title = new kit::Text(u"預約解析"_s, theme::TextStyle::labelLarge, theme::Role::onSurface);
    col->addWidget(row({new kit::IconView(kit::Icon::calendarCheck, theme::size::iconSmall, ai), title},
                       theme::space::xsSm));
    auto *pairs = new QWidget;
    auto *flow = new kit::FlowLayout(pairs, theme::space::lg, theme::space::xs);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const auto &[name, value] : intent.entries()) {
        const bool unset = value == "未指定"_L1;
        auto *pair = row({label(name, theme::TextStyle::labelMedium, theme::Role::onSurfaceVariant, false),
                          label(value, theme::TextStyle::bodyMedium,
                                unset ? theme::Role::textFaint : theme::Role::onSurface, false)},
                         theme::space::xsSm);
        delete pair->layout()->takeAt(pair->layout()->count() - 1);  // no stretch inside a pair
        flow->addWidget(pair);
    }
    col->addWidget(pairs);
    return card;
}

bool hasIntent(const std::optional<models::BookingIntent> &i)
{
    return i && (!i->service.isEmpty() || !i->date.isEmpty() || !i->time.isEmpty() || !i->period.isEmpty()
                 || i->quantity.has_value());
}

} // namespace

const QStringList &AiTesterTab::suggestions()
{
    static const QStringList all = {u"你們幾點開門？"_s, u"附近好停車嗎？"_s, u"可以刷卡嗎？"_s,
                                    u"我想預約明天下午 3 點 2 位"_s, u"我要找真人客服"_s};
    return all;
}

AiTesterTab::AiTesterTab(core::WorkerApi *api, const AiHeaderBuilder &header, std::function<void()> openKb,
                         QWidget *parent)
    : QWidget(parent), m_api(api), m_openKb(std::move(openKb))
{
    setObjectName(u"aiTesterTab"_s);
    m_reset = new kit::Button(u"新對話"_s, kit::Button::Variant::outlined, kit::Icon::refresh);
    connect(m_reset, &QAbstractButton::clicked, this, &AiTesterTab::reset);

    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    if (header) {
        if (QWidget *h = header({m_reset}, nullptr))
            root->addWidget(h);
    } else {
        auto *top = new QHBoxLayout;
        top->setContentsMargins(theme::insets(theme::space::lg, theme::space::md));
        top->addStretch();
        top->addWidget(m_reset);
        root->addLayout(top);
    }

    // The chat card.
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
    m_subtitle->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titleLayout->addWidget(m_subtitle, 1);
    chatCol->addWidget(titleRow);
    auto *line = new QWidget;
    line->setFixedHeight(1);
    line->setAutoFillBackground(false);
    line->setObjectName(u"testerDivider"_s);
    chatCol->addWidget(line);

    auto *area = new QWidget;
    auto *stack = new QStackedLayout(area);
    // The start panel.
    m_startPanel = new QWidget;
    {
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
        for (const QString &s : suggestions()) {
            auto *chip = new kit::Button(s, kit::Button::Variant::outlined);
            chip->setObjectName(u"testerSuggestion"_s);
            connect(chip, &QAbstractButton::clicked, this, [this, s] { send(s); });
            flow->addWidget(chip);
        }
        col->addLayout(centred(chips));
        col->addStretch(1);
    }
    stack->addWidget(m_startPanel);
    m_chatScroll = new kit::ScrollArea;
    auto *list = new QWidget;
    m_chatColumn = new QVBoxLayout(list);
    m_chatColumn->setContentsMargins(theme::insets(theme::space::lg));
    m_chatColumn->setSpacing(theme::space::md);
    m_typing = new QWidget;
    {
        auto *bubble = new Bubble([] { return theme::AppTheme::tokens().fillMuted; });
        auto *l = new QHBoxLayout(bubble);
        l->setContentsMargins(theme::insets(theme::space::md, theme::space::sm));
        l->setSpacing(theme::space::sm);
        l->addWidget(new kit::Spinner(theme::size::iconSmall, theme::colorOf(theme::Role::primary)));
        l->addWidget(label(u"回覆中…"_s, theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant, false));
        auto *r = new QHBoxLayout(m_typing);
        r->setContentsMargins(kAvatar + theme::space::sm, 0, 0, 0);
        r->addWidget(bubble);
        r->addStretch(1);
        m_typing->hide();
    }
    m_chatColumn->addWidget(m_typing);
    m_chatColumn->addStretch(1);
    m_chatScroll->setContent(list);
    stack->addWidget(m_chatScroll);
    connect(m_chatScroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { animateToEnd(); });
    // A user who scrolls or drags the bar takes over from the following.
    m_chatScroll->viewport()->installEventFilter(this);
    connect(m_chatScroll->verticalScrollBar(), &QScrollBar::sliderPressed, this, [this] { m_followEnd = false; });
    chatCol->addWidget(area, 1);

    // The input row.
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
    m_input->installEventFilter(this);
    boxLayout->addWidget(m_input, 1);
    inputLayout->addWidget(inputBox, 1);
    m_send = new kit::Button(u"送出"_s, kit::Button::Variant::filled, kit::Icon::send);
    m_send->setFixedHeight(44);
    connect(m_send, &QAbstractButton::clicked, this, [this] { send(); });
    inputLayout->addWidget(m_send, 0, Qt::AlignBottom);
    chatCol->addWidget(inputRow);
    // One line growing to four.
    const auto fit = [this] {
        const int lineH = m_input->fontMetrics().lineSpacing();
        const int lines = std::clamp(int(m_input->document()->size().height()), 1, kInputLines);
        m_input->setFixedHeight(lines * lineH + 2 * int(m_input->document()->documentMargin()) + 2);
    };
    connect(m_input, &QPlainTextEdit::textChanged, this, [this, fit] {
        fit();
        refresh();
    });
    fit();

    auto *body = new QWidget;
    m_chatCard = new kit::AppCard(chat, {}, {}, {}, {}, body);
    m_side = buildSide();
    // Owned by the body also while a narrow window leaves it out.
    m_side->setParent(body);
    m_side->hide();
    m_grid = new QGridLayout(body);
    m_grid->setSpacing(theme::space::xl);
    root->addWidget(body, 1);

    theme::whenThemeChanges(this, [line] {
        line->setStyleSheet(u"background: %1;"_s.arg(theme::AppTheme::tokens().border.name(QColor::HexArgb)));
    });
    arrange();
    refresh();
    refreshFigures();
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
                if (!m_sending)
                    send(s);
            }, false, false, theme::insets(theme::space::lg, theme::space::smMd));
            r->setObjectName(u"testerSideSuggestion"_s);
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
            m_figures.insert(names[i], value);
            cl->addWidget(value);
            cl->addWidget(label(names[i], theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, false));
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
    auto *scroll = new kit::ScrollArea;
    scroll->setContent(content);
    return scroll;
}

void AiTesterTab::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void AiTesterTab::arrange()
{
    const int w = width();
    m_grid->setContentsMargins(aiGutter(w));
    const int wide = w >= kSideFrom ? (w >= kSideWiderFrom ? kSideWide : kSideNarrower) : 0;
    if (wide == m_wide)
        return;
    m_wide = wide;
    m_grid->removeWidget(m_chatCard);
    m_grid->removeWidget(m_side);
    m_grid->addWidget(m_chatCard, 0, 0);
    if (wide > 0) {
        m_side->setFixedWidth(wide);
        m_grid->addWidget(m_side, 0, 1);
        m_side->show();
    } else {
        m_side->hide();
    }
    m_grid->setColumnStretch(0, 1);
}

bool AiTesterTab::eventFilter(QObject *watched, QEvent *event)
{
    if (m_chatScroll && watched == m_chatScroll->viewport() && event->type() == QEvent::Wheel) {
        m_followEnd = false;
        if (m_scrollAnim)
            m_scrollAnim->stop();
    }
    if (watched == m_input && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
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
    for (const Entry &e : m_entries) {
        if (e.fromCustomer)
            turns.append({u"user"_s, e.message});
        else if (e.result && !e.result->reply.isEmpty())
            turns.append({u"assistant"_s, e.result->reply});
    }
    if (turns.size() > kMaxTurns)
        turns = turns.mid(turns.size() - kMaxTurns);
    return turns;
}

void AiTesterTab::send(const std::optional<QString> &given, bool retry)
{
    const QString message = (given ? *given : m_input->toPlainText()).trimmed();
    if (message.isEmpty() || m_sending || !m_api)
        return;
    if (message.size() > kMaxMessage) {
        showAiSnack(this, u"測試訊息最多 1000 字"_s, {}, true);
        return;
    }
    if (retry && !m_entries.isEmpty() && m_entries.last().error) {
        m_entries.removeLast();
        delete m_bubbles.takeLast();
        m_retry = nullptr;
    }
    QList<models::ChatTurn> turns = history();
    // The failed message is still in the chat: it is the one being sent.
    if (retry && !turns.isEmpty() && turns.last().role == "user"_L1 && turns.last().text == message)
        turns.removeLast();
    if (!retry)
        append({true, std::nullopt, message, std::nullopt});
    m_sending = true;
    if (!given)
        m_input->clear();
    // The last failure's retry button goes while a message is on its way.
    if (m_retry)
        m_retry->hide();
    refresh();
    scrollToEnd();

    core::askAiTest(m_api, message, turns, this, [this, message](const core::ApiResult<AiTestResult> &result) {
        if (result.ok()) {
            append({false, std::nullopt, {}, result.value()});
        } else {
            append({false, aiErrText(result.error()), message, std::nullopt});
        }
        m_sending = false;
        refresh();
        refreshFigures();
        scrollToEnd();
        m_input->setFocus();
    });
}

void AiTesterTab::reset()
{
    if (m_sending)
        return;
    m_entries.clear();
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
    m_retry = nullptr;
    QWidget *bubble = bubbleFor(int(m_entries.size()) - 1);
    m_bubbles << bubble;
    m_chatColumn->insertWidget(m_chatColumn->indexOf(m_typing), bubble);
}

QWidget *AiTesterTab::bubbleFor(int index)
{
    const Entry &e = m_entries[index];
    auto *line = new QWidget;
    auto *outer = new QHBoxLayout(line);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(theme::space::sm);
    if (e.fromCustomer) {
        line->setObjectName(u"testerUser"_s);
        auto *text = selectable(e.message, theme::TextStyle::bodyMedium, theme::colorOf(theme::Role::onPrimary));
        text->setObjectName(u"testerUserText"_s);
        auto *bubble = new UserBubble(e.message, text);
        auto *l = new QVBoxLayout(bubble);
        l->setContentsMargins(theme::insets(theme::space::md, theme::space::smMd));
        l->addWidget(text);
        bubble->setMaximumWidth(kBubbleMax - kUserMargin);
        outer->addSpacing(kUserMargin);
        outer->addStretch(1);
        outer->addWidget(bubble);
        return line;
    }
    auto *avatar = new kit::IconChip(kit::Icon::robot, kAvatar, u"ai"_s);
    outer->addWidget(avatar, 0, Qt::AlignTop);
    if (e.error) {
        line->setObjectName(u"testerError"_s);
        auto *bubble = new Bubble([] { return theme::withAlpha(theme::AppTheme::scheme().errorContainer, 0.6); });
        auto *l = new QVBoxLayout(bubble);
        l->setContentsMargins(theme::insets(theme::space::md, theme::space::smMd));
        l->setSpacing(theme::space::sm);
        const auto onError = [] { return theme::AppTheme::scheme().onErrorContainer; };
        l->addWidget(noteLine(kit::Icon::error, *e.error, onError));
        auto *retry = new kit::Button(u"重試"_s, kit::Button::Variant::outlined, kit::Icon::refresh);
        retry->setObjectName(u"testerRetry"_s);
        const QString message = e.message;
        connect(retry, &QAbstractButton::clicked, this, [this, message] { send(message, true); });
        l->addWidget(retry, 0, Qt::AlignLeft);
        m_retry = retry;
        bubble->setMaximumWidth(kBubbleMax);
        outer->addWidget(bubble, 1);
        outer->addStretch(0);
        return line;
    }
    line->setObjectName(u"testerReply"_s);
    const AiTestResult &r = *e.result;
    const bool ai = isAiAnswer(r);
    auto *bubble = new Bubble([] { return theme::AppTheme::scheme().surfaceContainerLow; },
                              [] { return theme::AppTheme::tokens().border; });
    bubble->setMaximumWidth(kBubbleMax);
    auto *l = new QVBoxLayout(bubble);
    l->setContentsMargins(theme::insets(theme::space::md, theme::space::smMd));
    l->setSpacing(theme::space::sm);
    if (r.reply.isEmpty())
        l->addWidget(label(u"（沒有回覆內容）"_s, theme::TextStyle::bodyMedium, theme::Role::textFaint));
    else
        l->addWidget(selectable(r.reply, theme::TextStyle::bodyMedium, theme::colorOf(theme::Role::onSurface)));

    auto *chips = new QWidget;
    auto *flow = new kit::FlowLayout(chips, theme::space::xsSm, theme::space::xsSm);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->addWidget(aiSourceBadge(r.source));
    if (ai && !r.model.isEmpty())
        flow->addWidget(new AiMetaChip(kit::Icon::robot, models::AiProvider::displayModel(r.model), r.model));
    flow->addWidget(new AiMetaChip(kit::Icon::schedule, kit::fmtInt(double(r.ms)) + u" ms"_s, u"回覆耗時"_s));
    if (ai && r.neuronsEst > 0)
        flow->addWidget(new AiMetaChip(kit::Icon::bolt, u"≈ "_s + fmtNeurons(r.neuronsEst) + u" Neurons"_s,
                                       u"估算用量（已計入今日額度）"_s));
    l->addWidget(chips);

    const auto warning = [] { return theme::AppTheme::tokens().warningInk; };
    const auto muted = [] { return theme::AppTheme::scheme().onSurfaceVariant; };
    if (r.attempts.isEmpty()) {
        if (const QString note = extNote(r); !note.isEmpty())
            l->addWidget(noteLine(kit::Icon::swap, note, warning));
    } else {
        const bool troubled = r.fallbackUsed || !r.attempts.first().ok;
        auto *attempts = noteLine(troubled ? kit::Icon::swap : kit::Icon::route,
                                  models::AiAttempt::describeAll(r.attempts), troubled ? warning : muted,
                                  u"AI 使用順序的嘗試過程"_s);
        attempts->setObjectName(u"testerAttempts"_s);
        l->addWidget(attempts);
    }

    if (!r.sources.isEmpty()) {
        auto *src = new QWidget;
        auto *sf = new kit::FlowLayout(src, theme::space::xsSm, theme::space::xsSm);
        sf->setContentsMargins(0, 0, 0, 0);
        sf->addWidget(label(u"參考資料"_s, theme::TextStyle::labelMedium, theme::Role::onSurfaceVariant, false));
        for (const models::AiSourceRef &s : r.sources)
            sf->addWidget(new SourceChip(s.title, [this] {
                if (m_openKb)
                    m_openKb();
            }));
        l->addWidget(src);
    } else if (r.source == "ai"_L1) {
        l->addWidget(label(u"沒有引用知識庫內容"_s, theme::TextStyle::bodySmall, theme::Role::textFaint));
    }
    if (hasIntent(r.bookingIntent))
        l->addWidget(intentCard(*r.bookingIntent));
    outer->addWidget(bubble, 1);
    return line;
}

QList<QWidget *> AiTesterTab::bubbles() const
{
    return m_bubbles;
}

QStringList AiTesterTab::shownSources(const QWidget *bubble)
{
    QStringList out;
    for (const QWidget *w : bubble->findChildren<QWidget *>(u"testerSource"_s))
        out << static_cast<const SourceChip *>(w)->shownTitle();
    return out;
}

QString AiTesterTab::subtitleText() const
{
    const auto asked = std::count_if(m_entries.cbegin(), m_entries.cend(), [](const Entry &e) { return e.fromCustomer; });
    if (asked > 0)
        return u"連續對話中・第 "_s + QString::number(asked) + u" 則，AI 會參考前面的對話"_s;
    return u"模擬顧客在 LINE 傳訊息；測試也會計入 AI 用量"_s;
}

void AiTesterTab::refresh()
{
    const bool empty = m_entries.isEmpty() && !m_sending;
    auto *stack = static_cast<QStackedLayout *>(m_startPanel->parentWidget()->layout());
    stack->setCurrentWidget(empty ? m_startPanel : static_cast<QWidget *>(m_chatScroll));
    m_typing->setVisible(m_sending);
    m_reset->setEnabled(!m_entries.isEmpty() && !m_sending);
    m_send->setBusy(m_sending);
    m_send->setEnabled(!m_sending && !m_input->toPlainText().trimmed().isEmpty());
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
        if (!e.result)
            continue;
        ++replies;
        if (e.result->source == "fallback"_L1 || e.result->source == "handoff"_L1)
            ++handed;
        ms += e.result->ms;
        neurons += e.result->neuronsEst;
        anyNeurons = anyNeurons || e.result->neuronsEst > 0;
    }
    m_figures[u"則回覆"_s]->setText(QString::number(replies));
    m_figures[u"轉人工"_s]->setText(QString::number(handed));
    m_figures[u"平均耗時"_s]->setText(
        replies > 0 ? QString::number(double(ms) / replies / 1000.0, 'f', 1) + u" 秒"_s : u"—"_s);
    m_figures[u"估算用量"_s]->setText(anyNeurons ? fmtNeurons(neurons) : u"—"_s);
}

QString AiTesterTab::figure(const QString &name) const
{
    const kit::Text *t = m_figures.value(name);
    return t ? t->text() : QString();
}

void AiTesterTab::scrollToEnd()
{
    // The new bubble's height is known only once the chat has been laid
    // out, which can take more than one pass (wrapped text): the chat
    // follows its end as the range grows, until the user scrolls away.
    m_followEnd = true;
    QTimer::singleShot(0, this, [this] { animateToEnd(); });
}

void AiTesterTab::animateToEnd()
{
    if (!m_followEnd || !m_chatScroll->isVisible())
        return;
    QScrollBar *bar = m_chatScroll->verticalScrollBar();
    // A finished animation lingers until its deferred deletion; a range that
    // grows in between needs a new one, or the chat stays where it was.
    if (m_scrollAnim && m_scrollAnim->state() == QAbstractAnimation::Running) {
        m_scrollAnim->setEndValue(bar->maximum());
        return;
    }
    auto *anim = new QPropertyAnimation(bar, "value", bar);
    m_scrollAnim = anim;
    anim->setDuration(kScrollMs);
    anim->setEasingCurve(QEasingCurve::OutCubic);
    anim->setStartValue(bar->value());
    anim->setEndValue(bar->maximum());
    anim->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace widgets
