/*
 * Sends the panel's phone, note and tag edits to the customer record when one is loaded and the
 * panel is not in contact mode, and otherwise to the LINE contact by user id. savePhone and
 * saveNote compare the trimmed field text with the last value sent. They move that mark forward
 * before the request and put it back on failure. save marks a field as saving, then as saved or
 * failed, while put picks the endpoint and merges the answer into the panel's state. dispose
 * gathers whatever still differs from the marks and sends it once, through a client that can
 * outlive the panel, with a copy action on failure.
 */
#include "features/inbox/customer_panel.h"

#include "core/auth_controller.h"
#include "core/worker_api.h"
#include "core/worker_token_cache.h"
#include "core/workspace_controller.h"
#include "features/shared/customer_views.h"
#include "widgets/common/button.h"
#include "widgets/common/text_field.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPlainTextEdit>
#include <QTimer>

// What staff type in the panel goes back to the customer record, or to the
// LINE contact where there is none; what is left unsaved goes on closing.

using namespace Qt::StringLiterals;
using models::customers::Customer;

namespace widgets {

void InboxCustomerPanel::savePhone()
{
    // Nothing is sent before seed has set the marks, or after dispose.
    if (!m_seeded || m_disposed)
        return;
    const QString text = m_phone->text().trimmed();
    // Trimming makes " 0912 " equal to a stored "0912", so that edit sends nothing.
    if (text == m_lastPhone)
        return;
    // The mark moves before the answer arrives, so the same text is not sent twice; the failure
    // callback restores the old mark, and unsavedFields then reports the field again.
    const QString old = m_lastPhone;
    m_lastPhone = text;
    save(u"phone"_s, {.phone = text}, [this, old] { m_lastPhone = old; });
}

void InboxCustomerPanel::saveNote()
{
    if (!m_seeded || m_disposed)
        return;
    const QString text = m_note->toPlainText().trimmed();
    if (text == m_lastNote)
        return;
    const QString old = m_lastNote;
    m_lastNote = text;
    save(u"note"_s, {.note = text}, [this, old] { m_lastNote = old; });
}

void InboxCustomerPanel::setTags(const QStringList &tags)
{
    // No rollback callback is passed, so a failed tag save is reported only through the notice.
    if (m_disposed || !hasRecord())
        return;
    save(u"tags"_s, {.tags = tags}, {});
}

void InboxCustomerPanel::save(const QString &field, const Customer::Changes &changes, std::function<void()> failed)
{
    // m_saving names the field in flight, so renderMarks can show it before the request goes out.
    m_saving = field;
    renderMarks();
    put(changes, this, [this, field, failed](const std::optional<core::ApiError> &error) {
        // Once disposed, the answer is dropped: no rollback, notice or render touches a panel that
        // is closing.
        if (m_disposed)
            return;
        if (!error) {
            m_saved = field;
            m_savedTimer->start();
        } else {
            if (failed)
                failed();
            if (m_in.notice)
                m_in.notice(u"儲存失敗："_s + core::customerErrorText(*error), {});
        }
        m_saving.clear();
        render();
    });
}

void InboxCustomerPanel::put(const Customer::Changes &changes, QObject *context,
                             std::function<void(const std::optional<core::ApiError> &)> done)
{
    // Without an api the changes are dropped and done is not called.
    if (!m_in.api)
        return;
    // Contact mode, or no loaded record, sends the change to the LINE contact; a contact in the
    // answer replaces m_contact, and tag changes go to applyTags so the conversation shows them.
    if (m_contactMode || !m_detail) {
        m_customers.updateContact(m_in.lineUserId, changes, context,
                                  [this, changes, done](const core::ApiResult<std::optional<Contact>> &r) {
                                      if (m_disposed)
                                          return;
                                      if (!r.ok()) {
                                          done(r.error());
                                          return;
                                      }
                                      if (r.value()) {
                                          m_contact = *r.value();
                                          if (changes.tags && m_in.applyTags)
                                              m_in.applyTags(m_contact->tags);
                                      }
                                      done(std::nullopt);
                                  });
        return;
    }
    m_customers.update(m_detail->customer.id, changes, context, [this, changes, done](const core::ApiResult<Customer> &r) {
        // If the record was cleared while the request ran, the answer is ignored and done is not
        // called.
        if (m_disposed || !m_detail)
            return;
        if (!r.ok()) {
            done(r.error());
            return;
        }
        Customer c = r.value();
        // A returned customer with id 0 is treated as carrying no record, so the changes are
        // applied to the stored customer instead.
        if (c.id == 0)
            c = m_detail->customer.copyWith(changes);
        m_detail = m_detail->withCustomer(c);
        if (changes.tags && m_in.applyTags)
            m_in.applyTags(c.tags);
        done(std::nullopt);
    });
}

QStringList InboxCustomerPanel::unsavedFields() const
{
    QStringList out;
    // Before seed the marks are unset, so nothing counts as unsaved.
    if (!m_seeded)
        return out;
    if (m_phone->text().trimmed() != m_lastPhone)
        out << u"phone"_s;
    if (m_note->toPlainText().trimmed() != m_lastNote)
        out << u"note"_s;
    return out;
}

void InboxCustomerPanel::dispose()
{
    if (m_disposed)
        return;
    // Unsaved fields are read before m_disposed is set, because savePhone and saveNote stop
    // working once it is set; the flag then silences every pending answer.
    const QStringList fields = unsavedFields();
    m_disposed = true;
    m_savedTimer->stop();
    if (fields.isEmpty())
        return;
    Customer::Changes changes;
    QStringList texts;
    if (fields.contains(u"phone"_s)) {
        changes.phone = m_phone->text().trimmed();
        texts << *changes.phone;
    }
    if (fields.contains(u"note"_s)) {
        changes.note = m_note->toPlainText().trimmed();
        texts << *changes.note;
    }
    // The target is fixed now, using the same choice as put: the record id, or none for the LINE
    // contact.
    const std::optional<qint64> customerId =
        m_contactMode || !m_detail ? std::nullopt : std::optional<qint64>(m_detail->customer.id);
    // A failure reaches the inbox's notice with the unsaved text to copy.
    auto failed = [notice = m_in.notice, copy = texts.join(u"\n"_s)](const core::ApiError &error) {
        if (!notice)
            return;
        kit::NoticeOptions options;
        options.error = true;
        options.actionLabel = u"複製內容"_s;
        options.action = [copy] { QGuiApplication::clipboard()->setText(copy); };
        notice(u"儲存失敗："_s + core::customerErrorText(error), options);
    };
    // send captures only copies (id, changes, user id) and never this, so it can run after the
    // panel is gone; settled runs before the error check, so the owner is freed on both outcomes.
    const auto send = [customerId, changes, lineUserId = m_in.lineUserId](core::WorkerApi *api, QObject *context,
                                                                          std::function<void()> settled,
                                                                          std::function<void(const core::ApiError &)> failed) {
        const core::CustomerApi client(api);
        if (customerId)
            client.update(*customerId, changes, context, [settled, failed](const core::ApiResult<Customer> &r) {
                settled();
                if (!r.ok())
                    failed(r.error());
            });
        else
            client.updateContact(lineUserId, changes, context,
                                 [settled, failed](const core::ApiResult<std::optional<Contact>> &r) {
                                     settled();
                                     if (!r.ok())
                                         failed(r.error());
                                 });
    };
    // The page and its client may go right after the panel (leaving the
    // inbox, a shop switch): the save goes through a client of its own, bound
    // to this panel's shop, that lives until the answer.
    core::AuthController *auth = m_in.workspace ? m_in.workspace->auth() : nullptr;
    // Without auth or a shop id, or with a fixed base url, the panel's own api is used if it still
    // exists, with nothing to clean up.
    if (!auth || !m_shopId || (m_in.api && m_in.api->fixedBaseUrl())) {
        if (m_in.api)
            send(m_in.api.data(), m_in.api.data(), [] {}, failed);
        return;
    }
    // The new WorkerApi is parented to the token cache and the cache to auth; deleting the cache
    // once the answer settles also takes the api with it.
    auto *tokens = new core::WorkerTokenCache(auth, nullptr, auth);
    auto *api = new core::WorkerApi(tokens, *m_shopId, tokens);
    send(api, tokens, [tokens] { tokens->deleteLater(); }, failed);
}

} // namespace widgets
