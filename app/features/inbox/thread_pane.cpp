/*
 * Builds and updates one conversation's pane (header, rule, stacked body and composer slot) from a
 * ConvController. The controller's changed signal runs onCtrl, which refreshes the header, picks a
 * header size and switches the body page. The header has three sizes: sizeFor decides whether the
 * labelled buttons fit or icon buttons stand in, and fitModeLabel hides the mode's word when the
 * status line would not fit. Conversation changes go through applyChange, whose busy flag disables
 * the action buttons until the patch answers; closing first asks through a dialog. Older pages are
 * requested when the view reports it is near its top.
 */
#include "features/inbox/thread_pane.h"

#include "features/inbox/data/server_clock.h"
#include "theme/app_theme.h"
#include "theme/app_tokens.h"
#include "theme/color_scheme.h"
#include "theme/metrics.h"
#include "widgets/common/button.h"
#include "widgets/common/contact_avatar.h"
#include "widgets/common/elided_text.h"
#include "widgets/common/empty_state.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/spinner.h"
#include "widgets/common/status_tone.h"
#include "widgets/common/text.h"
#include "features/inbox/close_dialog.h"
#include "features/inbox/reply_window.h"
#include "features/inbox/thread_view.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using models::inbox::Conversation;
using models::inbox::LocalSendState;
using models::inbox::Message;

namespace widgets {

namespace {
constexpr int kPaneAvatar = 36;
constexpr int kDot = 7;
constexpr int kSpinner = 16;
constexpr int kHeaderHeight = 60;

// The small round dot before the status word.
class Dot : public QWidget
{
public:
    explicit Dot(QWidget *parent) : QWidget(parent) { setFixedSize(kDot, kDot); }
    // The color is kept as a function and called at each paint rather than stored as a value.
    void setColor(theme::ColorFn color)
    {
        m_color = std::move(color);
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // A dot with no color set paints nothing.
        if (!m_color)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color());
        p.drawEllipse(rect());
    }

private:
    theme::ColorFn m_color;
};

// These indices follow the order in which buildBody adds the pages, and are used with
// setCurrentIndex.
enum Page { kSkeleton, kError, kEmpty, kThread };
} // namespace

ThreadPane::ThreadPane(const Inputs &inputs, QWidget *parent)
    : QWidget(parent), m_ctrl(inputs.controller), m_clock(inputs.clock), m_in(inputs)
{
    // The object name carries the conversation id, or 0 without a controller.
    setObjectName(u"thread-"_s + QString::number(m_ctrl ? m_ctrl->conversation().id : 0));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(buildHeader());
    auto *rule = new kit::Rule(0, this);
    col->addWidget(rule);
    col->addWidget(buildBody(), 1);
    // The composer comes here.
    m_composerSlot = new QWidget(this);
    m_composerSlot->setObjectName(u"composerSlot"_s);
    // Constructing the layout with the slot as parent installs it, so the next line reaches it
    // through layout().
    new QVBoxLayout(m_composerSlot);
    // Clear of the pane's edges, so the focused box's border stands on its own.
    m_composerSlot->layout()->setContentsMargins(theme::space::md, 0, theme::space::md, theme::space::md);
    col->addWidget(m_composerSlot);

    // Without a controller nothing is connected and onCtrl returns at once, so the body keeps its
    // first page, the skeleton.
    if (m_ctrl)
        connect(m_ctrl, &core::ConvController::changed, this, &ThreadPane::onCtrl);
    setPanelShown(m_in.panelShown);
    // Fills the header and body from the controller's current state.
    onCtrl();
}

// Back, the customer with the conversation's state, copy, the actions and
// the panel's toggle.
QWidget *ThreadPane::buildHeader()
{
    auto *header = new QWidget(this);
    header->setObjectName(u"threadHeader"_s);
    m_header = header;
    auto *row = new QHBoxLayout(header);
    m_headerRow = row;
    row->setContentsMargins(theme::space::md, theme::space::smMd, theme::space::md, theme::space::smMd);
    row->setSpacing(theme::space::sm);
    m_back = new kit::IconButton(kit::Icon::chevronLeft, u"返回對話列表"_s, header);
    m_back->setObjectName(u"threadBack"_s);
    // The back button appears only when a callback was given; the click checks again before
    // calling it.
    m_back->setVisible(bool(m_in.onBack));
    connect(m_back, &QAbstractButton::clicked, this, [this] {
        if (m_in.onBack)
            m_in.onBack();
    });
    row->addWidget(m_back);
    m_avatar = new kit::ContactAvatar(displayName(), pictureUrl(), kPaneAvatar, header);
    // Name and picture URL are cached so updateHeader rebuilds the avatar only when either
    // changes. The newline keeps "ab"+"c" apart from "a"+"bc".
    m_avatarFor = displayName() + u'\n' + pictureUrl();
    row->addWidget(m_avatar);
    row->addLayout(buildTitles(header), 1);
    m_spinner = new kit::Spinner(kSpinner, theme::colorOf(theme::Role::primary), header);
    m_spinner->hide();
    row->addWidget(m_spinner);
    m_copy = new kit::IconButton(kit::Icon::copy, u"複製 LINE userId\n可貼到資源的通知對象，或系統設定的通知名單"_s, header);
    m_copy->setObjectName(u"threadCopy"_s);
    connect(m_copy, &QAbstractButton::clicked, this, [this] {
        if (!m_ctrl)
            return;
        // Copies the conversation's LINE userId. The notice is shown only when a snack callback
        // was given.
        QGuiApplication::clipboard()->setText(m_ctrl->conversation().lineUserId);
        if (m_in.snack)
            m_in.snack(u"已複製 LINE userId（可貼到資源的通知對象，或系統設定的通知名單）"_s, {});
    });
    row->addWidget(m_copy);
    addActions(row, header);
    // Its tooltip and checked state are set by setPanelShown.
    m_panel = new kit::IconButton(kit::Icon::contactCard, QString(), header);
    m_panel->setObjectName(u"threadPanel"_s);
    m_panel->setCheckable(true);
    m_panel->setVisible(bool(m_in.panelToggle));
    connect(m_panel, &QAbstractButton::clicked, this, [this] {
        if (m_in.panelToggle)
            m_in.panelToggle();
    });
    row->addWidget(m_panel);
    // A fixed height: a badge or spinner that comes and goes must not move
    // the thread under the reader.
    header->setFixedHeight(kHeaderHeight);
    return header;
}

// The name over the status: the dot, the word, the mode and the reply window.
QVBoxLayout *ThreadPane::buildTitles(QWidget *header)
{
    auto *names = new QVBoxLayout;
    names->setSpacing(theme::space::xxs);
    m_name = new kit::ElidedText(QString(), theme::TextStyle::titleSmall, theme::Role::onSurface, header);
    m_name->setObjectName(u"threadTitle"_s);
    m_name->setTextStyle(theme::TextStyle::titleSmall, 0, 600);
    names->addWidget(m_name);
    auto *statusRow = new QHBoxLayout;
    m_statusRow = statusRow;
    statusRow->setSpacing(theme::space::xs);
    auto *dot = new Dot(header);
    m_dot = dot;
    statusRow->addWidget(dot);
    // Where even the icon form does not leave room, the status word ends in
    // "…" and shows whole on hover.
    auto *status = new kit::ElidedText(QString(), theme::TextStyle::labelSmall, theme::Role::onSurfaceVariant, header);
    status->setOffersWholeText(true);
    m_status = status;
    m_status->setObjectName(u"threadStatus"_s);
    statusRow->addWidget(m_status);
    m_modeIcon = new kit::IconView(kit::Icon::sparkle, theme::size::iconTiny, theme::colorOf(theme::Role::primary), header);
    m_modeIcon->setObjectName(u"threadModeIcon"_s);
    statusRow->addWidget(m_modeIcon);
    m_mode = new kit::Text(QString(), theme::TextStyle::labelSmall, theme::Role::primary, header);
    m_mode->setObjectName(u"threadMode"_s);
    m_mode->setTextStyle(theme::TextStyle::labelSmall, 0, 600);
    statusRow->addWidget(m_mode);
    m_badge = new ReplyWindowBadge(m_clock, false, header);
    statusRow->addWidget(m_badge);
    statusRow->addStretch(1);
    names->addLayout(statusRow);
    return names;
}

// Reopen, close, hand back and take over: each as a labelled button and an
// icon standing in where the label does not fit.
void ThreadPane::addActions(QHBoxLayout *row, QWidget *header)
{
    using V = kit::Button::Variant;
    m_reopen = new kit::Button(u"重新開啟"_s, V::outlined, std::nullopt, header);
    m_reopenIcon = new kit::IconButton(kit::Icon::history, u"重新開啟"_s, header);
    m_close = new kit::Button(u"結案"_s, V::outlined, std::nullopt, header);
    m_close->setToolTip(u"結案"_s);
    m_closeIcon = new kit::IconButton(kit::Icon::checkCircle, u"結案"_s, header);
    m_handBack = new kit::Button(u"恢復 AI"_s, V::outlined, kit::Icon::sparkle, header);
    m_handBack->setToolTip(u"讓 AI 繼續自動回覆這位顧客"_s);
    m_handBackIcon = new kit::IconButton(kit::Icon::sparkle, u"恢復 AI 自動回覆"_s, header);
    m_take = new kit::Button(u"接手"_s, V::filled, kit::Icon::person, header);
    m_take->setToolTip(u"由你回覆，AI 不再自動回覆這位顧客"_s);
    m_takeIcon = new kit::IconButton(kit::Icon::person, u"接手（停止 AI）"_s, header);
    m_takeIcon->setFilled(true);
    // Both forms of each action call the same slot. updateHeader shows exactly one status button
    // (reopen or close) and one mode button (hand back or take over), labelled or as an icon
    // depending on the header size.
    const QList<std::pair<QAbstractButton *, void (ThreadPane::*)()>> actions{
        {m_reopen, &ThreadPane::reopen},     {m_reopenIcon, &ThreadPane::reopen},
        {m_close, &ThreadPane::close},       {m_closeIcon, &ThreadPane::close},
        {m_handBack, &ThreadPane::resumeAi}, {m_handBackIcon, &ThreadPane::resumeAi},
        {m_take, &ThreadPane::takeOver},     {m_takeIcon, &ThreadPane::takeOver}};
    for (const auto &a : actions) {
        connect(a.first, &QAbstractButton::clicked, this, a.second);
        row->addWidget(a.first);
    }
    // A label is shown whole or not at all: the icons stand in where the
    // labels do not fit (see sizeFor).
    for (QAbstractButton *b : {static_cast<QAbstractButton *>(m_reopen), static_cast<QAbstractButton *>(m_close),
                               static_cast<QAbstractButton *>(m_handBack), static_cast<QAbstractButton *>(m_take)})
        b->setSizePolicy(QSizePolicy::Fixed, b->sizePolicy().verticalPolicy());
    m_reopen->setObjectName(u"threadReopen"_s);
    m_close->setObjectName(u"threadClose"_s);
    m_handBack->setObjectName(u"threadHandBack"_s);
    m_take->setObjectName(u"threadTakeOver"_s);
}

// The thread, or its placeholder, failure or empty state.
QWidget *ThreadPane::buildBody()
{
    // Pages are added in Page order.
    m_body = new QStackedWidget(this);
    m_body->addWidget(new ThreadSkeleton(m_body));
    m_error = nullptr;
    // A placeholder at kError, replaced by a real error page in updateBody.
    m_body->addWidget(new QWidget(m_body));  // the failure, made when it happens
    m_body->addWidget(new kit::EmptyState(kit::Icon::chat, u"還沒有訊息"_s, u"顧客傳訊息後會顯示在這裡。"_s,
                                          kit::EmptyState::Options{.compact = true}, m_body));
    m_view = new ThreadView(m_body);
    // A locally failed send can always be retried. A stored outgoing message the server marked
    // failed can be retried only if its id is not already in retriedIds and lineOk is unset or
    // returns true.
    m_view->setCanRetry([this](const Message &m) {
        if (!m_ctrl)
            return false;
        if (m.localState == LocalSendState::failed)
            return true;
        return m.localState == LocalSendState::none && m.direction == u"out"_s && m.sendStatus == u"failed"_s &&
               !m_ctrl->retriedIds().contains(m.id) && (!m_in.lineOk || m_in.lineOk());
    });
    // Local failures are resent from the local copy; server-side failures take the controller's
    // separate retry path.
    connect(m_view, &ThreadView::retryRequested, this, [this](const Message &m) {
        if (!m_ctrl)
            return;
        if (m.localState == LocalSendState::failed)
            m_ctrl->retryLocal(m);
        else
            m_ctrl->retryServerFailed(m);
    });
    connect(m_view, &ThreadView::discardRequested, this, [this](const Message &m) {
        if (m_ctrl)
            m_ctrl->discardLocal(m);
    });
    // Reaching the top goes through the same guards as the post-update check.
    connect(m_view, &ThreadView::reachedTop, this, &ThreadPane::maybeLoadOlder);
    m_body->addWidget(m_view);
    return m_body;
}

ThreadPane::~ThreadPane() = default;

QString ThreadPane::displayName() const
{
    // Uses the detail's contact name when its display name has non-blank text, else the
    // conversation's name. Without a controller it returns an empty string.
    if (!m_ctrl)
        return {};
    if (m_ctrl->detail() && !m_ctrl->detail()->contact.displayName.trimmed().isEmpty())
        return m_ctrl->detail()->contact.name();
    return m_ctrl->conversation().name();
}

// The conversation's picture comes first, then the detail contact's, else an empty string.
QString ThreadPane::pictureUrl() const
{
    if (!m_ctrl)
        return {};
    if (!m_ctrl->conversation().pictureUrl.isEmpty())
        return m_ctrl->conversation().pictureUrl;
    return m_ctrl->detail() ? m_ctrl->detail()->contact.pictureUrl : QString();
}

QString ThreadPane::titleText() const
{
    return m_name->text();
}

QString ThreadPane::statusText() const
{
    // The status text already ends in "  ·", so the result reads as status, separator, mode.
    return m_status->text() + u" "_s + m_mode->text();
}

// Returns the button now meant for this state: reopen when closed, close otherwise, in icon form
// when the header is compact.
QAbstractButton *ThreadPane::statusAction() const
{
    const bool closed = m_ctrl && m_ctrl->conversation().isClosed();
    if (m_size == HeaderSize::compact)
        return closed ? static_cast<QAbstractButton *>(m_reopenIcon) : m_closeIcon;
    return closed ? static_cast<QAbstractButton *>(m_reopen) : m_close;
}

QAbstractButton *ThreadPane::modeAction() const
{
    const bool manual = m_ctrl && m_ctrl->conversation().isManual();
    if (m_size == HeaderSize::compact)
        return manual ? static_cast<QAbstractButton *>(m_handBackIcon) : m_takeIcon;
    return manual ? static_cast<QAbstractButton *>(m_handBack) : m_take;
}

QAbstractButton *ThreadPane::copyButton() const
{
    return m_copy;
}

QAbstractButton *ThreadPane::panelButton() const
{
    return m_panel;
}

void ThreadPane::setPanelShown(bool shown)
{
    // Stored in the inputs as well, so the shown state can be read back from m_in.
    m_in.panelShown = shown;
    m_panel->setChecked(shown);
    m_panel->setToolTip(shown ? u"隱藏顧客資料"_s : u"顧客資料"_s);
}

// A button shows only if the caller asks for it and its callback exists. The size is then
// recomputed, because shown buttons change the room left.
void ThreadPane::setLayoutActions(bool back, bool panelToggle)
{
    m_back->setVisible(back && m_in.onBack);
    m_panel->setVisible(panelToggle && m_in.panelToggle);
    updateSize();
}

// Below kCompactBelow the header is always compact. Otherwise it adds up what the labelled header
// needs: margins, avatar, the whole status line, the back and panel buttons when shown, one
// labelled status button and one labelled mode button, and, when wide with a userId, the copy
// button. The name counts as zero width. If the sum exceeds the width the header is compact even
// above kCompactBelow; otherwise it is wide from kWideFrom and normal below that.
ThreadPane::HeaderSize ThreadPane::sizeFor(int width) const
{
    if (width < kCompactBelow)
        return HeaderSize::compact;
    const bool wide = width >= kWideFrom;
    // What the labelled header needs: everything at its own width, the name
    // cut to nothing, the status line whole.
    const int gap = m_headerRow->spacing();
    const QMargins margins = m_headerRow->contentsMargins();
    int need = margins.left() + margins.right() + m_avatar->sizeHint().width() + gap + statusLineWidth();
    // isVisibleTo(m_header) counts buttons that are meant to show even while the pane itself is
    // not on screen.
    for (QWidget *w : {static_cast<QWidget *>(m_back), static_cast<QWidget *>(m_panel)})
        if (w->isVisibleTo(m_header))
            need += gap + w->sizeHint().width();
    const bool closed = m_ctrl && m_ctrl->conversation().isClosed();
    const bool manual = m_ctrl && m_ctrl->conversation().isManual();
    need += gap + (closed ? m_reopen : m_close)->sizeHint().width();
    need += gap + (manual ? m_handBack : m_take)->sizeHint().width();
    if (wide && m_ctrl && !m_ctrl->conversation().lineUserId.isEmpty())
        need += gap + m_copy->sizeHint().width();
    if (need > width)
        return HeaderSize::compact;
    return wide ? HeaderSize::wide : HeaderSize::normal;
}

// The header's buttons are rewired only when the size changes, but the mode label is refitted on
// every call because the width may have changed within one size.
void ThreadPane::updateSize()
{
    const HeaderSize next = sizeFor(width());
    if (next != m_size) {
        m_size = next;
        if (m_ctrl)
            updateHeader();
    }
    fitModeLabel();
}

int ThreadPane::statusLineWidth() const
{
    // Every part at its whole width, the mode's label included.
    const int step = m_statusRow->spacing();
    // Five parts with a gap between each pair: four gaps.
    return m_dot->minimumWidth() + step + m_status->sizeHint().width() + step + m_modeIcon->sizeHint().width() +
           step + m_mode->sizeHint().width() + step + m_badge->sizeHint().width();
}

void ThreadPane::fitModeLabel()
{
    // The room the name column gets: the header less the avatar and every
    // shown button, each with its gap.
    const int gap = m_headerRow->spacing();
    const QMargins margins = m_headerRow->contentsMargins();
    int room = width() - margins.left() - margins.right() - m_avatar->sizeHint().width() - gap;
    const QWidget *const others[] = {m_back,     m_spinner,   m_copy, m_reopen,       m_reopenIcon, m_close,
                                     m_closeIcon, m_handBack, m_handBackIcon, m_take, m_takeIcon,   m_panel};
    // isHidden rather than isVisible, so the buttons updateHeader has chosen to show count even
    // before the pane is shown. Call this after the visibilities are set.
    for (const QWidget *w : others)
        if (!w->isHidden())
            room -= gap + w->sizeHint().width();
    // Where the status line with the mode's label does not fit, the mode
    // shows as its icon, which names it on hover.
    const bool fits = statusLineWidth() <= room;
    m_mode->setVisible(fits);
    // The tooltip is set only while the icon stands in for the word; it is cleared when the word
    // is shown.
    m_modeIcon->setToolTip(fits ? QString() : m_mode->text());
}

void ThreadPane::onCtrl()
{
    if (!m_ctrl)
        return;
    updateHeader();
    updateSize();
    updateBody();
    // After the frame: a first page that does not fill the pane asks for more.
    QTimer::singleShot(0, this, &ThreadPane::maybeLoadOlder);
}

void ThreadPane::updateHeader()
{
    const Conversation &c = m_ctrl->conversation();
    m_name->setText(displayName());
    const QString avatarFor = displayName() + u'\n' + pictureUrl();
    if (avatarFor != m_avatarFor) {
        m_avatarFor = avatarFor;
        auto *next = new kit::ContactAvatar(displayName(), pictureUrl(), kPaneAvatar, m_avatar->parentWidget());
        // replaceWidget hands back the old layout item, which the caller must free; the old avatar
        // widget is deleted on the next line.
        delete m_avatar->parentWidget()->layout()->replaceWidget(m_avatar, next);  // the old item is ours to free
        delete m_avatar;
        m_avatar = next;
    }
    // Pending wins over closed; the resolution is appended only to a closed status.
    QString status = c.isPending() ? u"待人工"_s : c.isClosed() ? u"已結案"_s : u"進行中"_s;
    if (c.isClosed() && !c.resolution.isEmpty())
        status += u"（"_s + models::inbox::resolutionLabel(c.resolution) + u"）"_s;
    m_status->setText(status + u"  ·"_s);
    // Danger for pending, muted for closed, success otherwise, matching the status word's order.
    static_cast<Dot *>(m_dot)->setColor(c.isPending()  ? theme::ColorFn([] { return kit::toneSolid(kit::StatusTone::danger); })
                                        : c.isClosed() ? theme::colorOf(theme::Role::onSurfaceVariant)
                                                       : theme::colorOf(theme::Role::success));
    const bool manual = c.isManual();
    m_mode->setText(manual ? u"人工處理中"_s : u"AI 自動回覆"_s);
    const theme::ColorFn modeColor = manual ? theme::ColorFn([] { return kit::toneSolid(kit::StatusTone::warning); })
                                            : theme::ColorFn([] { return theme::AppTheme::tokens().groupColor(u"ai"_s).color; });
    m_mode->setColor(modeColor);
    static_cast<kit::IconView *>(m_modeIcon)->setIcon(manual ? kit::Icon::person : kit::Icon::sparkle);
    static_cast<kit::IconView *>(m_modeIcon)->setColor(modeColor);
    m_badge->setExpiry(c.replyExpiresAt);

    const bool compact = m_size == HeaderSize::compact;
    const bool closed = c.isClosed();
    // Only the wide header shows the reply window's label and the copy button, and copy also needs
    // a userId.
    m_badge->setLabelled(m_size == HeaderSize::wide);
    m_copy->setVisible(m_size == HeaderSize::wide && !c.lineUserId.isEmpty());
    m_reopen->setVisible(!compact && closed);
    m_reopenIcon->setVisible(compact && closed);
    m_close->setVisible(!compact && !closed);
    m_closeIcon->setVisible(compact && !closed);
    m_handBack->setVisible(!compact && manual);
    m_handBackIcon->setVisible(compact && manual);
    m_take->setVisible(!compact && !manual);
    m_takeIcon->setVisible(compact && !manual);
    // While a change is in flight all eight action buttons are disabled and the spinner shows.
    for (QAbstractButton *b : {static_cast<QAbstractButton *>(m_reopen), static_cast<QAbstractButton *>(m_reopenIcon),
                               static_cast<QAbstractButton *>(m_close), static_cast<QAbstractButton *>(m_closeIcon),
                               static_cast<QAbstractButton *>(m_handBack), static_cast<QAbstractButton *>(m_handBackIcon),
                               static_cast<QAbstractButton *>(m_take), static_cast<QAbstractButton *>(m_takeIcon)})
        b->setEnabled(!m_busy);
    m_spinner->setVisible(m_busy);
    fitModeLabel();
}

// Checks run in order. Loading with no stored messages shows the skeleton, even when local
// messages exist. A load error with no stored messages shows an error page, rebuilt each time with
// the current message. Neither stored nor local messages shows the empty page. Anything else fills
// the view and shows it.
void ThreadPane::updateBody()
{
    const bool none = m_ctrl->messages().isEmpty() && m_ctrl->localMessages().isEmpty();
    if (m_ctrl->loading() && m_ctrl->messages().isEmpty()) {
        m_body->setCurrentIndex(kSkeleton);
        return;
    }
    if (m_ctrl->loadError() && m_ctrl->messages().isEmpty()) {
        auto *retry = new kit::Button(u"重試"_s, kit::Button::Variant::filled, kit::Icon::refresh);
        retry->setObjectName(u"threadRetry"_s);
        connect(retry, &QAbstractButton::clicked, this, [this] {
            if (m_ctrl)
                m_ctrl->retryInitial();
        });
        auto *error = new kit::EmptyState(kit::Icon::cloudOff, u"無法載入訊息"_s, *m_ctrl->loadError(),
                                          kit::EmptyState::Options{.action = retry,
                                                                   .color = theme::AppTheme::scheme().error,
                                                                   .compact = true},
                                          m_body);
        // The new page is inserted at kError before the old one is removed, so the later pages
        // keep their indices. deleteLater lets the old page, whose retry click may have led here,
        // outlive the current event.
        QWidget *old = m_body->widget(kError);
        m_body->insertWidget(kError, error);
        m_body->removeWidget(old);
        old->deleteLater();
        m_error = error;
        m_body->setCurrentIndex(kError);
        return;
    }
    if (none) {
        m_body->setCurrentIndex(kEmpty);
        return;
    }
    m_view->setContact(displayName(), pictureUrl());
    m_view->setMoreAbove(m_ctrl->loadingOlder() || m_ctrl->hasMore());
    m_view->setMessages(m_ctrl->messages(), m_ctrl->localMessages());
    m_body->setCurrentIndex(kThread);
}

void ThreadPane::maybeLoadOlder()
{
    // Returns while the pane is hidden, the thread page is not shown, any load is in flight or
    // nothing more exists, so at most one older-page request runs at a time.
    if (!m_ctrl || !isVisible() || m_body->currentIndex() != kThread || m_ctrl->loading() || m_ctrl->loadingOlder() ||
        !m_ctrl->hasMore())
        return;
    if (m_view->nearTop())
        m_ctrl->loadOlder();
}

void ThreadPane::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateSize();
}

void ThreadPane::setBusy(bool busy)
{
    m_busy = busy;
    if (m_ctrl)
        updateHeader();
}

// Ignored while busy, without a controller or while hidden, so only one change runs at a time. The
// QPointer makes the reply a no-op if the pane is gone. Success shows the notice. A 409 reloads
// the detail and clears busy only after the reload. Any other error shows the API message, or the
// general error text. finish clears busy and runs after in every outcome.
void ThreadPane::applyChange(const models::inbox::ConversationChange &change, const QString &notice, const kit::NoticeOptions &options,
                             std::function<void()> after)
{
    if (m_busy || !m_ctrl || !isVisible())
        return;
    setBusy(true);
    QPointer<ThreadPane> self(this);
    m_ctrl->patch(change, [self, notice, options, after](const std::optional<core::ApiError> &error) {
        if (!self)
            return;
        const auto finish = [self, after] {
            if (!self)
                return;
            self->setBusy(false);
            if (after)
                after();
        };
        if (!error) {
            if (self->m_in.snack)
                self->m_in.snack(notice, options);
            return finish();
        }
        const auto *api = std::get_if<core::ApiException>(&*error);
        if (api && api->status == 409) {
            // Someone else changed it: show what it is now.
            self->m_ctrl->refreshDetail([self, finish] {
                if (self && self->m_in.snack)
                    self->m_in.snack(u"對話已被更新，已重新載入"_s, {});
                finish();
            });
            return;
        }
        const QString text = api ? api->message : core::errorText(*error);
        if (self->m_in.snack)
            self->m_in.snack(u"操作失敗："_s + text, kit::NoticeOptions{.error = true});
        finish();
    });
}

void ThreadPane::takeOver()
{
    if (m_ctrl)
        applyChange(core::changeBody(core::ConvAction::takeOver, m_ctrl->conversation()),
                    core::changeNotice(core::ConvAction::takeOver));
}

void ThreadPane::resumeAi()
{
    if (m_ctrl)
        applyChange(core::changeBody(core::ConvAction::handBack, m_ctrl->conversation()),
                    core::changeNotice(core::ConvAction::handBack));
}

void ThreadPane::reopen()
{
    if (m_ctrl)
        applyChange(core::changeBody(core::ConvAction::reopen, m_ctrl->conversation()),
                    core::changeNotice(core::ConvAction::reopen));
}

void ThreadPane::close()
{
    // The dialog opens with the current mode, the name and any note kept from a refused attempt.
    if (!m_ctrl || m_busy)
        return;
    const bool manual = m_ctrl->conversation().isManual();
    QPointer<ThreadPane> self(this);
    const QString note = m_closeNote;
    const qint64 id = m_ctrl->conversation().id;
    showCloseConversationDialog(
        this, manual, m_ctrl->conversation().name(),
        [self, manual, id, later = m_in.resumeAiLater](const std::optional<CloseResult> &result) {
            if (!result || !self || !self->isVisible() || !self->m_ctrl)
                return;
            // Only a manual conversation closed without choosing to resume AI gets the notice's
            // resume action.
            const bool staysManual = manual && !result->resumeAi;
            QString label = u"已結案（"_s + models::inbox::resolutionLabel(result->resolution) + u"）"_s;
            kit::NoticeOptions options;
            if (staysManual) {
                label += u"，目前仍為人工模式"_s;
                options.actionLabel = u"恢復 AI"_s;
                // The notice stays until it is used, maybe after this pane
                // has given way to another conversation's.
                options.action = [self, id, later] {
                    // The later callback, keyed by id, is preferred; otherwise the pane resumes AI
                    // itself if it still exists.
                    if (later)
                        later(id);
                    else if (self && self->m_ctrl)
                        self->applyChange(core::changeBody(core::ConvAction::resumeAi, self->m_ctrl->conversation()),
                                          core::changeNotice(core::ConvAction::resumeAi));
                };
            }
            const QString typed = result->note;
            // The note is kept until the change goes through, so a refused
            // closing loses nothing that was typed.
            self->m_closeNote = typed;
            // The typed note is cleared only once the conversation reads as closed, because after
            // runs on failure too.
            self->applyChange(result->toPatch(), label, options, [self, typed] {
                if (self && self->m_ctrl && self->m_ctrl->conversation().isClosed())
                    self->m_closeNote.clear();
            });
            // A non-blank note refreshes the panel right away, without waiting for the change to
            // answer.
            if (!typed.trimmed().isEmpty() && self->m_in.panelRefresh)
                self->m_in.panelRefresh();
            self->m_ctrl->poll(true);
        },
        note);
}

// Builds the empty state for when no conversation is chosen; the parent takes ownership.
QWidget *makeNoSelection(QWidget *parent)
{
    return new kit::EmptyState(kit::Icon::chat, u"選擇一則對話"_s,
                               u"從左側列表選擇顧客，就能查看對話紀錄並回覆。\nCtrl+F 搜尋、Alt+↑／Alt+↓ 切換對話。"_s,
                               kit::EmptyState::Options{.compact = true}, parent);
}

} // namespace widgets
