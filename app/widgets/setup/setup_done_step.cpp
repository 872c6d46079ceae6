/*
 * Builds the final setup step shown after a deploy or an upgrade. It has a centred badge and
 * title, a framed summary of the workspace's account, addresses and version, a LINE connection
 * notice, and the closing buttons. The constructor calls the four add* builders in a fixed order.
 * addLineState must run before addButtons, because it sets m_lineNotConnected, and that flag picks
 * the back button's variant and decides whether the LINE button exists. Values come from the
 * workspace controller in the step context, and absent or empty ones show as a dash. Copy, close
 * and connect actions leave the widget only as signals.
 */
#include "widgets/setup/setup_done_step.h"

#include "core/workspace_controller.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/elided_text.h"
#include "widgets/common/text.h"
#include "widgets/setup/setup_parts.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using kit::Icon;
using kit::StatusTone;
using theme::AppTheme;
using theme::Role;
using theme::TextStyle;

namespace widgets::setup {

namespace {

constexpr double kHairline = 0.5;  // a 1-pixel border on the pixel grid
constexpr int kSummaryRadius = 12;

constexpr int kLabelWidth = 132;  // the labels of the summary rows

// Shown for absent or empty values. summaryRow also compares a row's value against it to decide
// whether to offer a copy button.
const QString kMissing = u"—"_s;

// The framed summary of the completion step.
class SummaryFrame : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto &tokens = AppTheme::tokens();
        QColor fill = tokens.fillMuted;
        // Halves the muted fill's own alpha, so the frame is lighter than a plain muted surface.
        fill.setAlphaF(fill.alphaF() * 0.5);
        p.setBrush(fill);
        p.setPen(QPen(tokens.border, 1));
        // The rectangle is inset by kHairline on every side. The 1-wide pen is centred on the
        // path, so this keeps its whole stroke inside the widget rect.
        p.drawRoundedRect(QRectF(rect()).adjusted(kHairline, kHairline, -kHairline, -kHairline), kSummaryRadius, kSummaryRadius);
    }
};

QString valueOr(const std::optional<QString> &value)
{
    // Both nullopt and an empty string fall back to kMissing.
    return value && !value->isEmpty() ? *value : kMissing;
}

} // namespace

DoneStep::DoneStep(const StepContext &context, bool cloudCheckDone, QWidget *parent)
    : QWidget(parent), m_ctx(context), m_cloudCheckDone(cloudCheckDone)
{
    setObjectName(u"doneStep"_s);
    auto *v = new QVBoxLayout(this);
    v->setContentsMargins(0, theme::space::xsSm, 0, 0);
    v->setSpacing(theme::space::mdLg);
    addTitle(v);
    addSummary(v);
    addLineState(v);
    addButtons(v);
}

void DoneStep::addTitle(QVBoxLayout *v)
{
    // The upgrade flag picks both the title and the subtitle wording.
    const bool upgrade = m_ctx.upgrade;
    v->addWidget(new DoneBadge(64, this), 0, Qt::AlignHCenter);
    auto *title = new kit::Text(upgrade ? u"雲端客服已更新"_s : u"雲端客服已部署完成"_s, TextStyle::headlineSmall,
                                Role::onSurface, this);
    title->setObjectName(u"doneTitle"_s);
    title->setAlignment(Qt::AlignHCenter);
    v->addWidget(title);
    auto *subtitle = mutedText(upgrade ? u"已更新到最新版本，資料與 LINE 設定都保留。"_s
                                       : u"LINE 客服已經在你的 Cloudflare 帳號上 24 小時運作。"_s,
                               this);
    subtitle->setAlignment(Qt::AlignHCenter);
    v->addWidget(subtitle);
    v->addSpacing(theme::space::xs);
}

void DoneStep::addSummary(QVBoxLayout *v)
{
    // When the workspace is absent, every row reads nullopt and shows the dash.
    const auto &ws = m_ctx.ws->workspace();
    struct Row {
        QString label;
        QString value;
        bool copyable;
    };
    const QList<Row> rows{
        {u"Cloudflare 帳號"_s, valueOr(ws ? ws->cfAccountName : std::nullopt), false},
        {u"服務網址"_s, valueOr(ws ? ws->workerUrl : std::nullopt), true},
        {u"LINE Webhook URL"_s, valueOr(ws ? ws->webhookUrl : std::nullopt), true},
        {u"Worker 版本"_s, valueOr(ws ? ws->workerVersion : std::nullopt), false},
    };
    auto *summary = new SummaryFrame(this);
    summary->setObjectName(u"doneSummary"_s);
    auto *sv = new QVBoxLayout(summary);
    sv->setContentsMargins(theme::space::lgXl, theme::space::xsSm, theme::space::smMd, theme::space::xsSm);
    sv->setSpacing(0);
    // A rule goes before every row except the first, so four rows get three separators.
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row &r = rows.at(i);
        if (i > 0)
            sv->addWidget(new kit::Rule(0, summary));
        sv->addWidget(summaryRow(r.label, r.value, r.copyable, summary));
    }
    v->addWidget(summary);
}

// A label, the selectable value and, for addresses, a copy button.
QWidget *DoneStep::summaryRow(const QString &label, const QString &value, bool copyable, QWidget *parent)
{
    auto *line = new QWidget(parent);
    line->setObjectName(u"summaryRow"_s);
    line->setProperty("label", label);
    // Tall enough for the copy button plus spacing, so rows with and without a button have the
    // same height.
    line->setMinimumHeight(kit::IconButton::kSize + theme::space::sm);
    auto *lh = new QHBoxLayout(line);
    lh->setContentsMargins(0, theme::space::xs, 0, theme::space::xs);
    lh->setSpacing(theme::space::md);
    auto *labelText = mutedText(label, line);
    labelText->setWordWrap(false);
    labelText->setFixedWidth(kLabelWidth);
    lh->addWidget(labelText);
    auto *valueText = new kit::Text(value, TextStyle::bodyMedium, Role::onSurface, line);
    valueText->setObjectName(u"summaryValue"_s);
    valueText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // With an Ignored horizontal policy, a long URL can shrink below its text width instead of
    // widening the frame. The tooltip still shows the full value.
    valueText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    valueText->setToolTip(value);
    lh->addWidget(valueText, 1);
    // A copyable row that shows the dash gets no button, since there is no value to copy.
    if (copyable && value != kMissing) {
        auto *copy = new kit::IconButton(Icon::copy, u"複製"_s, line, theme::size::iconMedium);
        copy->setObjectName(u"copyButton"_s);
        // The lambda captures label and value by value, so the signal carries the strings this row
        // was built with.
        connect(copy, &QAbstractButton::clicked, this, [this, label, value] { Q_EMIT copyRequested(label, value); });
        lh->addWidget(copy);
    } else {
        // Reserves the button's width, so values in rows without a button end at the same x as
        // those with one.
        lh->addSpacing(kit::IconButton::kSize);
    }
    return line;
}

// Connected whenever the status says so; not connected only once the check
// has answered; else checking, or unknown after the check.
void DoneStep::addLineState(QVBoxLayout *v)
{
    const auto &cloud = m_ctx.ws->cloud();
    const bool connected = cloud && cloud->ok && cloud->lineConfigured;
    // Set here and read by addButtons. It needs the check to have finished. For example, a status
    // with ok true and lineConfigured false falls to the checking branch while m_cloudCheckDone is
    // false. Once the check is done, the same status shows the next-step callout. A missing
    // status, or one with ok false, shows checking before the check is done and unknown after.
    m_lineNotConnected = m_cloudCheckDone && cloud && cloud->ok && !cloud->lineConfigured;
    if (connected) {
        auto *ok = new kit::Callout(u"LINE 官方帳號已連接，不需要重新設定。"_s, StatusTone::success, Icon::checkCircle,
                                    QString(), nullptr, this);
        ok->setObjectName(u"lineConnected"_s);
        v->addWidget(ok);
    } else if (m_lineNotConnected) {
        auto *next = new kit::Callout(
            u"貼上 Channel 憑證後，系統會自動把 Webhook URL 設定到 LINE。如果原本已經用其他系統的 Webhook，請先在 LINE Developers 複製原本的網址，連接後到「設定 → Webhook 轉送」加回去，原本的系統就能繼續運作（不建議同時有兩套以上的 AI 客服回覆顧客）。"_s,
            StatusTone::brand, Icon::link, u"下一步：連接 LINE 官方帳號"_s, nullptr, this);
        next->setObjectName(u"lineNext"_s);
        v->addWidget(next);
    } else if (!m_cloudCheckDone) {
        auto *checking = new QWidget(this);
        checking->setObjectName(u"lineChecking"_s);
        auto *ch = new QHBoxLayout(checking);
        ch->setContentsMargins(0, 0, 0, 0);
        ch->setSpacing(theme::space::smMd);
        ch->addWidget(new LiveSpinner(16, checking));
        ch->addWidget(mutedText(u"正在確認 LINE 連接狀態…"_s, checking), 1);
        v->addWidget(checking);
    } else {
        auto *unknown = mutedText(u"暫時無法確認 LINE 連接狀態，可以稍後在工作台查看。"_s, this);
        unknown->setObjectName(u"lineUnknown"_s);
        v->addWidget(unknown);
    }
}

void DoneStep::addButtons(QVBoxLayout *v)
{
    QList<QWidget *> buttons;
    auto *back = new kit::Button(u"回到工作台"_s,
                                 m_lineNotConnected ? kit::Button::Variant::outlined : kit::Button::Variant::filled);
    back->setObjectName(u"doneBack"_s);
    connect(back, &QAbstractButton::clicked, this, &DoneStep::closeRequested);
    buttons << back;
    if (m_lineNotConnected) {
        auto *line = new kit::Button(u"連接 LINE 官方帳號"_s, kit::Button::Variant::filled, Icon::link);
        line->setObjectName(u"doneLine"_s);
        // Shown but disabled when the context does not allow acting.
        line->setEnabled(m_ctx.canAct);
        connect(line, &QAbstractButton::clicked, this, &DoneStep::lineConnectRequested);
        buttons << line;
    }
    v->addWidget(buttonRow(buttons, this));
}

} // namespace widgets::setup
