/*
 * Shows the customer record beside an inbox conversation: a header with refresh and optional
 * close, over a stacked body whose pages are, in order, a skeleton, a failure state and the
 * scrollable record cards. load() looks the customer up by LINE userId; with no userId, or when
 * the lookup fails and no detail was ever loaded, the panel falls back to "contact mode" and shows
 * the contact passed in. After each answer, seed() copies phone and note into the long-lived
 * editors unless the user changed them, and render() picks the page from bodyState() and rebuilds
 * identity, bookings, save marks and tags. Leaving the phone or note field triggers its save
 * through eventFilter; m_saving and m_saved name the field whose mark is shown. m_disposed makes
 * every late callback a no-op.
 */
#include "features/inbox/customer_panel.h"

#include "features/staff/data/staff_api.h"
#include "features/staff/public/staff_create_dialog.h"

#include "core/auth_controller.h"
#include "core/worker_api.h"
#include "core/worker_token_cache.h"
#include "core/workspace_controller.h"
#include "theme/app_theme.h"
#include "theme/app_tokens.h"
#include "theme/color_scheme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "widgets/common/app_card.h"
#include "widgets/common/button.h"
#include "widgets/common/contact_avatar.h"
#include "widgets/common/copy_field.h"
#include "widgets/common/empty_state.h"
#include "widgets/common/field_frame.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/skeleton.h"
#include "widgets/common/spinner.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "features/customers/public/customer_detail.h"
#include "features/customers/public/customer_dialogs.h"
#include "features/shared/customer_views.h"
#include "core/open_requests.h"
#include "core/nav_registry.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpressionValidator>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using models::customers::Customer;
using models::customers::CustomerDetail;

namespace widgets {

namespace {
// Pixel sizes for the avatar, card header and header icon, and point sizes passed to setTextStyle
// for card titles and sub-headings.
constexpr int kPanelAvatar = 52;
constexpr int kCardHeader = 44;
constexpr int kHeaderIcon = 17;
constexpr double kCardTitle = 14.5;
constexpr double kSubHeading = 12.5;
constexpr int kMarkSpinner = 14;
// The note editor's height is held between these two line counts.
constexpr int kNoteLinesMin = 3;
constexpr int kNoteLinesMax = 8;
// Passed as the first skeleton card's second argument; the second card gets std::nullopt there.
constexpr int kSkeletonFirst = 168;
// The panel's fill in light mode; dark mode takes its colour from the scheme in paintEvent.
const QColor kLightBackground(0xFA, 0xF9, 0xF6);

// Empties a layout by always taking item 0 until none is left.
void clearLayout(QLayout *layout)
{
    // Widgets go through deleteLater, so one whose own signal started the rebuild is not destroyed
    // while its handler still runs.
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        else if (QLayout *inner = item->layout())
            clearLayout(inner);
        // Frees the layout item, which for spacers and stretches is all there is to free.
        delete item;
    }
}

// A card of the panel: a 44-pixel header (muted icon, title, the save mark
// at the right) above its content.
struct Card {
    // The outer card, to be added to the panel's column.
    kit::AppCard *card;
    // The column under the header, where callers add the card's content.
    QVBoxLayout *col;
    // The header's right-hand label where renderMarks shows a spinner or the saved tick.
    QLabel *mark;
};

// Builds the inner column (header row, then whatever the caller adds) and wraps it in an AppCard
// with lg margins on the left, right and bottom but none on top, so the 44-pixel header sits at
// the card's top edge.
Card makeCard(kit::Icon icon, const QString &title, QWidget *parent)
{
    auto *inner = new QWidget;
    auto *col = new QVBoxLayout(inner);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::sm);
    auto *head = new QWidget(inner);
    head->setFixedHeight(kCardHeader);
    auto *row = new QHBoxLayout(head);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(theme::space::sm);
    row->addWidget(new kit::IconView(icon, kHeaderIcon, theme::colorOf(theme::Role::onSurfaceVariant), head));
    auto *titleLabel = new kit::Text(title, theme::TextStyle::titleSmall, theme::Role::onSurface, head);
    titleLabel->setTextStyle(theme::TextStyle::titleSmall, kCardTitle);
    // Stretch 1 on the title pushes the mark label to the row's right end.
    row->addWidget(titleLabel, 1);
    auto *mark = new QLabel(head);
    // Starts as plain text; renderMarks later switches it to rich text for the coloured tick.
    mark->setObjectName(u"saveMark"_s);
    mark->setTextFormat(Qt::PlainText);
    row->addWidget(mark);
    col->addWidget(head);
    auto *card = new kit::AppCard(inner, QMargins(theme::space::lg, 0, theme::space::lg, theme::space::lg), {}, {}, {},
                                  parent);
    return {card, col, mark};
}

kit::Text *subHeading(const QString &text, QWidget *parent)
{
    auto *t = new kit::Text(text, theme::TextStyle::labelMedium, theme::Role::onSurfaceVariant, parent);
    // Same label style, resized to 12.5 with weight 600.
    t->setTextStyle(theme::TextStyle::labelMedium, kSubHeading, 600);
    return t;
}

kit::Text *mutedLine(const QString &text, QWidget *parent)
{
    return new kit::Text(text, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, parent);
}

} // namespace

// The page order built here is relied on later: render() switches to index 2 for the record and
// puts each new failure state at index 1.
InboxCustomerPanel::InboxCustomerPanel(const Inputs &in, QWidget *parent)
    : QWidget(parent), m_in(in), m_customers(in.api.data()), m_contact(in.contact), m_savedTimer(new QTimer(this))
{
    setObjectName(u"inboxCustomerPanel"_s);
    // The background is not painted through the style; paintEvent fills it.
    setAttribute(Qt::WA_StyledBackground, false);
    // Without a workspace, m_shopId is left as it was.
    if (m_in.workspace)
        m_shopId = m_in.workspace->workspaceIdParam();
    // Single-shot: the saved tick disappears kSavedMarkMs after the timer is last started.
    m_savedTimer->setSingleShot(true);
    m_savedTimer->setInterval(kSavedMarkMs);
    connect(m_savedTimer, &QTimer::timeout, this, [this] {
        m_saved.clear();
        renderMarks();
    });

    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(buildHeader());

    // m_body must exist before buildSkeleton, which parents its page to it.
    m_body = new QStackedWidget(this);
    m_body->addWidget(buildSkeleton());
    // The failure state is made for each failure's text (render()).
    m_errorState = new QWidget(m_body);
    m_body->addWidget(m_errorState);
    // The record page scrolls; the skeleton and failure pages do not.
    auto *scroll = new kit::ScrollArea(m_body);
    scroll->setContent(buildRecord());
    m_body->addWidget(scroll);
    col->addWidget(m_body, 1);

    // paintEvent reads the colours at paint time, so a repaint is enough after a theme change.
    connect(theme::AppTheme::instance(), &theme::AppTheme::changed, this, qOverload<>(&QWidget::update));
    // Called last because contact mode renders at once and needs every widget built.
    load();
}

// The title with the refresh, and the close where the panel slides over.
QWidget *InboxCustomerPanel::buildHeader()
{
    auto *head = new QWidget(this);
    auto *headRow = new QHBoxLayout(head);
    headRow->setContentsMargins(theme::space::lg, theme::space::md, theme::space::sm, theme::space::sm);
    headRow->addWidget(new kit::Text(u"顧客資料"_s, theme::TextStyle::titleMedium, theme::Role::onSurface, head), 1);
    m_refresh = new kit::IconButton(kit::Icon::refresh, u"重新整理顧客資料"_s, head);
    m_refresh->setObjectName(u"panelRefresh"_s);
    // Calls load() with its default argument, which may show the skeleton and disable this button
    // until the answer arrives.
    connect(m_refresh, &QAbstractButton::clicked, this, [this] { load(); });
    headRow->addWidget(m_refresh);
    // The close button exists only when a close callback was given; otherwise setCloseShown does
    // nothing.
    if (m_in.close) {
        m_closeButton = new kit::IconButton(kit::Icon::close, u"關閉（Esc）"_s, head);
        m_closeButton->setObjectName(u"panelClose"_s);
        connect(m_closeButton, &QAbstractButton::clicked, this, [this] {
            // Checked again at click time, as m_in can change after construction.
            if (m_in.close)
                m_in.close();
        });
        headRow->addWidget(m_closeButton);
    }
    return head;
}

QWidget *InboxCustomerPanel::buildSkeleton()
{
    // Parented to m_body, so buildSkeleton must run after m_body is created.
    m_skeleton = new QWidget(m_body);
    auto *skeletonCol = new QVBoxLayout(m_skeleton);
    skeletonCol->setContentsMargins(theme::space::md, theme::space::sm, theme::space::md, theme::space::md);
    skeletonCol->setSpacing(theme::space::md);
    skeletonCol->addWidget(new kit::SkeletonCard(3, kSkeletonFirst, m_skeleton));
    skeletonCol->addWidget(new kit::SkeletonCard(2, std::nullopt, m_skeleton));
    // The stretch keeps the two placeholder cards at the top.
    skeletonCol->addStretch(1);
    return m_skeleton;
}

// The record's cards: identity, contact and note, tags, bookings and the
// LINE userId.
QWidget *InboxCustomerPanel::buildRecord()
{
    // No parent yet; the scroll area takes it through setContent.
    m_record = new QWidget;
    auto *cards = new QVBoxLayout(m_record);
    cards->setContentsMargins(theme::space::md, theme::space::xs, theme::space::md, theme::space::lg);
    cards->setSpacing(theme::space::md);

    // Identity: rebuilt whenever the record changes.
    m_identity = new QWidget;
    m_identityCol = new QVBoxLayout(m_identity);
    m_identityCol->setContentsMargins(0, 0, 0, 0);
    m_identityCol->setSpacing(theme::space::sm);
    // The identity card's content is refilled by renderIdentity on every render.
    cards->addWidget(new kit::AppCard(m_identity, theme::insets(theme::space::lg), {}, {}, {}, m_record));
    cards->addWidget(buildContactCard());
    cards->addWidget(buildTagsCard());
    cards->addWidget(buildBookingsCard());
    // Without a LINE userId there is no card, and m_lineCard stays null, which hasLineCard
    // reports.
    if (!m_in.lineUserId.isEmpty()) {
        const Card lineCard = makeCard(kit::Icon::badge, u"LINE userId"_s, m_record);
        auto *copy = new kit::CopyField(m_in.lineUserId, u"LINE userId"_s, lineCard.card);
        // Only the notice is added here; the copying belongs to CopyField.
        connect(copy->copyButton(), &QAbstractButton::clicked, this, [this] {
            if (m_in.notice)
                m_in.notice(u"已複製 LINE userId"_s, {});
        });
        lineCard.col->addWidget(copy);
        m_lineCard = lineCard.card;
        cards->addWidget(m_lineCard);
    }
    cards->addStretch(1);
    return m_record;
}

// Phone and note: the same editors for the panel's whole life, so typed
// text survives every reload.
QWidget *InboxCustomerPanel::buildContactCard()
{
    const Card contactCard = makeCard(kit::Icon::contactCard, u"聯絡與備註"_s, m_record);
    m_contactMark = contactCard.mark;
    m_phone = new kit::TextField(contactCard.card);
    m_phone->setObjectName(u"panelPhone"_s);
    m_phone->setPlaceholder(u"電話（尚未填寫）"_s);
    m_phone->setLeadingIcon(kit::Icon::contactCard);
    m_phone->editor()->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    // Typing is limited to text the kPhoneCharacters pattern accepts.
    m_phone->editor()->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QString::fromLatin1(kPhoneCharacters)), m_phone));
    // Lets eventFilter save on focus-out and turn Enter into leaving the field.
    m_phone->editor()->installEventFilter(this);
    contactCard.col->addWidget(m_phone);
    m_note = new QPlainTextEdit(contactCard.card);
    m_note->setObjectName(u"panelNote"_s);
    m_note->setPlaceholderText(u"備註：偏好週末、對某成分過敏…"_s);
    // Tab leaves the editor instead of inserting a tab, so leaving it by keyboard also fires the
    // focus-out save.
    m_note->setTabChangesFocus(true);
    kit::styleTextArea(m_note);
    const int line = QFontMetrics(m_note->font()).lineSpacing();
    // Height in whole lines plus lg padding: with a line spacing of 20 and lg of 16, it runs from
    // 76 to 176 pixels.
    m_note->setMinimumHeight(line * kNoteLinesMin + theme::space::lg);
    m_note->setMaximumHeight(line * kNoteLinesMax + theme::space::lg);
    // Lets eventFilter save the note when focus leaves it.
    m_note->installEventFilter(this);
    connect(m_note, &QPlainTextEdit::textChanged, this, [this] {
        // The limit counts what a reader sees as characters.
        const QString text = m_note->toPlainText();
        // Text past kNoteMax is cut to its first kNoteMax characters.
        if (text.size() > kNoteMax) {
            // Blocks textChanged while the text is replaced, so this handler does not run again on
            // its own change.
            QSignalBlocker block(m_note);
            m_note->setPlainText(text.left(kNoteMax));
            // setPlainText puts the cursor at the start; moving it to the end keeps typing where
            // it was.
            m_note->moveCursor(QTextCursor::End);
        }
        // Redrawn after every change, as "length / limit".
        m_noteCounter->setText(QString::number(m_note->toPlainText().size()) + u" / "_s + QString::number(kNoteMax));
    });
    contactCard.col->addWidget(m_note);
    auto *noteFoot = new QHBoxLayout;
    noteFoot->addWidget(mutedLine(u"離開欄位自動儲存"_s, contactCard.card), 1);
    m_noteCounter = mutedLine(u"0 / "_s + QString::number(kNoteMax), contactCard.card);
    noteFoot->addWidget(m_noteCounter);
    contactCard.col->addLayout(noteFoot);
    return contactCard.card;
}

QWidget *InboxCustomerPanel::buildTagsCard()
{
    const Card tagsCard = makeCard(kit::Icon::layers, u"標籤"_s, m_record);
    m_tagsMark = tagsCard.mark;
    m_tags = new CustomerTagsEditor(tagsCard.card);
    m_tags->setObjectName(u"panelTags"_s);
    // Each change in the editor goes to setTags.
    connect(m_tags, &CustomerTagsEditor::tagsChanged, this, &InboxCustomerPanel::setTags);
    tagsCard.col->addWidget(m_tags);
    return tagsCard.card;
}

QWidget *InboxCustomerPanel::buildBookingsCard()
{
    const Card bookingsCard = makeCard(kit::Icon::eventNote, u"預約"_s, m_record);
    // Created without a parent; adding it to the header row below reparents it.
    m_allBookings = new kit::Button(u"全部"_s, kit::Button::Variant::text);
    m_allBookings->setObjectName(u"panelAllBookings"_s);
    // Hidden until renderBookings finds more past bookings than it shows.
    m_allBookings->hide();
    connect(m_allBookings, &QAbstractButton::clicked, this, &InboxCustomerPanel::openCustomer);
    // Placed in the card's header row, after the save mark.
    bookingsCard.mark->parentWidget()->layout()->addWidget(m_allBookings);
    m_bookingsBox = new QWidget(bookingsCard.card);
    m_bookingsCol = new QVBoxLayout(m_bookingsBox);
    m_bookingsCol->setContentsMargins(0, 0, 0, 0);
    m_bookingsCol->setSpacing(theme::space::xs);
    bookingsCard.col->addWidget(m_bookingsBox);
    return bookingsCard.card;
}

InboxCustomerPanel::~InboxCustomerPanel()
{
    // Teardown goes through dispose(), which also guards the callbacks still pending.
    dispose();
}

bool InboxCustomerPanel::hasRecord() const
{
    // In contact mode only the contact counts, otherwise only the loaded detail.
    return m_contactMode ? m_contact.has_value() : m_detail.has_value();
}

QString InboxCustomerPanel::recordPhone() const
{
    // Reads from the source the mode selects, and gives an empty string when that source is
    // missing.
    return m_contactMode ? (m_contact ? m_contact->phone : QString()) : (m_detail ? m_detail->customer.phone : QString());
}

QString InboxCustomerPanel::recordNote() const
{
    return m_contactMode ? (m_contact ? m_contact->note : QString()) : (m_detail ? m_detail->customer.note : QString());
}

QStringList InboxCustomerPanel::recordTags() const
{
    // Same choice as the phone and note, for the tag list.
    return m_contactMode ? (m_contact ? m_contact->tags : QStringList())
                         : (m_detail ? m_detail->customer.tags : QStringList());
}

// A record wins over loading and failure, so a reload or an error over an existing record keeps it
// shown. Without a record, the failure page shows only when nothing is loading and an error text
// is set; otherwise the skeleton.
QString InboxCustomerPanel::bodyState() const
{
    if (hasRecord())
        return u"record"_s;
    if (m_loading || !m_in.detailError)
        return u"skeleton"_s;
    return u"error"_s;
}

void InboxCustomerPanel::load(bool quiet)
{
    // Nothing runs once the panel is disposed.
    if (m_disposed)
        return;
    // No LINE userId: no request is made and the contact is shown at once; the tag store load
    // below is skipped too.
    if (m_in.lineUserId.isEmpty()) {
        m_contactMode = true;
        m_loading = false;
        seed();
        render();
        return;
    }
    // A quiet load leaves m_loading unset, so the current page and an enabled refresh button stay
    // as they are while it runs.
    if (!quiet) {
        m_loading = true;
        render();
    }
    // Passing this as context ties the answer to the panel's life; m_disposed covers the time
    // after dispose() but before destruction.
    m_customers.byLine(m_in.lineUserId, this, [this](const core::ApiResult<CustomerDetail> &r) {
        if (m_disposed)
            return;
        if (r.ok()) {
            // A success replaces the detail and always leaves contact mode.
            m_detail = r.value();
            m_contactMode = false;
        } else if (!m_detail) {
            // No customer for this LINE user (or none reachable): the contact.
            m_contactMode = true;
        }
        m_loading = false;
        seed();
        render();
    });
    // Runs on every lookup, quiet or not.
    core::CustomerTagStore::instance().load(m_customers);
}

void InboxCustomerPanel::seed()
{
    // Before any record exists the editors are left alone.
    if (!hasRecord())
        return;
    const QString phone = recordPhone();
    const QString note = recordNote();
    // A field the user changed and did not save keeps the user's text. One
    // left as it was follows the record even while focused: leaving it
    // would otherwise save the older value over the newer one.
    if (m_phone->text().trimmed() == m_lastPhone && m_phone->text() != phone)
        m_phone->setText(phone);
    if (m_note->toPlainText().trimmed() == m_lastNote && m_note->toPlainText() != note) {
        // Focus is read before setPlainText, which resets the cursor.
        const bool focused = m_note->hasFocus();
        m_note->setPlainText(note);
        if (focused)
            m_note->moveCursor(QTextCursor::End);
    }
    // Updated even when the user's text was kept, so the next seed compares against the newest
    // record.
    m_lastPhone = phone.trimmed();
    m_lastNote = note.trimmed();
    m_seeded = true;
}

bool InboxCustomerPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Enter in the phone field clears focus, which sends FocusOut and so savePhone; the key is
    // consumed so it goes no further.
    if (watched == m_phone->editor()) {
        if (event->type() == QEvent::FocusOut)
            savePhone();
        else if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                m_phone->editor()->clearFocus();
                return true;
            }
        }
    } else if (watched == m_note && event->type() == QEvent::FocusOut) {
        saveNote();
    }
    // Events not consumed above continue to the base handler.
    return QWidget::eventFilter(watched, event);
}


void InboxCustomerPanel::setContact(const std::optional<Contact> &contact)
{
    // A nullopt contact is ignored, so a loaded contact is never cleared here.
    if (m_disposed || !contact)
        return;
    // An unchanged contact, compared by its JSON, skips the rebuild.
    if (m_contact && m_contact->toJson() == contact->toJson())
        return;
    m_contact = contact;
    // Outside contact mode the editors follow the detail, not the contact.
    if (m_contactMode)
        seed();
    render();
}

void InboxCustomerPanel::setBookings(const QList<models::inbox::UpcomingBooking> &bookings)
{
    if (m_disposed)
        return;
    m_in.bookings = bookings;
    // With a detail loaded, the bookings come from it and this list is only stored.
    if (!m_detail)
        renderBookings();
}

void InboxCustomerPanel::setDetailError(const std::optional<QString> &error)
{
    // An unchanged error does nothing, so the failure page is not rebuilt.
    if (m_disposed || error == m_in.detailError)
        return;
    m_in.detailError = error;
    render();
}

void InboxCustomerPanel::setRefreshCounter(int counter)
{
    if (m_disposed || counter == m_in.refreshCounter)
        return;
    m_in.refreshCounter = counter;
    // A changed counter reloads quietly: the current record stays visible until the answer
    // arrives.
    load(true);
}

void InboxCustomerPanel::setCloseShown(bool shown)
{
    if (m_closeButton)
        m_closeButton->setVisible(shown);
}

void InboxCustomerPanel::setStaffMemberId(std::optional<qint64> id)
{
    // render() rebuilds the identity card, so the staff pill and staff button follow the new id.
    if (m_disposed || id == m_in.staffMemberId)
        return;
    m_in.staffMemberId = id;
    render();
}

QString InboxCustomerPanel::shownName() const
{
    // The customer's label in record mode; otherwise the contact's name, or empty without a
    // contact.
    if (!m_contactMode && m_detail)
        return m_detail->customer.label();
    return m_contact ? m_contact->name() : QString();
}

QStringList InboxCustomerPanel::pillLabels() const
{
    QStringList out;
    // The same rule as renderIdentity: the contact's flag wins when there is a contact, and with
    // neither source the panel counts as a friend.
    const bool followed = m_contact ? m_contact->followed : (m_detail ? m_detail->customer.followed : true);
    out << (followed ? u"LINE 好友"_s : u"已封鎖／非好友"_s);
    if (m_in.staffMemberId)
        out << u"員工"_s;
    // The blocked pill needs a customer in record mode.
    if (!m_contactMode && m_detail && m_detail->customer.blocked)
        out << u"顧客已封鎖"_s;
    return out;
}

bool InboxCustomerPanel::hasLineCard() const
{
    return m_lineCard != nullptr;
}

void InboxCustomerPanel::render()
{
    // Refresh is off only while a non-quiet load runs.
    m_refresh->setEnabled(!m_loading);
    const QString state = bodyState();
    if (state == "error"_L1) {
        // The failure page is rebuilt only when the error text differs from the one it was built
        // for, or none was built yet.
        if (m_errorFor != *m_in.detailError || !m_errorFor.has_value()) {
            auto *retry = new kit::Button(u"重試"_s, kit::Button::Variant::filled, kit::Icon::refresh);
            retry->setObjectName(u"panelRetry"_s);
            connect(retry, &QAbstractButton::clicked, this, [this] {
                // The refreshDetail callback may answer after the panel is gone; the QPointer and
                // m_disposed checks make that a no-op.
                QPointer<InboxCustomerPanel> self(this);
                const auto then = [self] {
                    if (self && !self->m_disposed)
                        self->load();
                };
                // With refreshDetail, the panel reloads only after that callback calls back;
                // without it, it reloads at once.
                if (m_in.refreshDetail)
                    m_in.refreshDetail(then);
                else
                    then();
            });
            auto *fresh = new kit::EmptyState(kit::Icon::block, u"無法載入顧客資料"_s, *m_in.detailError,
                                              kit::EmptyState::Options{.action = retry, .compact = true}, m_body);
            // Inserted at 1 before the old page is removed, so the pages go skeleton, new, old,
            // record and then skeleton, new, record: the record stays at index 2.
            m_body->insertWidget(1, fresh);
            m_body->removeWidget(m_errorState);
            m_errorState->deleteLater();
            m_errorState = fresh;
            m_errorFor = *m_in.detailError;
        }
        m_body->setCurrentWidget(m_errorState);
        return;
    }
    if (state == "skeleton"_L1) {
        m_body->setCurrentWidget(m_skeleton);
        return;
    }
    m_body->setCurrentIndex(2);  // the record
    renderIdentity();
    renderBookings();
    renderMarks();
    // The editor shows the record's tags; a failed save leaves them as they were.
    m_tags->setTags(recordTags());
    // The tag editor stays read-only while a tags save is under way.
    m_tags->setEditable(m_saving != "tags"_L1);
}

void InboxCustomerPanel::renderIdentity()
{
    // The whole identity card is rebuilt from scratch each time.
    clearLayout(m_identityCol);
    // Customer data is used only in record mode; in contact mode this stays null even if an old
    // detail exists.
    const Customer *customer = !m_contactMode && m_detail ? &m_detail->customer : nullptr;
    const QString name = shownName();
    QString picture = customer ? customer->pictureUrl : QString();
    // A customer without a picture borrows the contact's.
    if (picture.isEmpty() && m_contact)
        picture = m_contact->pictureUrl;
    const QString lineName = customer ? customer->displayName : (m_contact ? m_contact->displayName : QString());

    auto *top = new QHBoxLayout;
    top->setSpacing(theme::space::md);
    top->addWidget(new kit::ContactAvatar(name, picture, kPanelAvatar, m_identity), 0, Qt::AlignTop);
    auto *names = new QVBoxLayout;
    names->setSpacing(theme::space::xxs);
    auto *nameLabel = new kit::Text(name, theme::TextStyle::titleMedium, theme::Role::onSurface, m_identity);
    nameLabel->setObjectName(u"panelName"_s);
    nameLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Ignored horizontally, so a long name does not widen the panel.
    nameLabel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    names->addWidget(nameLabel);
    // The LINE display name shows only when it is set and differs from the shown name.
    if (!lineName.isEmpty() && lineName != name)
        names->addWidget(mutedLine(u"LINE："_s + lineName, m_identity));
    auto *pills = new kit::FlowLayout(nullptr, theme::space::xs, theme::space::xs);
    const bool followed = m_contact ? m_contact->followed : (customer ? customer->followed : true);
    pills->addWidget(followed ? new kit::StatusPill(u"LINE 好友"_s, kit::StatusTone::success, std::nullopt, true, {},
                                                    m_identity)
                              : new kit::StatusPill(u"已封鎖／非好友"_s, kit::StatusTone::danger, std::nullopt, true, {},
                                                    m_identity));
    if (m_in.staffMemberId)
        pills->addWidget(new kit::StatusPill(u"員工"_s, kit::StatusTone::brand, kit::Icon::badge, false,
                                             u"在員工名單中：不會被當成一般顧客群發"_s, m_identity));
    if (customer && customer->blocked)
        pills->addWidget(new kit::StatusPill(u"顧客已封鎖"_s, kit::StatusTone::danger, kit::Icon::block, false,
                                             u"在顧客名冊中被封鎖：LINE 預約需要人工確認，也不會收到群發"_s, m_identity));
    names->addLayout(pills);
    top->addLayout(names, 1);
    m_identityCol->addLayout(top);
    // The stats grid needs a customer; the contact alone has none.
    if (customer) {
        auto *stats = new CustomerStatsGrid(true, m_identity);
        stats->setCustomer(*customer);
        m_identityCol->addWidget(stats);
    }
    // The staff button is offered under the LINE name when there is one, else the shown name.
    m_staffButton = makeStaffButton(lineName.isEmpty() ? name : lineName, picture);
    kit::Button *open = nullptr;
    // Opening the customer needs a customer and the workspace's "customers" permission.
    if (customer && m_in.workspace && m_in.workspace->can(u"customers"_s)) {
        open = new kit::Button(u"查看顧客資料"_s, kit::Button::Variant::text);
        open->setParent(m_identity);
        open->setObjectName(u"panelOpenCustomer"_s);
        open->setTrailingIcon(kit::Icon::arrowForward);
        open->setFullWidth(true);
        connect(open, &QAbstractButton::clicked, this, &InboxCustomerPanel::openCustomer);
    }
    // The footer holds one or both buttons, each taking half the width.
    if (open || m_staffButton) {
        auto *footer = new QHBoxLayout;
        footer->setSpacing(0);
        if (open) {
            // Half the width when there is room; in a narrow column the
            // customer's label stays whole and the staff button gives way.
            if (m_staffButton)
                open->setMinimumWidth(open->sizeHint().width());
            footer->addWidget(open, 1);
        }
        if (open && m_staffButton) {
            // A one-pixel rule in the scheme's outlineVariant separates the two buttons; it is
            // added only when both exist.
            auto *rule = new QFrame(m_identity);
            rule->setFrameShape(QFrame::NoFrame);
            rule->setFixedWidth(1);
            rule->setAutoFillBackground(true);
            QPalette pal = rule->palette();
            pal.setColor(QPalette::Window, theme::AppTheme::scheme().outlineVariant);
            rule->setPalette(pal);
            footer->addWidget(rule);
        }
        if (m_staffButton)
            footer->addWidget(m_staffButton, 1);
        m_identityCol->addLayout(footer);
    }
}

kit::Button *InboxCustomerPanel::makeStaffButton(const QString &name, const QString &picture)
{
    const core::WorkspaceController *ws = m_in.workspace;
    // No button without a LINE userId or a workspace.
    if (m_in.lineUserId.isEmpty() || !ws)
        return nullptr;
    const bool supported = core::staffSupported(ws);
    kit::Button *b = nullptr;
    // For a staff member, a "view staff" button needs staff support and view permission.
    if (m_in.staffMemberId) {
        if (!supported || !core::canViewStaff(ws))
            return nullptr;
        b = new kit::Button(u"查看員工"_s, kit::Button::Variant::text, kit::Icon::badge);
        const qint64 id = *m_in.staffMemberId;
        connect(b, &QAbstractButton::clicked, this, [this, id] { openStaff(id); });
    } else {
        if (!core::canEditStaff(ws))
            return nullptr;
        // Otherwise making staff needs edit permission; without staff support the button is shown
        // disabled with a tooltip.
        if (supported) {
            b = new kit::Button(u"設為員工"_s, kit::Button::Variant::text, kit::Icon::badge);
            connect(b, &QAbstractButton::clicked, this, [this, name, picture] { makeStaff(name, picture); });
        } else {
            b = new kit::Button(u"設為員工（需更新）"_s, kit::Button::Variant::text, kit::Icon::badge);
            b->setEnabled(false);
            b->setToolTip(u"需要先把雲端客服更新到 0.10.0"_s);
        }
    }
    // Parented to the identity widget, so the next renderIdentity deletes it along with its
    // footer.
    b->setParent(m_identity);
    b->setObjectName(u"panelStaff"_s);
    b->setFullWidth(true);
    return b;
}

void InboxCustomerPanel::openStaff(qint64 id)
{
    if (!m_in.workspace)
        return;
    // Uses the shop id from the customer API, not m_shopId.
    core::StaffNav::open(m_customers.shopId(), id);
    core::AppNav::go(u"staff.list"_s);
}

void InboxCustomerPanel::makeStaff(const QString &name, const QString &picture)
{
    QPointer<InboxCustomerPanel> self(this);
    // The dialog answers later; the QPointer and m_disposed checks cover a panel closed in the
    // meantime, and a nullopt result (no staff made) does nothing.
    showStaffCreateDialog(this, m_in.api, name, m_in.lineUserId, picture, m_in.workspace,
                          [self](std::optional<StaffCreateResult> result) {
                              if (!self || self->m_disposed || !result)
                                  return;
                              self->staffMade(*result);
                          });
}

void InboxCustomerPanel::staffMade(const StaffCreateResult &result)
{
    const qint64 id = result.member.id;
    // The caller hears of the new id first, then the panel re-renders with it.
    if (m_in.applyStaff)
        m_in.applyStaff(id);
    setStaffMemberId(id);
    const QString label = result.member.label();
    QString text;
    // The first matching case gives the message: already staff, then a failed booking-staff add
    // with its error, then a successful add, then plain.
    if (result.alreadyStaff)
        text = u"「"_s + label + u"」已經是員工"_s;
    else if (result.resourceError)
        text = u"已將「"_s + label + u"」設為員工，但新增預約人員失敗："_s + *result.resourceError;
    else if (result.resource)
        text = u"已將「"_s + label + u"」設為員工，並新增為預約人員"_s;
    else
        text = u"已將「"_s + label + u"」設為員工"_s;
    // Without a notice callback, the state still updates but no message is shown.
    if (!m_in.notice)
        return;
    kit::NoticeOptions options;
    options.actionLabel = u"查看員工"_s;
    QPointer<InboxCustomerPanel> self(this);
    // The notice action may run after the panel is gone, hence the QPointer.
    options.action = [self, id] {
        if (self)
            self->openStaff(id);
    };
    m_in.notice(text, options);
}

void InboxCustomerPanel::openCustomer()
{
    // Needs a loaded detail; contact mode has no customer to open.
    if (!m_detail || !m_in.workspace)
        return;
    core::OpenRequest::customer().request(m_customers.shopId(), m_detail->customer.id);
    core::AppNav::go(u"customers.list"_s);
}

void InboxCustomerPanel::renderBookings()
{
    clearLayout(m_bookingsCol);
    // One "now" splits upcoming from past, so a booking cannot land in both lists.
    const QDateTime now = QDateTime::currentDateTime();
    // Record mode takes the detail's upcoming bookings; otherwise the list from setBookings.
    const QList<models::inbox::UpcomingBooking> upcoming =
        m_detail && !m_contactMode ? m_detail->upcoming(now) : m_in.bookings;
    m_bookingsCol->addWidget(subHeading(u"即將到來"_s, m_bookingsBox));
    if (upcoming.isEmpty())
        m_bookingsCol->addWidget(mutedLine(u"沒有即將到來的預約"_s, m_bookingsBox));
    for (const auto &b : upcoming)
        m_bookingsCol->addWidget(bookingTile(b));
    // Past bookings exist only with a detail in record mode.
    if (m_detail && !m_contactMode) {
        const auto past = m_detail->past(now);
        m_bookingsCol->addSpacing(theme::space::sm);
        m_bookingsCol->addWidget(subHeading(u"過去"_s, m_bookingsBox));
        if (past.isEmpty())
            m_bookingsCol->addWidget(mutedLine(u"還沒有預約紀錄"_s, m_bookingsBox));
        // At most kPastShown past tiles are shown.
        for (qsizetype i = 0; i < std::min<qsizetype>(past.size(), kPastShown); ++i)
            m_bookingsCol->addWidget(bookingTile(past.at(i)));
    }
    const int pastCount = m_detail && !m_contactMode ? int(m_detail->past(now).size()) : 0;
    // With 12 past bookings and a cap of 5, five tiles show and the header button reads "全部 12 筆";
    // it also needs the "customers" permission.
    const bool all = pastCount > kPastShown && m_in.workspace && m_in.workspace->can(u"customers"_s);
    m_allBookings->setVisible(all);
    if (all)
        m_allBookings->setText(u"全部 "_s + QString::number(pastCount) + u" 筆"_s);
}

QWidget *InboxCustomerPanel::bookingTile(const models::inbox::UpcomingBooking &b)
{
    // Each tile compares the booking with the clock at the moment it is built.
    auto *tile = new CustomerBookingTile(b, true, QDateTime::currentDateTime(), m_bookingsBox);
    const qint64 id = b.id;
    // Clicking a tile opens that booking by its id.
    connect(tile, &QAbstractButton::clicked, this, [this, id] { openBookingFromCustomer(m_in.workspace, id); });
    return tile;
}

void InboxCustomerPanel::renderMarks()
{
    // Clears the label's old spinner and text, then shows a spinner if one of the fields is
    // saving, else a tick if one was just saved, else leaves it empty.
    const auto markOf = [this](QLabel *label, const QStringList &fields) {
        for (auto *old : label->findChildren<QWidget *>())
            old->deleteLater();
        label->clear();
        const QColor ok = kit::toneSolid(kit::StatusTone::success);
        for (const QString &f : fields) {
            if (m_saving == f) {
                auto *ring = new kit::Spinner(kMarkSpinner, theme::colorOf(theme::Role::primary), label);
                ring->setObjectName(u"savingRing"_s);
                // The spinner fixes the label at 14 by 14; the other cases lift that limit again.
                label->setFixedSize(kMarkSpinner, kMarkSpinner);
                ring->show();
                return;
            }
        }
        for (const QString &f : fields) {
            if (m_saved == f) {
                label->setMinimumSize(0, 0);
                label->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
                kit::setRichText(label, u"<span style='color:%1'>✓ 已儲存</span>"_s.arg(ok.name()));
                label->setFont(theme::font(theme::TextStyle::labelMedium));
                return;
            }
        }
        label->setMinimumSize(0, 0);
        label->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
    };
    // The phone's mark wins over the note's.
    markOf(m_contactMark, m_saving == "phone"_L1 || m_saved == "phone"_L1 ? QStringList{u"phone"_s}
                                                                            : QStringList{u"note"_s});
    markOf(m_tagsMark, {u"tags"_s});
}

void InboxCustomerPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const auto &scheme = theme::AppTheme::scheme();
    // In dark mode surfaceContainerLow is used when the scheme sets it, else surface; light mode
    // uses the fixed colour above.
    p.fillRect(rect(), theme::AppTheme::dark() ? (scheme.surfaceContainerLow.isValid() ? scheme.surfaceContainerLow
                                                                                      : scheme.surface)
                                               : kLightBackground);
}

} // namespace widgets
