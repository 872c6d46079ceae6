/*
 * Shows how much of a shared AI allowance other official accounts use. SharedQuotaNote paints a
 * muted rounded box with an icon, a bold summary whose tooltip lists each account, the allowance
 * sentence and, for a partial quota, a warning line. SharedQuotaScope stores a controller on a
 * host widget as a dynamic property and finds it by walking up the parents. SharedQuotaSlot looks
 * up that scope, asks its controller to combine the workspace's own AI usage and limit, and
 * rebuilds the note only when the shown text changes. The slot hides itself while there is no
 * quota.
 */
#include "features/shared/shared_quota_note.h"

#include "core/workspace_controller.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/status_tone.h"
#include "widgets/common/text.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace widgets {

namespace {
// install and maybeOf must use this same property name.
constexpr const char *kScopeProperty = "ravosk.sharedQuota";
}

SharedQuotaNote::SharedQuotaNote(const core::SharedQuota &quota, QWidget *parent) : QWidget(parent)
{
    setObjectName(u"sharedQuotaNote"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(theme::insets(theme::space::md, theme::space::smMd));
    row->setSpacing(theme::space::smMd);
    auto *icon = new kit::IconView(kit::Icon::share, theme::size::iconMedium,
                                   [] { return theme::AppTheme::tokens().groupColor(u"ai"_s).color; }, this);
    row->addWidget(icon, 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(theme::space::xs);
    m_summary = new kit::Text(quota.summary(), theme::TextStyle::bodySmall, theme::Role::onSurface, this);
    m_summary->setObjectName(u"sharedQuotaSummary"_s);
    m_summary->setTextStyle(theme::TextStyle::bodySmall, 0, 600);
    m_summary->setWordWrap(true);
    m_summary->setToolTip(kit::plainToolTip(tooltipOf(quota)));
    texts->addWidget(m_summary);
    auto *sentence = new kit::Text(quota.allowanceNote(), theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, this);
    sentence->setWordWrap(true);
    texts->addWidget(sentence);
    if (quota.partial()) {
        m_partial = new QWidget(this);
        m_partial->setObjectName(u"sharedQuotaPartial"_s);
        auto *line = new QHBoxLayout(m_partial);
        line->setContentsMargins(0, theme::space::xxs, 0, 0);
        line->setSpacing(theme::space::xsSm);
        const auto warn = [] { return kit::toneSolid(kit::StatusTone::warning); };
        line->addWidget(new kit::IconView(kit::Icon::info, theme::size::iconTiny, warn, m_partial));
        line->addWidget(new kit::Text(u"部分官方帳號的用量無法取得"_s, theme::TextStyle::bodySmall, warn, m_partial), 1);
        texts->addWidget(m_partial);
    }
    row->addLayout(texts, 1);
    theme::whenThemeChanges(this, [this] { update(); });
}

// Each account gives its shop name and formatted usage, or the unavailable marker when its usage
// is missing, and the parts are joined after one prefix; no parts leaves only the prefix.
QString SharedQuotaNote::tooltipOf(const core::SharedQuota &quota)
{
    QStringList parts;
    for (const core::SharedQuotaPart &p : quota.parts)
        parts.append(p.used ? QString(p.shopName + u' ' + core::SharedQuota::_fmt(*p.used)) : QString(p.shopName + u"（無法取得）"_s));
    return u"其他官方帳號："_s + parts.join(u"、"_s);
}

void SharedQuotaNote::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto &t = theme::AppTheme::tokens();
    p.setPen(QPen(t.border, 1));
    p.setBrush(t.fillMuted);
    // The half-pixel inset keeps the 1 px border on whole pixels inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::control, theme::radius::control);
}

void SharedQuotaScope::install(QWidget *host, core::SharedQuotaController *controller)
{
    // The controller is stored as a plain QObject pointer, and maybeOf casts it back.
    host->setProperty(kScopeProperty, QVariant::fromValue<QObject *>(controller));
}

core::SharedQuotaController *SharedQuotaScope::maybeOf(const QWidget *widget)
{
    // The search starts at the widget itself, so the nearest host wins. The first widget carrying
    // the property ends the search, even if the cast yields null.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(kScopeProperty);
        if (v.isValid())
            return qobject_cast<core::SharedQuotaController *>(v.value<QObject *>());
    }
    return nullptr;
}

SharedQuotaSlot::SharedQuotaSlot(core::WorkspaceController *controller, QWidget *parent)
    : QWidget(parent), m_ws(controller)
{
    setObjectName(u"sharedQuotaSlot"_s);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    // The slot stays hidden until refresh finds a quota to show.
    hide();
    if (controller)
        connect(controller, &core::WorkspaceController::changed, this, &SharedQuotaSlot::refresh);
    // Once placed in the page, where the scope can be found.
    QMetaObject::invokeMethod(this, &SharedQuotaSlot::refresh, Qt::QueuedConnection);
}

// Refreshing on show picks up a scope that was not reachable when the queued refresh ran.
void SharedQuotaSlot::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refresh();
}

void SharedQuotaSlot::refresh()
{
    // Once a scope is found it is kept and its changes are followed; until then, each refresh
    // looks again.
    if (!m_quota) {
        // The slot may be hidden itself; look the scope up from the parent.
        m_quota = SharedQuotaScope::maybeOf(parentWidget());
        if (m_quota)
            connect(m_quota, &core::SharedQuotaController::changed, this, &SharedQuotaSlot::refresh);
    }
    std::optional<core::SharedQuota> quota;
    // A quota exists only when the scope, the workspace, its cloud data and the AI entry are all
    // present.
    if (m_quota && m_ws && m_ws->cloud() && m_ws->cloud()->ai)
        quota = m_quota->combine(m_ws->cloud()->ai->used, m_ws->cloud()->ai->limit);
    // The key covers everything the note displays. An absent quota gives an empty key, so
    // refreshes that change nothing return early.
    const QString key = quota ? quota->summary() + SharedQuotaNote::tooltipOf(*quota) + QString::number(quota->partial())
                              : QString();
    if (key == m_shown)
        return;
    m_shown = key;
    // The old note is replaced rather than updated; deleting a null note is harmless.
    delete m_note;
    m_note = nullptr;
    if (quota) {
        m_note = new SharedQuotaNote(*quota, this);
        m_layout->addWidget(m_note);
    }
    setVisible(quota.has_value());
}

} // namespace widgets
