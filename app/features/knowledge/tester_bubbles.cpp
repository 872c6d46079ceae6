/*
 * Builds the tester's chat lines as parentless widgets: a customer message, a failed reply with a
 * retry button, and a reply with its details. Each line's horizontal layout, from lineLayout,
 * holds an optional avatar and a Bubble. A bubble reads its colour functions at paint time, so a
 * theme change only asks for a repaint. replyLine stacks the reply text, a flow of meta chips, a
 * note on the model attempts, source chips that all share one openKb callback, and a booking card
 * when the intent has content.
 */
#include "features/knowledge/tester_bubbles.h"

#include "features/ai/public/ai_elements.h"
#include "features/ai/public/ai_format.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "widgets/common/button.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/format.h"
#include "widgets/common/icon_chip.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/text.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;
using models::AiTestResult;

namespace widgets::tester {

namespace {

// The widest a bubble may grow. The customer's bubble is kUserMargin narrower (740 px), and that
// margin stays empty on its left.
constexpr int kBubbleMax = 820;
constexpr int kUserMargin = 80;
constexpr int kSourceChipMax = 260;

kit::Text *selectable(const QString &s, theme::TextStyle style, theme::ColorFn color)
{
    auto *t = new kit::Text(s, style, std::move(color));
    t->setWordWrap(true);
    t->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    return t;
}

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
        // The width comes from the unwrapped text: take each line's fractional advance, round the
        // widest up, add the layout margins and kWrapSlack, and cap the sum at maximumWidth. A
        // 123.4 px line with 12 px margins gives 124 + 24 + 2 = 150. layout() must already be set,
        // as customerLine sets it.
        const QFontMetricsF fm(m_label->font());
        qreal longest = 0;
        for (const QString &line : m_text.split(u'\n'))
            longest = std::max(longest, fm.horizontalAdvance(line));
        const QMargins m = layout()->contentsMargins();
        const int w = std::min(maximumWidth(), int(std::ceil(longest)) + m.left() + m.right() + kWrapSlack);
        // The height follows from the layout for that width, so a capped message wraps onto as
        // many lines as it needs.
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

bool isAiAnswer(const AiTestResult &r)
{
    // A reply counts as the model's when its source says so or when it has a Neurons estimate, so
    // another source with an estimate still shows the model chips.
    return r.source == "ai"_L1 || r.neuronsEst > 0;
}

// The note about an external model that failed, for replies without attempts.
QString extNote(const AiTestResult &r)
{
    // There are three outcomes. On fallback, the note says Cloudflare answered, with the error
    // label in brackets when there is one. Without fallback but with a label, the note says the
    // chat went to a human agent. Otherwise the result is empty, and replyLine adds no note.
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
    // The icon is top-aligned so it stays by the first line when the text wraps.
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
    // A value equal to the unset marker is drawn in the faint colour. Both labels are unwrapped,
    // so the flow moves a whole pair to the next line rather than breaking it.
    for (const auto &[name, value] : intent.entries()) {
        const bool unset = value == "未指定"_L1;
        auto *pair = row({label(name, theme::TextStyle::labelMedium, theme::Role::onSurfaceVariant, false),
                          label(value, theme::TextStyle::bodyMedium,
                                unset ? theme::Role::textFaint : theme::Role::onSurface, false)},
                         theme::space::xsSm);
        // takeAt gives up ownership of the last item, the stretch that row added, so the item is
        // deleted here.
        delete pair->layout()->takeAt(pair->layout()->count() - 1);  // no stretch inside a pair
        flow->addWidget(pair);
    }
    col->addWidget(pairs);
    return card;
}

bool hasIntent(const std::optional<models::BookingIntent> &i)
{
    // An intent with every text field empty and no quantity counts as none, so no empty card is
    // drawn.
    return i && (!i->service.isEmpty() || !i->date.isEmpty() || !i->time.isEmpty() || !i->period.isEmpty()
                 || i->quantity.has_value());
}

// A chat line's row; the assistant's lines start with its avatar.
QHBoxLayout *lineLayout(QWidget *line, bool avatar)
{
    auto *outer = new QHBoxLayout(line);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(theme::space::sm);
    if (avatar)
        outer->addWidget(new kit::IconChip(kit::Icon::robot, kAvatar, u"ai"_s), 0, Qt::AlignTop);
    return outer;
}

} // namespace

Bubble::Bubble(theme::ColorFn fill, theme::ColorFn border) : m_fill(std::move(fill)), m_border(std::move(border))
{
    theme::whenThemeChanges(this, [this] { update(); });
}

void Bubble::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(m_fill());
    p.setPen(m_border ? QPen(m_border(), 1) : Qt::NoPen);
    // The half-pixel inset puts a 1 px pen on pixel centres so the outline is not clipped at the
    // edges. An empty border function draws no outline.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::card, theme::radius::card);
}

SourceChip::SourceChip(const QString &title, std::function<void()> onTap) : m_title(title), m_onTap(std::move(onTap))
{
    setObjectName(u"testerSource"_s);
    setToolTip(kit::plainToolTip(u"知識庫文件："_s + title));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(28);
    theme::whenThemeChanges(this, [this] { update(); });
}

QSize SourceChip::sizeHint() const
{
    // Measured as it is drawn, in fractions: a width rounded down cuts
    // the last letter of a title that fits.
    const QFontMetricsF fm(theme::font(theme::TextStyle::labelMedium));
    // With paddings of 30 and 12, a title 100.3 px wide gives 30 + 101 + 12 = 143. Past 218 px of
    // title, the chip stays at 260 and shownTitle elides the text.
    return {std::min(kSourceChipMax, kTextLeft + int(std::ceil(fm.horizontalAdvance(m_title))) + kTextRight), 28};
}

QString SourceChip::shownTitle() const
{
    const QFontMetricsF fm(theme::font(theme::TextStyle::labelMedium));
    const qreal room = width() - kTextLeft - kTextRight;
    return fm.horizontalAdvance(m_title) <= room ? m_title : fm.elidedText(m_title, Qt::ElideRight, room);
}

void SourceChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto tint = theme::AppTheme::tokens().groupColor(u"ai"_s);
    p.setBrush(tint.soft);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    // The 14 px icon sits 10 px from the left, centred vertically, in the space before kTextLeft.
    // The text rect runs to the right edge, but shownTitle keeps the right padding.
    kit::paintIcon(&p, QRectF(10, (height() - 14) / 2.0, 14, 14), kit::Icon::kbDocument, tint.color);
    p.setFont(theme::font(theme::TextStyle::labelMedium));
    p.setPen(tint.color);
    p.drawText(QRectF(kTextLeft, 0, width() - kTextLeft, height()), Qt::AlignLeft | Qt::AlignVCenter, shownTitle());
}

void SourceChip::mouseReleaseEvent(QMouseEvent *event)
{
    // A tap counts only when the release is inside the chip, so dragging off cancels it. A chip
    // without a callback does nothing.
    if (rect().contains(event->position().toPoint()) && m_onTap)
        m_onTap();
}

kit::Text *label(const QString &s, theme::TextStyle style, theme::Role role, bool wrap)
{
    auto *t = new kit::Text(s, style, role);
    t->setWordWrap(wrap);
    return t;
}

QWidget *customerLine(const QString &message)
{
    auto *line = new QWidget;
    QHBoxLayout *outer = lineLayout(line, false);
    line->setObjectName(u"testerUser"_s);
    auto *text = selectable(message, theme::TextStyle::bodyMedium, theme::colorOf(theme::Role::onPrimary));
    text->setObjectName(u"testerUserText"_s);
    auto *bubble = new UserBubble(message, text);
    auto *l = new QVBoxLayout(bubble);
    l->setContentsMargins(theme::insets(theme::space::md, theme::space::smMd));
    l->addWidget(text);
    bubble->setMaximumWidth(kBubbleMax - kUserMargin);
    // A fixed gap and then a stretch push the bubble to the right, and it never comes nearer the
    // left than kUserMargin.
    outer->addSpacing(kUserMargin);
    outer->addStretch(1);
    outer->addWidget(bubble);
    return line;
}

QWidget *errorLine(const QString &error, QAbstractButton *retry)
{
    auto *line = new QWidget;
    QHBoxLayout *outer = lineLayout(line, true);
    line->setObjectName(u"testerError"_s);
    auto *bubble = new Bubble([] { return theme::withAlpha(theme::AppTheme::scheme().errorContainer, 0.6); });
    auto *l = new QVBoxLayout(bubble);
    l->setContentsMargins(theme::insets(theme::space::md, theme::space::smMd));
    l->setSpacing(theme::space::sm);
    const auto onError = [] { return theme::AppTheme::scheme().onErrorContainer; };
    l->addWidget(noteLine(kit::Icon::error, error, onError));
    // addWidget reparents the caller's retry button into the bubble, which then owns it.
    l->addWidget(retry, 0, Qt::AlignLeft);
    bubble->setMaximumWidth(kBubbleMax);
    outer->addWidget(bubble, 1);
    outer->addStretch(0);
    return line;
}

QWidget *replyLine(const AiTestResult &r, const std::function<void()> &openKb)
{
    auto *line = new QWidget;
    QHBoxLayout *outer = lineLayout(line, true);
    line->setObjectName(u"testerReply"_s);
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
    // The source badge and timing chip always show. The model chip needs a model-made reply with a
    // model name, and the Neurons chip needs a positive estimate.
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
        // When a fallback was used or the first attempt failed, the attempts line uses the warning
        // colour and swap icon. A clean first attempt shows the muted route icon.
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
        // Every chip calls the same openKb, so the callback is not told which document was tapped.
        for (const models::AiSourceRef &s : r.sources)
            sf->addWidget(new SourceChip(s.title, openKb));
        l->addWidget(src);
    } else if (r.source == "ai"_L1) {
        l->addWidget(label(u"沒有引用知識庫內容"_s, theme::TextStyle::bodySmall, theme::Role::textFaint));
    }
    if (hasIntent(r.bookingIntent))
        l->addWidget(intentCard(*r.bookingIntent));
    outer->addWidget(bubble, 1);
    return line;
}

} // namespace widgets::tester
