/*
 * Decides whether a wrapped page may show, and otherwise swaps in a replacement frame on a stacked
 * layout. The decision rests on the workspace controller's loaded flag, its workspace and its
 * role. refresh() runs on construction and on each controller change, and also on shell-scope
 * changes while the refused view shows; it picks a View with decide() and replaces the previous
 * frame. Setup and update views come from buildPanel(), which turns panelSpec()'s per-view text
 * into a glowing card: a top section from panelTop() and an optional footer from panelFooter(). A
 * RefusedRead event that arrives while the page would show records the current role, and later
 * page views become the no-permission state until that role changes.
 */
#include "features/shared/cloud_guard.h"

#include "core/auth_controller.h"
#include "core/refused_read.h"
#include "core/workspace_controller.h"
#include "theme/app_theme.h"
#include "theme/fixed_colors.h"
#include "theme/metrics.h"
#include "widgets/common/app_card.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/empty_state.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/glow.h"
#include "widgets/common/icon_chip.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/marks.h"
#include "widgets/common/page_frame.h"
#include "widgets/common/skeleton.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"

#include <QGridLayout>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using kit::Icon;
using kit::StatusTone;
using theme::TextStyle;

namespace widgets {

namespace {

constexpr int kTwoColumnsFrom = 520;  // the facts grid's width for two columns
// Upper bound on the card's width; buildPanel() centres the card between two equal stretches, so
// wider frames only add margin.
constexpr int kCardMaxWidth = 720;

// Everything one setup or update view shows. panelSpec() fills it by brace initialisation in
// member order, so reordering members breaks every return there. An unset tone makes the accent
// follow the current shell group.
struct PanelSpec {
    Icon icon;
    QString eyebrow;
    QString title;
    QString message;
    QStringList features;
    QStringList steps;
    // Installed and latest Worker versions, in that order; set only for the update views, where
    // they drive the version jump row.
    std::optional<std::pair<QString, QString>> versions;
    QString actionText;
    Icon actionIcon = Icon::rocket;
    // Passed to the wizard through openWizard(); true only for the owner's update view.
    bool upgrade = false;
    // Adds the owner-only callout to the footer; set only in the default (member setup) case.
    bool lockNote = false;
    std::optional<StatusTone> tone;
    // Becomes the page header's subtitle: buildPanel() stores it as a property on the panel and
    // refresh() reads it back.
    QString frameSubtitle;
};

// With a tone, returns that tone's solid colour. Otherwise it returns the colour of the enclosing
// shell scope's current group, or of the overview group when no scope encloses the widget. It is
// called from paint code and colour callbacks, not once at construction.
QColor accentOf(const QWidget *w, const std::optional<StatusTone> &tone)
{
    if (tone)
        return kit::toneSolid(*tone);
    kit::ShellScope *scope = kit::ShellScope::maybeOf(w);
    return theme::AppTheme::tokens().groupColor(scope ? scope->currentId() : u"overview"_s).color;
}

// The features in one column, or two from 520 wide.
class FeatureList : public QWidget
{
public:
    // Each feature becomes a row of a check icon and a wrapping text. Rows are kept in m_rows so
    // that arrange() can move them between grid cells. The closing arrange(1) is needed because
    // m_columns starts at 0, which matches no layout.
    FeatureList(const QStringList &features, std::optional<StatusTone> tone, QWidget *parent)
        : QWidget(parent)
    {
        m_grid = new QGridLayout(this);
        m_grid->setContentsMargins(0, 0, 0, 0);
        m_grid->setHorizontalSpacing(theme::space::xxl);
        m_grid->setVerticalSpacing(theme::space::md);
        for (const QString &f : features) {
            auto *row = new QWidget(this);
            auto *h = new QHBoxLayout(row);
            h->setContentsMargins(0, 0, 0, 0);
            h->setSpacing(theme::space::smMd);
            // AlignTop keeps the icon beside the first line when the text wraps to several.
            h->addWidget(new kit::IconView(Icon::checkCircle, theme::size::iconMedium, [this, tone] { return accentOf(this, tone); }, row),
                         0, Qt::AlignTop);
            auto *t = new kit::Text(f, TextStyle::bodyMedium, theme::Role::onSurface, row);
            t->setWordWrap(true);
            h->addWidget(t, 1);
            m_rows.append(row);
        }
        arrange(1);
    }
    void resizeEvent(QResizeEvent *e) override
    {
        QWidget::resizeEvent(e);
        // At kTwoColumnsFrom 520, a width of 519 gives one column and 520 gives two.
        arrange(width() >= kTwoColumnsFrom ? 2 : 1);
    }
    int columns() const { return m_columns; }

private:
    // Rows go in row-major order: with five features and two columns they land at (0,0), (0,1),
    // (1,0), (1,1), (2,0). Both columns' stretch is reset each time, so a stretch left from two
    // columns does not linger after returning to one.
    void arrange(int columns)
    {
        // Resize events arrive constantly; this skips relayout unless the column count actually
        // changes.
        if (columns == m_columns)
            return;
        m_columns = columns;
        // Each row is taken out before re-adding, so no widget ends up in two cells.
        for (QWidget *row : m_rows)
            m_grid->removeWidget(row);
        for (qsizetype i = 0; i < m_rows.size(); ++i)
            m_grid->addWidget(m_rows[i], int(i / columns), int(i % columns));
        for (int c = 0; c < 2; ++c)
            m_grid->setColumnStretch(c, c < columns ? 1 : 0);
    }
    QGridLayout *m_grid;
    QList<QWidget *> m_rows;
    // 0 means not yet arranged, which forces the first arrange() through.
    int m_columns = 0;
};

// The card body with the soft accent glow in its top right corner.
class PanelBody : public QWidget
{
public:
    PanelBody(std::optional<StatusTone> tone, QWidget *parent = nullptr) : QWidget(parent), m_tone(tone) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The glow stays inside the card's rounded corner.
        kit::AppCard::clipToCard(&p, this);
        // The glow image is 440 px square and is drawn with its top-left at (width-260, -180), so
        // its centre sits 40 px in from the right edge and 40 px down from the top. Most of it
        // falls outside and is clipped.
        const double r = 220;
        // The glow is a little stronger in the dark theme (0.16 against 0.1), and it is rebuilt on
        // every paint with the current accent.
        const QImage glow = kit::radialGlow(QSize(int(2 * r), int(2 * r)), QPointF(r, r), r, accentOf(this, m_tone),
                                            theme::AppTheme::dark() ? 0.16 : 0.1);
        p.drawImage(QPointF(width() - r - 40, -r + 40), glow);
    }

private:
    std::optional<StatusTone> m_tone;
};

// A version chip: small label, two spaces, the version.
QWidget *versionChip(const QString &label, const QString &version, bool latest, std::optional<StatusTone> tone,
                     QWidget *parent)
{
    class Chip : public QWidget
    {
    public:
        Chip(QString label, QString version, bool latest, std::optional<StatusTone> tone, QWidget *parent)
            : QWidget(parent), m_label(std::move(label)), m_version(std::move(version)), m_latest(latest), m_tone(tone)
        {
            // The fixed size comes from the chip's own text, so the chip never stretches in the
            // jump row.
            setFixedSize(sizeHint());
        }
        QSize sizeHint() const override
        {
            const QFontMetrics a(theme::font(TextStyle::labelSmall));
            const QFontMetrics b(theme::font(TextStyle::bodyMedium, 0, 600));
            // Width is the label plus two spaces in the small label font, then the version in
            // weight 600, plus 24 for 12 px of padding on each side. Height is fixed at 30.
            return {a.horizontalAdvance(m_label + u"  "_s) + b.horizontalAdvance(m_version) + 24, 30};
        }
        void paintEvent(QPaintEvent *) override
        {
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            const auto &t = theme::AppTheme::tokens();
            const QColor accent = accentOf(this, m_tone);
            // The latest chip is tinted with the accent and the other is muted, which shows the
            // direction of the jump.
            if (m_latest) {
                p.setBrush(theme::withAlpha(accent, t.dark ? 0.18 : 0.1));
                p.setPen(QPen(theme::withAlpha(accent, 0.3), 1));
            } else {
                p.setBrush(t.fillMuted);
                p.setPen(QPen(t.border, 1));
            }
            // The half-pixel inset centres the 1 px border on whole pixels so it isn't blurred.
            p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::tag, theme::radius::tag);
            p.setFont(theme::font(TextStyle::labelSmall));
            p.setPen(t.textFaint);
            const QString lead = m_label + u"  "_s;
            const int lw = p.fontMetrics().horizontalAdvance(lead);
            // The label starts at x 12 and is measured in its own font; the version begins right
            // after it at 12 + lw.
            p.drawText(QRect(12, 0, lw, height()), Qt::AlignVCenter, lead);
            p.setFont(theme::font(TextStyle::bodyMedium, 0, 600));
            p.setPen(m_latest ? accent : theme::AppTheme::scheme().onSurface);
            p.drawText(QRect(12 + lw, 0, width() - lw - 12, height()), Qt::AlignVCenter, m_version);
        }

    private:
        QString m_label, m_version;
        bool m_latest;
        std::optional<StatusTone> m_tone;
    };
    return new Chip(label, version, latest, tone, parent);
}

// What the panel says for a view.
PanelSpec panelSpec(CloudGuard::View view, Icon icon, const QString &title, const QStringList &features,
                    const std::optional<models::Workspace> &ws)
{
    using View = CloudGuard::View;
    // Shows a dash when there is no workspace or its worker version is missing or empty; latest is
    // empty without a workspace.
    const QString installed = ws && ws->workerVersion && !ws->workerVersion->isEmpty() ? *ws->workerVersion : u"—"_s;
    const QString latest = ws ? ws->latestWorkerVersion : QString();
    // refresh() calls this only for the four setup and update views, and memberSetup reaches the
    // default case.
    switch (view) {
    case View::ownerSetup:
        // Owner setup: three steps and an action whose label depends on whether a workspace
        // already exists. It has no tone, so the accent follows the shell group.
        return {icon, u"尚未啟用"_s, title,
                u"先完成雲端客服設定（建立店家 → 連接 Cloudflare → 一鍵部署，大約 3 分鐘），就能使用這裡的功能。"_s,
                features, {u"建立店家"_s, u"連接 Cloudflare"_s, u"一鍵部署"_s}, std::nullopt,
                ws ? u"繼續設定"_s : u"開始設定"_s, Icon::rocket, false, false, std::nullopt,
                u"完成雲端客服設定後就能使用"_s};
    case View::ownerUpdate:
        // Owner update: a fixed list of what the update keeps replaces the page's features, and
        // upgrade is true so the wizard updates rather than sets up.
        return {Icon::systemUpdate, u"需要更新"_s, u"請先更新雲端客服"_s,
                u"「"_s + title + u"」需要雲端客服 "_s + latest + u"（目前 "_s + installed + u"）。"_s,
                {u"只會換新客服程式"_s, u"資料庫、Queue 與 LINE 設定都會保留"_s, u"大約 1 分鐘完成"_s}, {},
                std::make_pair(installed, latest), u"更新到 "_s + latest, Icon::systemUpdate, true, false,
                StatusTone::warning, u"更新雲端客服後就能使用"_s};
    case View::memberUpdate:
        // Member update has no steps, action or note, so buildPanel() adds no footer at all.
        return {Icon::systemUpdate, u"需要更新"_s, u"雲端客服需要更新"_s,
                u"「"_s + title + u"」需要雲端客服 "_s + latest + u"（目前 "_s + installed
                    + u"）。請通知店主在 App 的「設定 › 雲端客服」更新，大約 1 分鐘。"_s,
                {}, {}, std::make_pair(installed, latest), {}, Icon::systemUpdate, false, false,
                StatusTone::warning, u"雲端客服需要更新後才能使用"_s};
    default:
        // Member setup shows the page's features and only the owner-only note in its footer.
        return {icon, u"尚未啟用"_s, title,
                u"這個店家的雲端客服還沒有完成設定。請通知店主在 App 完成部署後，就能使用這裡的功能。"_s,
                features, {}, std::nullopt, {}, Icon::rocket, false, true, std::nullopt,
                u"這個店家的雲端客服還沒有完成設定"_s};
    }
}

// The chip, the words, the version jump and the feature list.
QVBoxLayout *panelTop(const PanelSpec &spec, QWidget *body)
{
    const auto tone = spec.tone;
    auto *top = new QVBoxLayout;
    top->setContentsMargins(theme::space::xxlXxxl, theme::space::xxlXxxl, theme::space::xxlXxxl, theme::space::xxl);
    top->setSpacing(theme::space::md);
    std::optional<QColor> accentColor;
    // Left unset without a tone, in which case IconChip gets no colour override.
    if (tone)
        accentColor = kit::toneSolid(*tone);
    auto *chip = new kit::IconChip(spec.icon, 60, {}, accentColor, true, body);
    top->addWidget(chip, 0, Qt::AlignLeft);
    top->addSpacing(theme::space::xs);
    // Without a tone the pill falls back to neutral.
    auto *eyebrow = new kit::StatusPill(spec.eyebrow, tone.value_or(StatusTone::neutral), std::nullopt, true);
    eyebrow->setObjectName(u"cloudGuardEyebrow"_s);
    top->addWidget(eyebrow, 0, Qt::AlignLeft);
    auto *title = new kit::Text(spec.title, TextStyle::headlineSmall, theme::Role::onSurface, body);
    // Re-applied with the compact headline size, which overrides the style's default size.
    title->setTextStyle(TextStyle::headlineSmall, theme::fontSize::headlineCompact);
    title->setObjectName(u"cloudGuardTitle"_s);
    title->setWordWrap(true);
    top->addWidget(title);
    auto *message = new kit::Text(spec.message, TextStyle::bodyMedium, theme::Role::onSurfaceVariant, body);
    message->setObjectName(u"cloudGuardMessage"_s);
    message->setWordWrap(true);
    top->addWidget(message);
    // Only the update views carry versions, so only they show the current → latest row.
    if (spec.versions) {
        auto *jump = new QHBoxLayout;
        jump->setSpacing(theme::space::smMd);
        jump->addWidget(versionChip(u"目前"_s, spec.versions->first, false, tone, body));
        jump->addWidget(new kit::IconView(Icon::arrowForward, theme::size::iconMedium, theme::colorOf(theme::Role::textFaint), body));
        jump->addWidget(versionChip(u"最新"_s, spec.versions->second, true, tone, body));
        jump->addStretch(1);
        top->addSpacing(theme::space::xs);
        top->addLayout(jump);
    }
    // Skipped when there are no features, as in the member update view.
    if (!spec.features.isEmpty()) {
        top->addSpacing(theme::space::sm);
        auto *features = new FeatureList(spec.features, tone, body);
        features->setObjectName(u"cloudGuardFeatures"_s);
        top->addWidget(features);
    }
    return top;
}

// The card's lower band, under a line, for the steps and the action.
class PanelFooter : public QWidget
{
public:
    using QWidget::QWidget;
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Rounded at the bottom like the card, inside its border.
        kit::AppCard::clipToCard(&p, this);
        const auto &t = theme::AppTheme::tokens();
        // The dark theme uses the scheme surface and the light theme a fixed subtle colour. The 1
        // px top band is the dividing line.
        p.fillRect(rect(), t.dark ? theme::AppTheme::scheme().surface : theme::argb(theme::fixed::subtleSurfaceLight));
        p.fillRect(QRect(0, 0, width(), 1), t.border);
    }
};

// The numbered steps in a row that wraps.
QWidget *stepTrail(const QStringList &steps, std::optional<StatusTone> tone, QWidget *parent)
{
    auto *trail = new QWidget(parent);
    trail->setObjectName(u"cloudGuardSteps"_s);
    // A flow layout, so that a long trail wraps onto further lines in a narrow card.
    auto *tl = new kit::FlowLayout(trail, 8, 6);
    for (qsizetype i = 0; i < steps.size(); ++i) {
        auto *step = new QWidget(trail);
        auto *sl = new QHBoxLayout(step);
        sl->setContentsMargins(0, 0, 0, 0);
        sl->setSpacing(theme::space::sm);
        // Dots are numbered from 1; the accent is resolved through the step widget so it follows
        // the shell scope.
        sl->addWidget(new kit::StepDot(int(i + 1), [step, tone] { return accentOf(step, tone); }, 22, step));
        sl->addWidget(new kit::Text(steps[i], TextStyle::bodyMedium, theme::Role::onSurface, step));
        // Reaches back to the text added at index 1 to set weight 500.
        static_cast<kit::Text *>(sl->itemAt(1)->widget())->setTextStyle(TextStyle::bodyMedium, 0, 500);
        tl->addWidget(step);
        // A chevron goes between steps and not after the last, so three steps give dot, chevron,
        // dot, chevron, dot.
        if (i + 1 < steps.size())
            tl->addWidget(new kit::IconView(Icon::chevronRight, theme::size::iconSmall, theme::colorOf(theme::Role::textFaint), trail));
    }
    return trail;
}

// The steps, the action and the owner-only note, in the card's lower band.
QWidget *panelFooter(const PanelSpec &spec, QWidget *body, const std::function<void()> &onAction)
{
    auto *footer = new PanelFooter(body);
    footer->setObjectName(u"cloudGuardFooter"_s);
    auto *fc = new QVBoxLayout(footer);
    fc->setContentsMargins(theme::space::xxlXxxl, theme::space::lg, theme::space::xxl, theme::space::lg);
    fc->setSpacing(theme::space::md);
    // The row is built only when there is something to put in it, so the member setup footer holds
    // just the note.
    if (!spec.steps.isEmpty() || !spec.actionText.isEmpty()) {
        auto *rowBox = new QWidget(footer);
        auto *row = new kit::FlowLayout(rowBox, theme::space::lg, theme::space::smMd);
        if (!spec.steps.isEmpty())
            row->addWidget(stepTrail(spec.steps, spec.tone, rowBox));
        if (!spec.actionText.isEmpty()) {
            auto *action = new kit::Button(spec.actionText, kit::Button::Variant::filled, spec.actionIcon, rowBox);
            action->setObjectName(u"cloudGuardAction"_s);
            // The button is the connection's context, so the callback is dropped together with the
            // button when the frame is deleted.
            QObject::connect(action, &QAbstractButton::clicked, action, onAction);
            row->addWidget(action);
        }
        fc->addWidget(rowBox);
    }
    if (spec.lockNote) {
        auto *note = new kit::Callout(u"部署與更新雲端客服只有店主可以操作。"_s, StatusTone::neutral, Icon::lock);
        note->setObjectName(u"cloudGuardNote"_s);
        fc->addWidget(note);
    }
    return footer;
}

} // namespace

// Owners are told apart only by the exact role "owner"; any other role, empty included, is treated
// as a member. Members get a setup or update notice, deployed and current workspaces show the page
// for everyone, and only owners reach the last two returns. Example: role "manager", deployed, no
// upgrade gives page; role "owner", not deployed, gives ownerSetup.
CloudGuard::View CloudGuard::decide(bool loaded, const std::optional<models::Workspace> &workspace,
                                    const QString &role)
{
    if (!loaded)
        return View::loading;
    const bool owner = role == u"owner"_s;
    const bool deployed = workspace && workspace->deployed();
    // upgradeRequired() is asked only when deployed, so a missing workspace is never dereferenced.
    const bool upgrade = deployed && workspace->upgradeRequired();
    if (!owner && !deployed)
        return View::memberSetup;
    if (!owner && upgrade)
        return View::memberUpdate;
    if (deployed && !upgrade)
        return View::page;
    if (deployed)
        return View::ownerUpdate;
    return View::ownerSetup;
}

CloudGuard::CloudGuard(core::WorkspaceController *controller, Icon icon, const QString &title,
                       const QStringList &features, QWidget *child, QWidget *parent, OpenWizard openWizard)
    : QWidget(parent), m_controller(controller), m_icon(icon), m_title(title), m_features(features), m_child(child),
      m_openWizard(std::move(openWizard))
{
    setObjectName(u"cloudGuard"_s);
    // The child is the first widget, and each non-page view adds one frame beside it.
    auto *stack = new QStackedLayout(this);
    stack->setStackingMode(QStackedLayout::StackOne);
    if (child)
        stack->addWidget(child);
    if (controller)
        connect(controller, &core::WorkspaceController::changed, this, [this] { refresh(); });
    if (kit::ShellScope *scope = kit::ShellScope::maybeOf(this)) {
        // The no-permission text names the entry shown.
        connect(scope, &kit::ShellScope::changed, this, [this] {
            // Only the refused text depends on the scope. Clearing m_built forces a rebuild even
            // though the view itself stays the same.
            if (m_view == View::refused) {
                m_built = false;
                refresh();
            }
        });
    }
    // Builds the first view straight away, which is a loading frame until the controller has
    // loaded.
    refresh();
}

bool CloudGuard::event(QEvent *event)
{
    // Events other than RefusedRead are handled as usual.
    if (event->type() != core::RefusedRead::eventType())
        return QWidget::event(event);
    event->accept();
    // The role is recorded only once and only when the page would otherwise show, so refusals
    // during setup or update views are ignored.
    if (m_controller && !m_refusedRole
        && decide(m_controller->loaded(), m_controller->workspace(), m_controller->role()) == View::page) {
        m_refusedRole = m_controller->role();
        refresh();
    }
    // A refused read is consumed here even when nothing is recorded.
    return true;
}

void CloudGuard::refresh()
{
    // Without a controller nothing is built; the child stays as the stack's only widget and the
    // view stays at loading.
    if (!m_controller)
        return;
    View next = decide(m_controller->loaded(), m_controller->workspace(), m_controller->role());
    // A changed role clears the refusal, so the page gets another chance under the new role.
    if (m_refusedRole && *m_refusedRole != m_controller->role())
        m_refusedRole.reset();
    if (next == View::page && m_refusedRole)
        next = View::refused;
    // This skips rebuilding an already built view, so repeated controller signals don't recreate
    // the card.
    if (m_built && next == m_view)
        return;
    m_built = true;
    m_view = next;
    auto *stack = static_cast<QStackedLayout *>(layout());
    if (m_frame) {
        // The old frame is removed before a new one is built, so the stack holds at most the child
        // and one frame.
        stack->removeWidget(m_frame);
        m_frame->deleteLater();
        m_frame = nullptr;
    }
    if (next == View::page) {
        // The page view builds nothing, and the child becomes current again.
        if (m_child)
            stack->setCurrentWidget(m_child);
        return;
    }
    if (m_child)
        m_child->hide();

    kit::ShellScope *scope = kit::ShellScope::maybeOf(this);
    // The scope's current label takes precedence, and the constructor's title is used when it is
    // missing or empty.
    QString heading = scope ? scope->currentLabel() : QString();
    if (heading.isEmpty())
        heading = m_title;
    QString subtitle;
    QList<QWidget *> children;
    if (next == View::loading) {
        children << new kit::SkeletonCard(3, 180) << new kit::SkeletonCard(2);
    } else if (next == View::refused) {
        children << new kit::ForbiddenState(u"「"_s + heading + u"」需要店主或店長開放權限，請聯絡店主。"_s);
    } else {
        children << buildPanel(next);
        // The subtitle is read from the property that buildPanel() set from the spec.
        subtitle = children.first()->property("frameSubtitle").toString();
    }
    auto *header = new kit::PageHeader(heading, subtitle, {}, nullptr, std::nullopt, true);
    m_frame = new kit::PageBody(header, children, 1180, this);
    m_frame->setObjectName(u"cloudGuardFrame"_s);
    stack->addWidget(m_frame);
    stack->setCurrentWidget(m_frame);
}

QWidget *CloudGuard::buildPanel(View view)
{
    // The controller is non-null here because refresh() returns early without one.
    const PanelSpec spec = panelSpec(view, m_icon, m_title, m_features, m_controller->workspace());
    auto *outer = new QWidget;
    outer->setObjectName(u"cloudGuardPanel"_s);
    outer->setProperty("frameSubtitle", spec.frameSubtitle);
    auto *center = new QHBoxLayout(outer);
    center->setContentsMargins(0, 0, 0, 0);

    const auto tone = spec.tone;
    auto *body = new PanelBody(tone);
    auto *column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(panelTop(spec, body));
    // Same condition as the footer's contents, so no empty lower band is drawn.
    if (!spec.steps.isEmpty() || !spec.actionText.isEmpty() || spec.lockNote) {
        const bool upgrade = spec.upgrade;
        // upgrade is captured by value, so the click uses the spec of the view that was built.
        column->addWidget(panelFooter(spec, body, [this, upgrade] { openWizard(upgrade); }));
    }
    auto *card = new kit::AppCard(body, QMargins(0, 0, 0, 0), {}, {}, {}, outer);
    card->setMaximumWidth(kCardMaxWidth);
    center->addStretch(1);
    // Stretches of 1, 100 and 1 give the card nearly all the room up to its 720 maximum, and past
    // that the two side stretches centre it.
    center->addWidget(card, 100);
    center->addStretch(1);
    return outer;
}

void CloudGuard::openWizard(bool upgrade)
{
    // Without a controller or a wizard callback the action does nothing.
    if (!m_controller || !m_openWizard)
        return;
    QString shop;
    // The shop name is taken from the workspace, then from the signed-in account, and is otherwise
    // left empty.
    if (const auto &ws = m_controller->workspace())
        shop = ws->shopName;
    else if (m_controller->auth() && m_controller->auth()->account())
        shop = m_controller->auth()->account()->shopName;
    m_openWizard(this, m_controller, shop, upgrade);
}

} // namespace widgets
