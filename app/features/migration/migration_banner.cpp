/*
 * Shows a warning bar, to the owner only, while the workspace record holds an unfinished account
 * switch, with one button that reopens the wizard and one that cancels the move. refresh() alone
 * decides visibility and content. It runs at construction, on every workspace change and after
 * each move event for this workspace's id, and it rebuilds the inner bar only when its text
 * changes. followMove() reloads the shell's record when the move's own controller disagrees about
 * whether a switch is in progress. cancelMove() confirms with the user first, then keeps
 * m_cancelling set until the move's cancel callback returns.
 */
#include "features/migration/migration_banner.h"

#include "core/migration_controller.h"
#include "core/workspace_controller.h"
#include "theme/metrics.h"
#include "widgets/common/banner.h"
#include "widgets/common/button.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/status_tone.h"
#include "features/migration/migration_screens.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace widgets::migration {

MigrationResumeBanner::MigrationResumeBanner(core::WorkspaceController *ws, std::function<void()> openWizard,
                                             QWidget *parent)
    : QWidget(parent), m_ws(ws), m_openWizard(std::move(openWizard))
{
    setObjectName(u"migrationBanner"_s);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *v = new QVBoxLayout(this);
    // Zero margins and spacing let the inner bar fill this widget, so fitHeight can copy the bar's
    // height onto it.
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    // With a null controller nothing triggers a refresh, and shouldShow returns false, so the bar
    // stays hidden.
    if (ws)
        connect(ws, &core::WorkspaceController::changed, this, &MigrationResumeBanner::refresh);
    // Move events arrive for every workspace; only those whose id equals this controller's
    // workspaceIdParam are followed.
    connect(&core::MigrationMoves::instance(), &core::MigrationMoves::changed, this, [this](const QString &id) {
        if (m_ws && m_ws->workspaceIdParam() == id)
            followMove(id);
    });
    // The first refresh sets visibility before the widget is first shown, so a bar with no move
    // never flashes.
    refresh();
}

bool MigrationResumeBanner::shouldShow(const core::WorkspaceController *ws)
{
    // The role must be exactly "owner", the record must be loaded, and its optional switching info
    // must be present.
    return ws && ws->role() == "owner"_L1 && ws->workspace() && ws->workspace()->switching;
}

QString MigrationResumeBanner::text() const
{
    return m_text;
}

void MigrationResumeBanner::refresh()
{
    const bool show = shouldShow(m_ws);
    setVisible(show);
    // A hidden bar returns early, leaving its buttons and text as they were until it shows again.
    if (!show)
        return;
    // shouldShow has just confirmed that both m_ws and its workspace record exist.
    const auto &record = *m_ws->workspace();
    // A missing target account name becomes empty text. Both names are part of the text, so a
    // change in either one forces a rebuild below.
    const QString text = u"換帳號搬移還沒完成：正在從「"_s + record.switching->fromAccountName + u"」搬到「"_s
        + record.cfAccountName.value_or(QString()) + u"」。請繼續完成，或取消並回到原本的帳號。"_s;
    // The bar is built on the first visible refresh and again only when the text differs.
    // Otherwise the existing buttons and their connections are reused.
    if (!m_banner || text != m_text) {
        m_text = text;
        delete m_banner;
        auto *actions = new QWidget;
        auto *ah = new QHBoxLayout(actions);
        ah->setContentsMargins(0, 0, 0, 0);
        ah->setSpacing(theme::space::sm);
        // Each rebuild creates new buttons and replaces the member pointers, so the label and
        // enabled updates at the end always reach the current pair.
        m_cancel = new kit::Button(u"取消搬移"_s, kit::Button::Variant::text);
        m_cancel->setObjectName(u"bannerCancelMove"_s);
        connect(m_cancel, &QAbstractButton::clicked, this, &MigrationResumeBanner::cancelMove);
        ah->addWidget(m_cancel);
        m_continue = new kit::Button(u"繼續搬移"_s, kit::Button::Variant::filled);
        m_continue->setObjectName(u"bannerContinueMove"_s);
        connect(m_continue, &QAbstractButton::clicked, this, &MigrationResumeBanner::continueMove);
        ah->addWidget(m_continue);
        m_banner = new kit::Banner2(kit::Icon::swap, text, [] { return kit::toneSolid(kit::StatusTone::warning); },
                                    actions, this);
        m_banner->setObjectName(u"migrationBannerBar"_s);
        // It fills this bar, whose height follows the wrapped text (fitHeight).
        m_banner->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        layout()->addWidget(m_banner);
        m_banner->show();
    }
    // Runs after every refresh, because a rebuilt bar with new text can need a different wrapped
    // height.
    fitHeight();
    // Applied on every refresh, rebuilt or not. While a cancel is pending, both buttons are
    // disabled and cancel shows its busy label.
    m_cancel->setText(m_cancelling ? u"正在取消…"_s : u"取消搬移"_s);
    m_cancel->setEnabled(!m_cancelling);
    m_continue->setEnabled(!m_cancelling);
}

// The text wraps in a narrow window: the bar takes the height it needs there.
void MigrationResumeBanner::fitHeight()
{
    // Before the first layout the width is 0, and a height for it would be meaningless.
    if (!m_banner || width() <= 0)
        return;
    // heightForWidth follows the wrapped text. For example, a narrower window wraps the text onto
    // more lines and returns a taller height. The size hint is the fallback.
    const int h = m_banner->hasHeightForWidth() ? m_banner->heightForWidth(width()) : m_banner->sizeHint().height();
    // setFixedHeight triggers another resize event; the inequality check stops that from
    // repeating.
    if (h > 0 && h != height())
        setFixedHeight(h);
}

void MigrationResumeBanner::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Each width change can change how the text wraps, so the height is fitted again.
    fitHeight();
}

void MigrationResumeBanner::followMove(const QString &workspaceId)
{
    // The move reads the shop's record with its own controller: when it saw
    // the switch begin or end, the shell's record is read again, so that
    // this bar never tells of a switch that is over or misses one that began.
    const core::MigrationController *move = core::MigrationController::activeMove(workspaceId);
    // With no active move there is no second controller to compare against, so this only
    // refreshes.
    const core::WorkspaceController *own = move ? move->controller() : nullptr;
    // A reload starts only when both records are loaded and they disagree on whether switching is
    // present. m_reloading prevents a second reload while one is still pending.
    if (own && own->loaded() && own->workspace() && m_ws->workspace() && !m_reloading
        && bool(own->workspace()->switching) != bool(m_ws->workspace()->switching)) {
        m_reloading = true;
        // The flag clears in the load callback. The refresh from the changed signal then shows the
        // re-read record.
        m_ws->load(this, [this] { m_reloading = false; });
    }
    // Refreshes whether or not a reload began, so events that change only the text are shown too.
    refresh();
}

void MigrationResumeBanner::continueMove()
{
    if (m_openWizard)
        m_openWizard();
}

void MigrationResumeBanner::cancelMove()
{
    // Nothing happens without a record, without switching info, or while an earlier cancel is
    // still pending.
    if (!m_ws || !m_ws->workspace() || !m_ws->workspace()->switching || m_cancelling)
        return;
    // A QPointer, because the move can be destroyed while the confirmation dialog is open. The
    // lambda below checks it again.
    const QPointer<core::MigrationController> move = core::MigrationController::forScreen(m_ws);
    if (!move)
        return;
    // A move at work is stopped nowhere but in the wizard.
    if (move->isRunning()) {
        // A running move is sent to the wizard instead of being cancelled from here.
        continueMove();
        return;
    }
    const auto &record = *m_ws->workspace();
    const QString oldName = record.switching->fromAccountName;
    // An empty target name is replaced by the generic new-account label.
    const QString newName = newAccountLabel(record.cfAccountName.value_or(QString()));
    confirmCancelMigration(this, oldName, newName, this, [this, move, oldName] {
        if (!move)
            return;
        // Set before the call, so the refresh shows the busy label and disables both buttons while
        // the cancel runs.
        m_cancelling = true;
        refresh();
        move->cancel(this, [this, move, oldName](bool cancelled) {
            // Cleared on both success and failure, so the buttons become usable again either way.
            m_cancelling = false;
            refresh();
            // On the window: the banner hides once the shop's record has no
            // move left, and would take its notice with it.
            if (cancelled)
                kit::showFloatingNotice(window(), u"已取消搬移，繼續使用原本的帳號「"_s + oldName + u"」"_s,
                                        kit::NoticeOptions{.durationMs = kDoneNoticeMs});
            else
                kit::showFloatingNotice(
                    this, move && move->cancelError() ? *move->cancelError() : u"無法取消搬移"_s,
                    kit::NoticeOptions{.error = true, .durationMs = kFailedNoticeMs});
        });
    });
}

} // namespace widgets::migration
