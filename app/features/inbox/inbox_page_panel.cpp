// The customer panel of the open conversation: a column of its own with three
// panes, else slid over the thread.
#include "features/inbox/inbox_page.h"

#include "features/inbox/data/conv_controller.h"
#include "features/inbox/customer_panel.h"
#include "features/inbox/thread_pane.h"
#include "theme/metrics.h"
#include "widgets/common/button.h"
#include "widgets/common/floating_notice.h"

#include <QBoxLayout>
#include <QPropertyAnimation>
#include <QScopeGuard>
#include <QShortcut>
#include <QStackedWidget>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace pages {

widgets::InboxCustomerPanel *InboxPage::customerPanel() const
{
    return m_panel.data();
}

// Rebuilds the panel for the current thread. The old panel is disposed first, so at most one
// exists, and with no open thread none is made. Each callback holds the controller through a
// QPointer, so it does nothing once the controller is destroyed.
void InboxPage::makePanel()
{
    disposePanel();
    if (!m_thread)
        return;
    const auto &detail = m_thread->detail();
    widgets::InboxCustomerPanel::Inputs in;
    in.workspace = m_ws;
    in.api = m_api;
    in.lineUserId = m_thread->conversation().lineUserId;
    // Without loaded detail, the contact and bookings keep their defaults. The changed connection
    // below fills them in once detail arrives.
    if (detail) {
        in.contact = detail->contact;
        in.bookings = detail->bookings;
    }
    in.detailError = m_thread->detailError();
    QPointer<core::ConvController> ctrl = m_thread;
    in.refreshDetail = [ctrl](std::function<void()> then) {
        if (ctrl)
            ctrl->refreshDetail(std::move(then));
    };
    // Outlives the panel: a failed save on closing still reaches the notice,
    // over the window when the page itself is gone.
    in.notice = [self = QPointer<InboxPage>(this), win = QPointer<QWidget>(window())](
                    const QString &text, const kit::NoticeOptions &options) {
        if (self)
            self->snack(text, options);
        else if (win)
            kit::showFloatingNotice(win, text, options);
    };
    in.applyTags = [ctrl](const QStringList &tags) {
        if (ctrl)
            ctrl->applyTags(tags);
    };
    // Close only leaves the overlay. In the three-pane layout, placePanel hides the panel's close
    // button, so this applies only to the sliding form.
    in.close = [this] { setPanelOverlay(false); };
    in.applyStaff = [ctrl](qint64 id) {
        if (ctrl)
            ctrl->applyStaff(id);
    };
    in.refreshCounter = m_panelRefresh;
    // The conversation's own staff member wins and the contact's is the fallback. With neither,
    // the result is an empty optional.
    const auto staffOf = [](const core::ConvController &c) {
        return c.conversation().staffMemberId ? c.conversation().staffMemberId
               : c.detail()                  ? c.detail()->contact.staffMemberId
                                             : std::nullopt;
    };
    in.staffMemberId = staffOf(*m_thread);
    m_panel = new widgets::InboxCustomerPanel(in, m_work);
    m_panel->setObjectName(u"panel-"_s + QString::number(m_thread->conversation().id));
    // The panel is the connection's context object, so the connection ends when the panel is
    // deleted. Until then, the raw panel pointer in the lambda stays valid.
    connect(m_thread, &core::ConvController::changed, m_panel, [panel = m_panel.data(), ctrl, staffOf] {
        if (!ctrl)
            return;
        if (ctrl->detail()) {
            panel->setContact(ctrl->detail()->contact);
            panel->setBookings(ctrl->detail()->bookings);
        }
        panel->setDetailError(ctrl->detailError());
        panel->setStaffMemberId(staffOf(*ctrl));
    });
    // Placed without a slide, so a new panel appears straight away where the current layout and
    // overlay state put it.
    placePanel(false);
}

void InboxPage::disposePanel()
{
    // With no panel this returns at once, which lets makePanel call it unconditionally.
    if (!m_panel)
        return;
    // m_panel is cleared right after deleteLater, so later calls see no panel while the widget
    // waits for deletion.
    m_panel->dispose();
    m_panel->hide();
    m_panel->deleteLater();
    m_panel = nullptr;
    m_panelSlot->hide();
    m_panelScrim->hide();
}

void InboxPage::setPanelOverlay(bool shown)
{
    // A repeated request returns here, so a running slide is not restarted.
    if (shown == m_panelOverlay)
        return;
    m_panelOverlay = shown;
    // Escape is only live for the sliding overlay. In the three-pane layout the panel is a fixed
    // column.
    if (m_panelEscape)
        m_panelEscape->setEnabled(shown && m_layout != Layout::three);
    if (m_pane)
        m_pane->setPanelShown(shown);
    placePanel(true);
}

void InboxPage::placePanel(bool animate)
{
    // Moving the panel between parents resizes the thread slot, which asks
    // again: that ask is answered once this placing is over.
    if (!m_panel)
        return;
    if (m_placingPanel) {
        QTimer::singleShot(0, this, [this] { placePanel(false); });
        return;
    }
    m_placingPanel = true;
    // The guard resets the flag on every return path below, including the early ones.
    const auto done = qScopeGuard([this] { m_placingPanel = false; });
    if (m_panelEscape)
        m_panelEscape->setEnabled(m_panelOverlay && m_layout != Layout::three);
    // Three panes: the panel lives in its own column slot, with no scrim and no close button.
    if (m_layout == Layout::three) {
        m_panelScrim->hide();
        if (m_panel->parentWidget() != m_panelSlot) {
            m_panel->setParent(m_panelSlot);
            m_panelSlot->layout()->addWidget(m_panel);
        }
        m_panel->setCloseShown(false);
        m_panel->show();
        m_panelSlot->show();
        return;
    }
    m_panelSlot->hide();
    // Other layouts: the panel is reparented onto the work area and floats over the thread slot's
    // geometry.
    if (m_panel->parentWidget() != m_work) {
        m_panelSlot->layout()->removeWidget(m_panel);
        m_panel->setParent(m_work);
    }
    m_panel->setCloseShown(true);
    const QRect area = m_threadSlot->geometry();
    // In the one-pane layout, below kOverlayFullBelow, the panel spans the whole thread area.
    // Otherwise it is kOverlayWidth, capped at the area's width.
    const int w = m_layout == Layout::one && area.width() < kOverlayFullBelow ? area.width()
                                                                                : std::min(kOverlayWidth, area.width());
    // For an area from x 100 to 899 and w 360, shownAt.x is 899 + 1 − 360 = 540, so the panel's
    // right edge meets the area's. hiddenAt starts xxl past that edge.
    const QPoint shownAt(area.right() + 1 - w, area.top());
    const QPoint hiddenAt(area.right() + 1 + theme::space::xxl, area.top());
    m_panel->resize(w, area.height());
    m_panelScrim->setGeometry(area);
    m_panelScrim->setVisible(m_panelOverlay);
    m_panelScrim->raise();
    const QPoint to = m_panelOverlay ? shownAt : hiddenAt;
    // A slide on its way to an older place stops; the new place wins.
    if (m_panelSlide)
        m_panelSlide->stop();
    if (!animate) {
        m_panel->move(to);
        m_panel->setVisible(m_panelOverlay);
        m_panel->raise();
        return;
    }
    m_panel->show();
    m_panel->raise();
    auto *slide = new QPropertyAnimation(m_panel, "pos", m_panel);
    m_panelSlide = slide;
    slide->setDuration(kOverlayMs);
    slide->setEasingCurve(QEasingCurve::OutCubic);
    // If the panel already sits at the target, the slide starts from the opposite end so there is
    // still motion. Otherwise it starts wherever an interrupted slide left it.
    slide->setStartValue(m_panel->pos() == to ? (m_panelOverlay ? hiddenAt : shownAt) : m_panel->pos());
    slide->setEndValue(to);
    // When sliding out, the panel is hidden only once the slide finishes. The QPointer capture
    // skips this if the panel was deleted meanwhile.
    if (!m_panelOverlay)
        connect(slide, &QPropertyAnimation::finished, m_panel, [panel = m_panel] {
            if (panel)
                panel->hide();
        });
    // DeleteWhenStopped makes the animation delete itself when it finishes or is stopped.
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace pages
