/*
 * Builds two Qt card widgets that show daily AI usage: one for the neuron quota and one for token
 * use by external models. AiUsageState::of reduces an AiUsage, an alert percentage and an optional
 * shared quota to the percent, used and remaining figures and the reached and near flags.
 * AiUsageCard::refreshState then paints those into a ring, a threshold bar, figures and value
 * rows. AiUsageCard keeps the last usage and alert percent, so refreshState can rerun when the
 * clock, the theme or the shared quota controller changes, and it does nothing until setUsage has
 * run once. AiExternalUsageCard repaints everything from setUsage and reflows its four tiles
 * between two and four columns on resize.
 */
#include "features/ai/ai_usage_cards.h"

#include "features/ai/ai_usage_parts.h"

#include "core/clock.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "features/ai/public/ai_format.h"
#include "features/shared/shared_quota_note.h"
#include "widgets/common/app_card.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/format.h"
#include "widgets/common/meters.h"
#include "widgets/common/section_card.h"
#include "widgets/common/spinner.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"

#include <QEvent>
#include <QGridLayout>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;
using models::AiExternalUsage;
using models::AiUsage;
using models::UsageDay;

namespace widgets {

using namespace usageparts;

namespace {

// Corner radius of the thin mark drawn by ThresholdMark.
constexpr int kDashRadius = 1;  // the alert mark

constexpr int kRingSize = 132;
constexpr int kRingStroke = 12;
constexpr int kRingGap = theme::space::xl;
constexpr double kRingValueSize = 26;
constexpr int kBarHeight = 16;
constexpr int kBarMeterHeight = 8;
constexpr int kBarMeterTop = 4;
constexpr int kMarkWidth = 2;
constexpr int kTileGap = theme::space::xxl;
constexpr int kTileRowGap = theme::space::lg;
constexpr int kWideTiles = 720;
// The external card switches to the warning colour once its clamped token percent reaches this
// value.
constexpr double kNearExternal = 80;
constexpr int kTileMeterHeight = 6;
constexpr double kMeterWarnAt = 80;  // the meters here always get the card colour
constexpr double kMinUsedSize = 16;
constexpr int kBarHintWidth = 200;

// Clamps to 0..100 so meters and the mark never go past their ends, e.g. 130 becomes 100 and -5
// becomes 0.
double held(double percent)
{
    return std::clamp(percent, 0.0, 100.0);
}

// A label on the left and a value on the right.
QWidget *valueRow(const QString &label, kit::Text *value, QWidget *parent)
{
    // Reparents the given value text into the row, which then owns it; the stretch pushes the
    // value to the right edge.
    auto *row = new QWidget(parent);
    auto *h = new QHBoxLayout(row);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(theme::space::md);
    h->addWidget(mutedSmall(label, row));
    h->addStretch(1);
    value->setParent(row);
    value->setTextStyle(theme::TextStyle::bodyMedium, 0, 600);
    value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    h->addWidget(value, 0, Qt::AlignRight);
    return row;
}

} // namespace

// ---- state

AiUsageState AiUsageState::of(const AiUsage &usage, qint64 alertPercent, const std::optional<core::SharedQuota> &shared)
{
    // With a shared quota, percent and used cover the whole account (this usage plus others),
    // otherwise only this usage. reached is true at 100% or whenever usage.degraded is set, even
    // below 100. nearThreshold requires !reached, so at most one of the two flags is true: 85%
    // with alert 80 gives near, 100% gives reached only.
    AiUsageState s;
    s.shared = shared.has_value();
    s.percent = shared ? shared->percent() : usage.percent;
    s.reached = s.percent >= 100 || usage.degraded;
    s.nearThreshold = !s.reached && s.percent >= double(alertPercent);
    s.used = shared ? shared->used + shared->othersUsed() : usage.usedNeuronsEst;
    s.remaining = shared ? shared->remaining() : usage.remaining();
    return s;
}

// ---- threshold bar

namespace {

// The alert mark, above the meter.
class ThresholdMark : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    // Fills the whole mark widget with onSurface at alpha 0.7 in dark themes and 0.55 in light
    // ones.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto &tokens = theme::AppTheme::tokens();
        p.setPen(Qt::NoPen);
        p.setBrush(theme::withAlpha(theme::AppTheme::scheme().onSurface, tokens.dark ? 0.7 : 0.55));
        p.drawRoundedRect(QRectF(rect()), kDashRadius, kDashRadius);
    }
};

} // namespace

// Both children are positioned by place() rather than by a layout, inside a fixed 16-pixel height.
AiThresholdBar::AiThresholdBar(QWidget *parent) : QWidget(parent)
{
    m_meter = new kit::MeterBar(0, kBarMeterHeight, kMeterWarnAt, std::nullopt, this);
    m_mark = new ThresholdMark(this);
    setFixedHeight(kBarHeight);
}

// The alert value is stored before place() because markRect reads it to position the mark.
void AiThresholdBar::set(double percent, qint64 alertPercent, const QColor &color)
{
    m_meter->setPercent(percent);
    m_meter->setColor(color);
    m_alert = alertPercent;
    m_mark->setToolTip(u"告警門檻 "_s + QString::number(alertPercent) + u"%"_s);
    place();
}

// Worked example, width 200 and alert 80: x = 160, box = clamp(152, 0, 184) = 152, mark x = 152 +
// 7 = 159, width 2. With alert 100, x = 200 and box is capped at 184. A bar narrower than 16
// pixels pins the box at 0.
QRectF AiThresholdBar::markRect() const
{
    const double x = width() * held(double(m_alert)) / 100.0;
    // The mark's 16-pixel box stays within the bar's ends.
    const double box = std::clamp(x - kBarHeight / 2.0, 0.0, std::max(0.0, width() - double(kBarHeight)));
    return QRectF(box + (kBarHeight - kMarkWidth) / 2.0, 0, kMarkWidth, kBarHeight);
}

QSize AiThresholdBar::sizeHint() const
{
    return {kBarHintWidth, kBarHeight};
}

void AiThresholdBar::resizeEvent(QResizeEvent *)
{
    place();
}

// The meter sits 4 pixels down with height 8, while the mark spans the full 16 pixels, so it
// sticks out 4 pixels above and below. raise() keeps it painted over the meter.
void AiThresholdBar::place()
{
    m_meter->setGeometry(0, kBarMeterTop, width(), kBarMeterHeight);
    m_mark->setGeometry(markRect().toAlignedRect());
    m_mark->raise();
    m_mark->update();
}

// ---- usage card

AiUsageCard::AiUsageCard(const QString &title, std::function<void()> refresh, QWidget *parent)
    : QWidget(parent), m_refresh(std::move(refresh))
{
    // The column holds, in order: the header with refresh controls, the hidden degraded callout,
    // the ring row, the threshold bar, the note slot, a rule and three value rows. wrapInCard then
    // wraps it into this widget.
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::lg);

    auto *trailing = new QWidget;
    auto *th = new QHBoxLayout(trailing);
    th->setContentsMargins(0, 0, 0, 0);
    m_refreshButton = new kit::IconButton(kit::Icon::refresh, u"重新整理"_s, trailing);
    // m_refresh may be an empty std::function, so it is checked before the call.
    connect(m_refreshButton, &QAbstractButton::clicked, this, [this] {
        if (m_refresh)
            m_refresh();
    });
    m_spinner = new kit::Spinner(theme::size::iconMedium, theme::colorOf(theme::Role::primary), trailing);
    m_spinner->hide();
    th->addWidget(m_spinner);
    th->addWidget(m_refreshButton);
    auto *header = new kit::SectionHeader(title, {}, kit::Icon::token, trailing, u"ai"_s, content);
    // setTitle depends on this being the header's first kit::Text child.
    m_title = header->findChild<kit::Text *>();
    col->addWidget(header);

    m_degraded = new kit::Callout(
        u"今日 AI 額度已用完，顧客的問題會改傳「無法回答時的訊息」並轉真人客服（預約流程照常運作）。台灣時間 08:00 重置後自動恢復。"_s,
        kit::StatusTone::danger, kit::Icon::warning, {}, nullptr, content);
    m_degraded->hide();
    col->addWidget(m_degraded);

    auto *ringRow = new QHBoxLayout;
    ringRow->setSpacing(kRingGap);
    auto *centre = new QWidget;
    auto *cv = new QVBoxLayout(centre);
    cv->setContentsMargins(0, 0, 0, 0);
    cv->setSpacing(0);
    // The colour is given as a callable, so it follows cardColor, which in turn follows m_state.
    m_ringValue = new kit::Text({}, theme::TextStyle::headlineSmall, [this] { return cardColor(); }, centre);
    m_ringValue->setTextStyle(theme::TextStyle::headlineSmall, kRingValueSize, 700);
    m_ringValue->setAlignment(Qt::AlignCenter);
    auto *usedCaption = mutedSmall(u"已使用"_s, centre);
    usedCaption->setAlignment(Qt::AlignCenter);
    cv->addStretch(1);
    cv->addWidget(m_ringValue);
    cv->addWidget(usedCaption);
    cv->addStretch(1);
    m_ring = new kit::RingMeter(0, kRingSize, kRingStroke, std::nullopt, std::nullopt, centre, content);
    m_ring->setFixedSize(kRingSize, kRingSize);
    ringRow->addWidget(m_ring, 0, Qt::AlignVCenter);
    auto *figures = new QVBoxLayout;
    figures->setSpacing(theme::space::xs);
    m_usedLabel = mutedSmall({}, content);
    m_usedValue = new kit::Text({}, theme::TextStyle::displaySmall, theme::Role::onSurface, content);
    m_usedValue->setTextStyle(theme::TextStyle::displaySmall, 0, 700);
    m_limitText = mutedSmall({}, content);
    figures->addStretch(1);
    figures->addWidget(m_usedLabel);
    figures->addWidget(m_usedValue);
    figures->addWidget(m_limitText);
    figures->addStretch(1);
    ringRow->addLayout(figures, 1);
    col->addLayout(ringRow);

    m_bar = new AiThresholdBar(content);
    col->addWidget(m_bar);
    // Holds at most one SharedQuotaNote, which refreshState creates and deletes.
    m_noteSlot = new QVBoxLayout;
    m_noteSlot->setContentsMargins(0, 0, 0, 0);
    col->addLayout(m_noteSlot);

    auto *rule = new QWidget(content);
    rule->setFixedHeight(1);
    rule->setAutoFillBackground(false);
    rule->setObjectName(u"aiUsageRule"_s);
    // The rule's colour comes from a stylesheet, which does not track the theme on its own, so the
    // theme handler below sets it again.
    rule->setStyleSheet(u"background:%1"_s.arg(theme::AppTheme::tokens().border.name(QColor::HexArgb)));
    col->addWidget(rule);

    m_remaining = new kit::Text({}, theme::TextStyle::bodyMedium, theme::Role::onSurface);
    m_alertText = new kit::Text({}, theme::TextStyle::bodyMedium, theme::Role::onSurface);
    m_reset = new kit::Text({}, theme::TextStyle::bodyMedium, theme::Role::onSurface);
    m_reset->setTextInteractionFlags(Qt::NoTextInteraction);
    col->addWidget(valueRow(u"預估剩餘"_s, m_remaining, content));
    col->addWidget(valueRow(u"告警門檻"_s, m_alertText, content));
    col->addWidget(valueRow(u"下次重置"_s, m_reset, content));

    wrapInCard(this, content);
    // On a theme change the rule is restyled, and refreshState recomputes every colour derived
    // from the theme.
    connect(theme::AppTheme::instance(), &theme::AppTheme::changed, this, [this, rule] {
        rule->setStyleSheet(u"background:%1"_s.arg(theme::AppTheme::tokens().border.name(QColor::HexArgb)));
        refreshState();
    });
    m_title->setText(title);
}

void AiUsageCard::setTitle(const QString &title)
{
    m_title->setText(title);
}

// A null clock makes refreshState fall back to core::Clock::system().
void AiUsageCard::setClock(const core::Clock *clock)
{
    m_clock = clock;
    refreshState();
}

void AiUsageCard::setUsage(const AiUsage &usage, qint64 alertPercent)
{
    m_usage = usage;
    m_alert = alertPercent;
    refreshState();
}

// The spinner and the button share one slot, and exactly one of them is visible.
void AiUsageCard::setRefreshing(bool refreshing)
{
    m_spinner->setVisible(refreshing);
    m_refreshButton->setVisible(!refreshing);
}

QColor AiUsageCard::cardColor() const
{
    if (m_state.reached)
        return theme::AppTheme::scheme().error;
    if (m_state.nearThreshold)
        return theme::AppTheme::tokens().warning;
    return aiColor();
}

QString AiUsageCard::percentText() const
{
    return fmtPercent(m_state.percent) + u"%"_s;
}

// Reads back what refreshState last wrote; it stays empty until usage has been set.
QString AiUsageCard::resetShort() const
{
    return m_reset->text();
}

QString AiUsageCard::resetTooltip() const
{
    return m_reset->toolTip();
}

bool AiUsageCard::showsDegradedCallout() const
{
    return !m_degraded->isHidden();
}

// Retries the shared quota lookup each time the card is shown, then repaints with whatever it
// found.
void AiUsageCard::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    findQuota();
    refreshState();
}

void AiUsageCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    fitUsed();
}

// Space for the figure is the card width minus padding, the ring and its gap. A figure that is too
// wide gets a proportionally smaller font: base 36, 200 available and 300 measured give 24, and
// the size never drops below 16. With no space yet, the current size is kept.
void AiUsageCard::fitUsed()
{
    const int available = width() - 2 * usageparts::kCardPad - kRingSize - kRingGap;
    if (available <= 0)
        return;
    const double base = theme::textStyleMetrics(theme::TextStyle::displaySmall).size;
    const QFontMetricsF fm(theme::font(theme::TextStyle::displaySmall, base, 700));
    const double wide = fm.horizontalAdvance(m_usedValue->text());
    const double size = wide > available ? std::max(kMinUsedSize, base * available / wide) : base;
    m_usedValue->setTextStyle(theme::TextStyle::displaySmall, size, 700);
}

// Once a controller is found it is kept, so the changed signal is connected only once.
void AiUsageCard::findQuota()
{
    if (m_quota)
        return;
    m_quota = SharedQuotaScope::maybeOf(this);
    if (m_quota)
        connect(m_quota, &core::SharedQuotaController::changed, this, &AiUsageCard::refreshState);
}

// cardColor reads m_state, so the colour is taken only after m_state is reassigned.
void AiUsageCard::refreshState()
{
    if (!m_usage)
        return;
    findQuota();
    const AiUsage &u = *m_usage;
    std::optional<core::SharedQuota> shared;
    if (m_quota)
        shared = m_quota->combine(u.usedNeuronsEst, u.limit);
    m_state = AiUsageState::of(u, m_alert, shared);
    const QColor color = cardColor();

    m_degraded->setVisible(u.degraded);
    m_ring->setPercent(held(m_state.percent));
    m_ring->setColor(color);
    m_ringValue->setText(percentText());
    m_ringValue->setColor([this] { return cardColor(); });
    m_usedLabel->setText(m_state.shared ? u"此 Cloudflare 帳號今天共用"_s : u"今日估算已用"_s);
    m_usedValue->setText(fmtNeurons(m_state.used));
    fitUsed();
    m_usedValue->setColor(m_state.reached ? theme::colorOf(theme::Role::error) : theme::colorOf(theme::Role::onSurface));
    m_limitText->setText(u"上限 "_s + kit::fmtInt(u.limit) + u" Neurons"_s);
    m_bar->set(m_state.percent, m_alert, color);

    // The note is rebuilt only when its summary and tooltip text change. The old note is deleted
    // first, and an empty key (no shared quota) just removes it.
    const QString key = shared ? shared->summary() + SharedQuotaNote::tooltipOf(*shared) : QString();
    if (key != m_noteKey) {
        m_noteKey = key;
        delete m_note;
        m_note = nullptr;
        if (shared) {
            m_note = new SharedQuotaNote(*shared);
            m_noteSlot->addWidget(m_note);
        }
    }

    m_remaining->setText(fmtNeurons(m_state.remaining) + u" Neurons"_s);
    // Shows the alert percent and the neuron count it matches, e.g. limit 10000 and alert 80 show
    // 80% with 8,000.
    m_alertText->setText(QString::number(m_alert) + u"%（"_s + kit::fmtInt(u.limit * double(m_alert) / 100.0)
                         + u"）"_s);
    // Uses the injected clock when there is one, so the reset texts can be computed against a
    // fixed time.
    const core::Clock &clock = m_clock ? *m_clock : *core::Clock::system();
    m_reset->setText(resetShortText(u.resetAt, clock));
    m_reset->setToolTip(resetText(u.resetAt, clock) + u"・每天台灣時間 08:00 重置"_s);
}

// ---- external usage card

std::optional<QString> AiExternalUsageCard::modelLabel(const AiExternalUsage &usage)
{
    // Returns nullopt without a provider. With a model it uses the display name of
    // "provider:model". Otherwise it maps the provider name, and any provider other than openai or
    // gemini shows as Cloudflare.
    if (!usage.provider)
        return std::nullopt;
    if (usage.model)
        return models::AiProvider::displayModel(*usage.provider + u':' + *usage.model);
    if (*usage.provider == "openai"_L1)
        return u"OpenAI"_s;
    if (*usage.provider == "gemini"_L1)
        return u"Gemini"_s;
    return u"Cloudflare"_s;
}

AiExternalUsageCard::AiExternalUsageCard(QWidget *parent) : QWidget(parent)
{
    auto *content = new QWidget;
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::lg);
    m_reachedPill = new kit::StatusPill(u"已達上限"_s, kit::StatusTone::danger, std::nullopt, true);
    auto *header = new kit::SectionHeader(u"今日外部模型用量"_s, u" "_s, kit::Icon::share, m_reachedPill, u"ai"_s, content);
    // The header's second line follows the model in use.
    const auto texts = header->findChildren<kit::Text *>();
    m_subtitle = texts.size() > 1 ? texts.at(1) : texts.first();
    col->addWidget(header);
    m_callout = new kit::Callout(
        u"今日外部模型已超過 token 上限，會依設定改用其他模型或轉真人客服。台灣時間 00:00 自動恢復。"_s,
        kit::StatusTone::danger, kit::Icon::warning, {}, nullptr, content);
    col->addWidget(m_callout);

    // Each tile stacks a label, a figure, an optional middle widget and a wrapped line, and hands
    // the figure and line back through the reference parameters. Tiles are appended to m_tiles in
    // call order, which sets their grid positions in relayout.
    const auto tile = [this, content](const QString &label, kit::Text *&value, QWidget *middle, kit::Text *&line) {
        auto *t = new QWidget(content);
        auto *v = new QVBoxLayout(t);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(theme::space::xs);
        v->addWidget(mutedSmall(label, t));
        value = figure(t);
        v->addWidget(value);
        if (middle) {
            middle->setParent(t);
            v->addWidget(middle);
        }
        line = mutedSmall({}, t);
        line->setWordWrap(true);
        v->addWidget(line);
        v->addStretch(1);
        m_tiles.append(t);
    };
    tile(u"今日 tokens"_s, m_tokens, nullptr, m_tokensLine);
    m_limitMeter = new kit::MeterBar(0, kTileMeterHeight, kMeterWarnAt, aiColor());
    tile(u"每日上限"_s, m_limitValue, m_limitMeter, m_limitLine);
    tile(u"估算費用"_s, m_cost, nullptr, m_costLine);
    tile(u"回覆次數"_s, m_calls, nullptr, m_callsLine);
    m_grid = new QGridLayout;
    m_grid->setHorizontalSpacing(kTileGap);
    m_grid->setVerticalSpacing(kTileRowGap);
    col->addLayout(m_grid);
    wrapInCard(this, content);
    // Fills every tile from a default-constructed usage, so the card shows values before real data
    // arrives.
    setUsage({});
    connect(theme::AppTheme::instance(), &theme::AppTheme::changed, this, [this] { setUsage(m_usage); });
}

// Without a limit (limitTokens below 1), percent alone never counts as reached; only degraded
// does.
bool AiExternalUsageCard::limitReached() const
{
    return m_usage.degraded || (m_usage.limitTokens >= 1 && m_usage.percent >= 100);
}

QColor AiExternalUsageCard::cardColor() const
{
    if (limitReached())
        return theme::AppTheme::scheme().error;
    if (held(m_usage.percent) >= kNearExternal)
        return theme::AppTheme::tokens().warning;
    return aiColor();
}

void AiExternalUsageCard::setUsage(const AiExternalUsage &usage)
{
    m_usage = usage;
    const bool reached = limitReached();
    const QColor color = cardColor();
    const auto label = modelLabel(usage);
    m_subtitle->setText(label ? *label + u"・台灣時間 00:00 重置"_s
                              : u"目前使用 Cloudflare 模型；以下是今天稍早使用外部模型的用量"_s);
    m_reachedPill->setVisible(reached);
    m_callout->setVisible(reached);

    m_tokens->setText(kit::fmtInt(double(usage.inTokens + usage.outTokens)));
    m_tokensLine->setText(u"輸入 "_s + kit::fmtInt(double(usage.inTokens)) + u" · 輸出 "_s
                          + kit::fmtInt(double(usage.outTokens)));
    // A limitTokens below 1 means no limit, so the meter is hidden and a warning-coloured hint is
    // shown instead.
    const bool limited = usage.limitTokens >= 1;
    if (!limited) {
        m_limitValue->setText(u"不限制"_s);
        m_limitValue->setColor(theme::colorOf(theme::Role::onSurface));
        m_limitMeter->hide();
        m_limitLine->setText(u"建議在供應商後台設定花費上限"_s);
        m_limitLine->setColor([] { return theme::AppTheme::tokens().warning; });
    } else {
        m_limitValue->setText(fmtPercent(held(usage.percent)) + u"%"_s);
        // Captures the colour computed in this call; the theme handler reruns setUsage so it stays
        // current.
        m_limitValue->setColor([color] { return color; });
        m_limitMeter->setPercent(held(usage.percent));
        m_limitMeter->setColor(color);
        m_limitMeter->show();
        m_limitLine->setText(u"上限 "_s + kit::fmtInt(double(usage.limitTokens)) + u" tokens"_s);
        m_limitLine->setColor(theme::colorOf(theme::Role::onSurfaceVariant));
    }
    m_cost->setText(usage.costUsd ? fmtUsd(*usage.costUsd) : u"—"_s);
    m_costLine->setText(usage.costUsd ? u"估算值，實際以供應商後台為準"_s : u"在下方填入單價後估算"_s);
    m_calls->setText(kit::fmtInt(double(usage.calls)) + u" 次"_s);
    const QString errors = kit::fmtInt(double(usage.errors));
    // The error count is highlighted only when it is above zero. The accessible name below carries
    // the same text without markup.
    const QString errorsHtml = usage.errors > 0 ? u"<span style=\"color:%1;font-weight:600\">%2</span>"_s.arg(
                                                      theme::AppTheme::tokens().warning.name(), errors)
                                                : errors;
    kit::setRichText(m_callsLine, u"失敗 "_s + errorsHtml + u" · 改用備援 "_s + kit::fmtInt(double(usage.fallbacks)));
    m_callsLine->setAccessibleName(u"失敗 "_s + errors + u" · 改用備援 "_s + kit::fmtInt(double(usage.fallbacks)));
}

void AiExternalUsageCard::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    relayout();
}

// Uses four columns when the inner width is at least 720, otherwise two, and does nothing when the
// count is unchanged. Tiles go row-major, so with two columns tile 2 lands at row 1, column 0. All
// four column stretches are reset so that unused columns collapse after a switch from four to two.
void AiExternalUsageCard::relayout()
{
    const int inner = width() - 2 * usageparts::kCardPad;
    const int columns = inner >= kWideTiles ? 4 : 2;
    if (columns == m_columns)
        return;
    m_columns = columns;
    for (QWidget *t : std::as_const(m_tiles))
        m_grid->removeWidget(t);
    for (int i = 0; i < m_tiles.size(); ++i)
        m_grid->addWidget(m_tiles.at(i), i / columns, i % columns);
    for (int c = 0; c < 4; ++c)
        m_grid->setColumnStretch(c, c < columns ? 1 : 0);
}

} // namespace widgets
