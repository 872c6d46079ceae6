/*
 * Keeps the signed-in user's state: token, account document, workspace list and choice, line
 * accounts, role, a pending two-factor challenge and the phase, and reports every change through
 * notify(). start() runs first: it reads the last email, the token and the workspace choice from
 * storage in that order, connects the app-state signal and the recheck timer once, then checks.
 * Server replies go through applyFresh(), which parses, stores and picks a phase with decide(), or
 * through goOffline() or dropSession() on failure. Each reply is compared with the token it was
 * sent with, so one arriving after a sign-out changes nothing.
 */
#include "core/auth_controller.h"

#include "core/net/session.h"

#include "app_info.h"
#include "core/caller_callback.h"
#include "core/clock.h"
#include "core/push_service.h"
#include "platform/platform_client.h"

#include <QGuiApplication>
#include <QJsonArray>
#include <QLoggingCategory>
#include <QPointer>
#include <QSysInfo>
#include <QTimer>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
using models::AccountStatus;
using models::LineAccounts;
using models::TwoFactorPending;
using models::WorkspaceRef;

namespace core {

namespace {

Q_LOGGING_CATEGORY(lcAuth, "ravosk.auth")

const QString kCheckFailed = u"無法確認帳號狀態，請稍後再試"_s;
const QString kBadLoginReply = u"登入回應不正確，請稍後再試"_s;
const QString kSignInAgain = u"請重新登入"_s;
const QString kSessionGone = u"登入已失效，請重新登入"_s;
const QString kCreateFailed = u"建立失敗，請稍後再試"_s;
// Used when a two-factor reply has no resend_after, so the wait before a new code becomes 60
// seconds.
constexpr int kDefaultResendSeconds = 60;

using DoneCallback = CallerCallback<>;
using TextCallback = CallerCallback<const std::optional<QString> &>;

// An id written as text ("12" for the number 12); empty for anything else.
QString idText(const QJsonValue &value)
{
    // Booleans, objects, arrays and null give empty, which callers treat as no id.
    if (value.isString())
        return value.toString();
    if (value.isDouble()) {
        const double d = value.toDouble();
        // A value is written as an integer only when it is whole and below 9e15 in size, within
        // the range a double holds exactly, so 12.0 gives "12".
        if (std::isfinite(d) && std::trunc(d) == d && std::fabs(d) < 9.0e15)
            return QString::number(qint64(d));
        // Fractions and very large numbers keep their shortest floating form: 12.5 gives "12.5"
        // and 1e16 gives "1e+16".
        return QString::number(d, 'g', QLocale::FloatingPointShortest);
    }
    return {};
}

// Seconds from a reply field: the whole part of a number, the default when
// missing; another kind is an error (none).
std::optional<qint64> secondsField(const QJsonObject &object, QLatin1StringView key, qint64 fallback)
{
    const QJsonValue value = object.value(key);
    // Null counts as missing, so both give the fallback.
    if (value.isUndefined() || value.isNull())
        return fallback;
    // A string or other kind gives none so the caller can report a malformed reply. A finite
    // number is clamped to ±86400 before its fraction is dropped: 90000 gives 86400 and 12.9 gives
    // 12.
    if (!value.isDouble() || !std::isfinite(value.toDouble()))
        return std::nullopt;
    // A day is more than any sane wait for a new code.
    return qint64(std::trunc(qBound(-86400.0, value.toDouble(), 86400.0)));
}

// "workspaces" as records: a non-list gives none listed, non-objects are
// skipped and entries without id dropped. A malformed entry fails it all.
std::optional<QList<WorkspaceRef>> parseWorkspaces(const QJsonValue &value, QString *error)
{
    QList<WorkspaceRef> out;
    // A missing or non-list value is an empty list, not a failure, so applyFresh() then replaces
    // the workspaces with none.
    if (!value.isArray())
        return out;
    const QJsonArray items = value.toArray();
    for (const QJsonValue &item : items) {
        if (!item.isObject())
            continue;
        // One entry that WorkspaceRef::fromJson rejects fails the whole list, with error as that
        // call filled it, so a partial list is never applied.
        auto ref = WorkspaceRef::fromJson(item.toObject(), error);
        if (!ref)
            return std::nullopt;
        // Entries with an empty id are dropped without an error.
        if (!ref->id.isEmpty())
            out.append(*ref);
    }
    return out;
}

} // namespace

AuthController::AuthController(ravosk::Messenger *messenger, QObject *parent)
    : AuthController(messenger, Options{}, parent)
{
}

// The clock falls back to the system clock. The network session and the license API are owned as
// QObject children, and the store works through the messenger.
AuthController::AuthController(ravosk::Messenger *messenger, Options options, QObject *parent)
    : QObject(parent),
      m_messenger(messenger),
      m_options(std::move(options)),
      m_clock(m_options.clock ? m_options.clock : Clock::system()),
      m_net(new net::Session(this)),
      m_api(new LicenseApi(m_options.accountServer, m_net, this)),
      m_store(messenger)
{
    // Known before start(), so a sign-in never reports the placeholder version.
    if (m_options.packageVersion) {
        // A packageVersion callback that gives none or empty text leaves m_appVersion untouched
        // here, and RAVOSK_APP_VERSION is then not used either.
        if (const auto version = m_options.packageVersion(); version && !version->isEmpty())
            m_appVersion = *version;
    } else {
        m_appVersion = QStringLiteral(RAVOSK_APP_VERSION);
    }
}

AuthController::~AuthController() = default;

// --- derived values ---

std::optional<WorkspaceRef> AuthController::currentWorkspace() const
{
    if (m_workspaces.isEmpty())
        return std::nullopt;
    // A stored choice counts only while that id is still listed. Otherwise it is ignored.
    if (m_workspaceId) {
        for (const WorkspaceRef &ws : m_workspaces) {
            if (ws.id == *m_workspaceId)
                return ws;
        }
    }
    // A single listed workspace is chosen without asking. With two or more and no listed choice
    // the answer is none.
    if (m_workspaces.size() == 1)
        return m_workspaces.first();
    return std::nullopt;
}

std::optional<QString> AuthController::workspaceIdParam() const
{
    if (const auto ws = currentWorkspace())
        return ws->id;
    return std::nullopt;
}

bool AuthController::needsWorkspaceChoice() const
{
    // Zero workspaces never asks for a choice. One is chosen implicitly, so only two or more
    // without a resolved choice do.
    return m_workspaces.size() > 1 && !currentWorkspace();
}

QList<WorkspaceRef> AuthController::ownedWorkspaces() const
{
    QList<WorkspaceRef> owned;
    for (const WorkspaceRef &ws : m_workspaces) {
        if (ws.isOwner())
            owned.append(ws);
    }
    // Workspaces without a slot sort as slot 99, after numbered ones, and stable_sort keeps list
    // order among equal slots: slots 2, none, 1 give 1, 2, none.
    std::stable_sort(owned.begin(), owned.end(), [](const WorkspaceRef &a, const WorkspaceRef &b) {
        return a.slot.value_or(99) < b.slot.value_or(99);
    });
    return owned;
}

bool AuthController::updateAvailable() const
{
    // An empty latest version offers no update. Otherwise a negative compareVersions result means
    // the running version is older.
    return m_account && !m_account->latestVersionWindows.isEmpty()
        && models::compareVersions(m_appVersion, m_account->latestVersionWindows) < 0;
}

// --- start and checks ---

void AuthController::start(QObject *context, Done done)
{
    const DoneCallback finish(context, std::move(done));
    // The reads are nested so they run in order: last email, token, then workspace id. A failed
    // email read leaves the field empty and does not stop start().
    m_store.lastEmail(this, [this, finish](const platform::Result<std::optional<QString>> &email) {
        m_lastEmail = email.ok ? email.value.value_or(QString()) : QString();
        m_store.token(this, [this, finish](const platform::Result<std::optional<QString>> &token) {
            // An unreadable store is kept apart from an empty token so that the logged-out phase
            // can carry a message.
            const bool tokenUnreadable = !token.ok;
            if (token.ok && token.value && !token.value->isEmpty())
                m_token = token.value;
            m_store.storage().read(
                QString::fromUtf16(storage_keys::workspaceId), this,
                [this, finish, tokenUnreadable](const platform::Result<std::optional<QString>> &ws) {
                    if (ws.ok && ws.value && !ws.value->isEmpty())
                        m_workspaceId = ws.value;

                    // A repeated start() reloads storage but does not create a second timer or
                    // signal connection.
                    if (!m_started) {
                        m_started = true;
                        // Without a QGuiApplication there is no app-state signal, and only the
                        // timer triggers rechecks.
                        if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
                            m_lifecycle = connect(app, &QGuiApplication::applicationStateChanged, this,
                                                  &AuthController::handleApplicationStateChanged);
                        }
                        m_timer = new QTimer(this);
                        m_timer->setInterval(kRecheckIntervalSeconds * 1000);
                        connect(m_timer, &QTimer::timeout, this, &AuthController::handleTimer);
                        m_timer->start();
                    }

                    if (!m_token) {
                        // A storage that cannot be read is said so, rather than
                        // looking like a sign-out the user did not make.
                        if (tokenUnreadable)
                            m_message = u"無法讀取已儲存的登入資料，請重新登入"_s;
                        setPhase(AuthPhase::loggedOut);
                        return finish();
                    }
                    // The first check is not silent, so listeners are notified when it begins as
                    // well as when it ends.
                    check(false, this, [finish] { finish(); });
                });
        });
    });
}

void AuthController::handleApplicationStateChanged(Qt::ApplicationState state)
{
    if (state != Qt::ApplicationActive || !m_token)
        return;
    // Coming to the foreground rechecks only when no check has finished yet or the last one is
    // older than kForegroundRecheckSeconds, so quick app switches do not reach the server.
    if (!m_lastCheck || m_lastCheck->secsTo(m_clock->now()) > kForegroundRecheckSeconds)
        check(true);
}

void AuthController::handleTimer()
{
    if (m_token)
        check(true);
}

void AuthController::check(bool silent, QObject *context, Done done)
{
    const DoneCallback finish(context, std::move(done));
    // With no token the phase is forced to loggedOut, and the callback still runs later through
    // postLater, never inside this call.
    if (!m_token) {
        setPhase(AuthPhase::loggedOut);
        return platform::postLater(this, [finish] { finish(); });
    }
    // A check already running absorbs this one. Its caller is finished at once, without waiting
    // for the running reply.
    if (m_checking)
        return platform::postLater(this, [finish] { finish(); });

    m_checking = true;
    if (!silent)
        notify();

    // The token is copied so the reply can be compared with m_token when it arrives.
    const QString token = *m_token;
    // complete() runs on every path, including failures and stale replies. It clears m_checking
    // and stamps m_lastCheck, so later checks are not blocked and foreground rechecks wait from
    // this time.
    auto complete = [this, finish] {
        m_checking = false;
        m_lastCheck = m_clock->now();
        notify();
        finish();
    };
    m_api->me(token, m_appVersion, m_workspaceId, this,
              [this, token, complete](const ApiResult<QJsonObject> &reply) {
                  // Signed out (or in again) meanwhile: this answer is about another session.
                  if (m_token != token)
                      return complete();
                  if (reply.ok()) {
                      QString why;
                      // A reply that parses as JSON but not as an account document is handled like
                      // an unreachable server: the old account, if any, still decides the phase.
                      if (!applyFresh(reply.value(), &why)) {
                          qCWarning(lcAuth) << "account document unreadable:" << why;
                          goOffline(kCheckFailed);
                      }
                      return complete();
                  }
                  if (const ApiException *refusal = reply.apiException()) {
                      // Only an invalid session discards the token. Other refusals such as
                      // "forbidden" keep the session and show the server's message while offline.
                      if (refusal->isSessionInvalid())
                          return dropSession(refusal->message, complete);
                      goOffline(refusal->message);
                  } else if (const NetworkException *net = reply.networkException()) {
                      goOffline(net->message);
                  } else {
                      qCWarning(lcAuth) << "account check failed:" << reply.errorText();
                      goOffline(kCheckFailed);
                  }
                  complete();
              });
}

void AuthController::goOffline(const QString &text)
{
    // The last known account is kept, so a temporary failure does not lock out an entitled user.
    // With no account yet the phase is blocked.
    m_offline = true;
    m_message = text;
    setPhase(m_account ? decide(*m_account) : AuthPhase::blocked);
}

bool AuthController::applyFresh(const QJsonObject &doc, QString *error)
{
    // Both the account and the workspace list are parsed before any field changes, so a failure in
    // either leaves the previous state as it was.
    auto account = AccountStatus::fromJson(doc, m_clock->now(), error);
    if (!account)
        return false;
    auto listed = parseWorkspaces(doc.value("workspaces"_L1), error);
    if (!listed)
        return false;

    setWorkspaces(*listed);
    m_lineAccounts = LineAccounts::fromJson(doc.value("line_accounts"_L1));
    const QJsonValue role = doc.value("role"_L1);
    // A role that is not a string clears the previous role instead of keeping it.
    m_role = role.isString() ? std::optional<QString>(models::normalizeRole(role)) : std::nullopt;
    // The requested workspace is gone. Its replacement comes from "workspace", or the choice is
    // cleared when that has no id. The stored choice is removed in both cases, so the next start
    // does not ask for the missing one.
    if (doc.value("workspace_missing"_L1) == QJsonValue(true)) {
        const QJsonValue chosen = doc.value("workspace"_L1);
        const QString id = chosen.isObject() ? idText(chosen.toObject().value("id"_L1)) : QString();
        m_workspaceId = id.isEmpty() ? std::nullopt : std::optional<QString>(id);
        m_store.storage().remove(QString::fromUtf16(storage_keys::workspaceId), this,
                                 [](const platform::Result<bool> &) {});
    }

    m_account = std::move(*account);
    m_offline = false;
    m_message.reset();
    setPhase(decide(*m_account));
    return true;
}

AuthPhase AuthController::decide(const AccountStatus &account) const
{
    // The version test comes before entitlement, so an outdated app gets updateRequired even for
    // an account that is not entitled.
    if (!account.minVersion.isEmpty() && models::compareVersions(m_appVersion, account.minVersion) < 0)
        return AuthPhase::updateRequired;
    return account.entitled ? AuthPhase::ready : AuthPhase::blocked;
}

// Every call notifies, even when the phase does not change. The pool is cleared only on a
// transition into loggedOut, not when loggedOut is set again.
void AuthController::setPhase(AuthPhase phase)
{
    // Nothing of a closed session stays pooled.
    if (phase == AuthPhase::loggedOut && m_phase != AuthPhase::loggedOut)
        m_net->clear();
    m_phase = phase;
    notify();
}

void AuthController::setWorkspaces(const QList<WorkspaceRef> &list)
{
    // The choice is taken from the old list. For example, with list [A] and no stored id, a new
    // list [A, B] keeps A chosen instead of asking.
    const auto before = currentWorkspace();
    m_workspaces = list;
    // A user with one shop keeps it chosen when a second one appears.
    if (!m_workspaceId && before) {
        const bool stillListed = std::any_of(list.begin(), list.end(),
                                             [&](const WorkspaceRef &ws) { return ws.id == before->id; });
        if (stillListed)
            m_workspaceId = before->id;
    }
}

void AuthController::dropSession(const QString &text, std::function<void()> then)
{
    // The token is cleared at once, so replies arriving during the storage removal are stale. The
    // rest is cleared only once the removal answers. Unlike logout(), the workspace choice and
    // role are kept.
    m_token.reset();
    m_store.clearSession(this, [this, text, then = std::move(then)](const platform::Result<bool> &removed) {
        if (!removed.ok)
            qCWarning(lcAuth) << "could not remove the stored session:" << removed.code << removed.message;
        m_account.reset();
        m_workspaces.clear();
        m_lineAccounts = LineAccounts{};
        m_pendingSetupWorkspaceId.reset();
        m_offline = false;
        m_message = text;
        setPhase(AuthPhase::loggedOut);
        then();
    });
}

// --- signing in ---

QString AuthController::deviceName() const
{
#ifdef Q_OS_WIN
    const QString system = u"Windows"_s;
#else
    const QString system = u"Linux"_s;
#endif
    // A trailing ".local" is cut (6 characters), so on Linux "front-desk.local" gives
    // "front-desk（Linux）". An empty host gives only the system name.
    QString host = m_options.hostName ? m_options.hostName() : QSysInfo::machineHostName();
    if (host.endsWith(".local"_L1))
        host.chop(6);
    if (host.isEmpty())
        return system;
    return host + u"（"_s + system + u"）"_s;
}

void AuthController::login(const QString &email, const QString &password, QObject *context,
                           ErrorCallback done)
{
    const TextCallback finish(context, std::move(done));
    // The address is trimmed and lowercased before it is sent or remembered as the last email.
    const QString address = email.trimmed().toLower();
    m_store.deviceId(this, [this, address, password, finish](const platform::Result<QString> &device) {
        // Without a device id no request is made, and the store's message is shown.
        if (!device.ok)
            return finish(u"登入時發生錯誤："_s + device.message);
        m_api->login(
            m_appVersion, device.value, deviceName(), address, password, m_workspaceId, this,
            [this, address, finish](const ApiResult<LoginReply> &reply) {
                if (!reply.ok()) {
                    if (const ApiException *refusal = reply.apiException())
                        return finish(refusal->message);
                    if (const NetworkException *net = reply.networkException())
                        return finish(net->message);
                    return finish(u"登入時發生錯誤："_s + reply.errorText());
                }
                const QJsonObject &doc = reply.value().json;
                // A reply without a token is valid only as a two-factor challenge. "two_factor"
                // must be exactly true, "challenge" a string, "email" a string or absent, and
                // resend_after a number or absent. Anything else fails the sign-in.
                if (!reply.value().token) {
                    if (doc.value("two_factor"_L1) != QJsonValue(true))
                        return finish(kBadLoginReply);
                    const QJsonValue challenge = doc.value("challenge"_L1);
                    const QJsonValue sentTo = doc.value("email"_L1);
                    const auto wait = secondsField(doc, "resend_after"_L1, kDefaultResendSeconds);
                    const bool sentToOk = sentTo.isString() || sentTo.isUndefined() || sentTo.isNull();
                    if (!challenge.isString() || !sentToOk || !wait)
                        return finish(u"登入時發生錯誤：登入回應的驗證碼資料不正確"_s);
                    // The resend deadline is now plus the wait, e.g. 60 seconds when resend_after
                    // is absent. The code is said to go to the email the server names, else to the
                    // typed address.
                    m_twoFactor = TwoFactorPending{challenge.toString(),
                                                   sentTo.isString() ? sentTo.toString() : address,
                                                   m_clock->now().addSecs(*wait)};
                    m_lastEmail = address;
                    // Listeners hear of the pending challenge only after the email write answers,
                    // whether or not it succeeded.
                    m_store.setLastEmail(address, this, [this, finish](const platform::Result<bool> &) {
                        notify();
                        finish(std::nullopt);
                    });
                    return;
                }
                finishLogin(*reply.value().token, doc, address, [finish](const std::optional<QString> &error) {
                    finish(error);
                });
            });
    });
}

void AuthController::finishLogin(const QString &token, const QJsonObject &doc, const QString &email,
                                 std::function<void(const std::optional<QString> &)> then)
{
    // m_token is set before the store write so other replies see the new session. It is compared
    // again afterwards to catch a sign-out or another sign-in made during the write.
    m_token = token;
    m_store.setToken(token, this, [this, token, doc, email, then = std::move(then)](const platform::Result<bool> &stored) {
        // Without a working store the session still holds for this run.
        if (!stored.ok)
            qCWarning(lcAuth) << "could not store the session:" << stored.code << stored.message;
        if (m_token != token)
            return then(kSessionGone);
        const auto apply = [this, doc, then] {
            // The sign-in reply counts as the last check, so returning to the foreground right
            // afterwards does not recheck.
            m_lastCheck = m_clock->now();
            m_message.reset();
            QString why;
            if (!applyFresh(doc, &why))
                return then(u"登入時發生錯誤："_s + why);
            then(std::nullopt);
        };
        // An empty email skips the write. verifyLoginCode passes m_lastEmail, which login() set
        // when the challenge arrived.
        if (email.isEmpty())
            return apply();
        m_lastEmail = email;
        // Only a convenience for the next sign-in: a failed write is not an error.
        m_store.setLastEmail(email, this, [apply](const platform::Result<bool> &) { apply(); });
    });
}

void AuthController::verifyLoginCode(const QString &code, QObject *context, ErrorCallback done)
{
    const TextCallback finish(context, std::move(done));
    // Without a pending challenge the caller is told, asynchronously, to sign in again.
    if (!m_twoFactor)
        return platform::postLater(this, [finish] { finish(kSignInAgain); });
    // Only ASCII digits are kept, so "123 456" and "123-456" both send "123456".
    QString digits;
    for (const QChar c : code) {
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    }
    const QString challenge = m_twoFactor->challenge;
    m_api->verifyLogin(challenge, digits, this, [this, finish](const ApiResult<LoginReply> &reply) {
        if (reply.ok()) {
            m_twoFactor.reset();
            // The challenge ends before the session is stored, so listeners no longer see a code
            // to enter.
            return finishLogin(*reply.value().token, reply.value().json, m_lastEmail,
                               [finish](const std::optional<QString> &error) { finish(error); });
        }
        if (const ApiException *refusal = reply.apiException()) {
            // An expired challenge, by code or by status 410, is dropped and its message kept for
            // the sign-in screen. Other refusals, such as a wrong code, keep the challenge so the
            // user can try again.
            if (refusal->error == "challenge_expired"_L1 || refusal->status == 410) {
                m_twoFactor.reset();
                m_message = refusal->message;
                notify();
            }
            return finish(refusal->message);
        }
        if (const NetworkException *net = reply.networkException())
            return finish(net->message);
        finish(u"驗證時發生錯誤："_s + reply.errorText());
    });
}

void AuthController::resendLoginCode(QObject *context, ErrorCallback done)
{
    const TextCallback finish(context, std::move(done));
    if (!m_twoFactor)
        return platform::postLater(this, [finish] { finish(kSignInAgain); });
    const QString challenge = m_twoFactor->challenge;
    m_api->resendLogin(challenge, this, [this, challenge, finish](const ApiResult<QJsonObject> &reply) {
        if (reply.ok()) {
            // A malformed resend_after fails the call but leaves the pending challenge as it was.
            const auto wait = secondsField(reply.value(), "resend_after"_L1, kDefaultResendSeconds);
            if (!wait)
                return finish(u"重新寄送時發生錯誤：回應格式不正確"_s);
            // Cancelled or replaced meanwhile: nothing left to update.
            if (m_twoFactor && m_twoFactor->challenge == challenge) {
                m_twoFactor = m_twoFactor->copyWith(m_clock->now().addSecs(*wait));
                notify();
            }
            return finish(std::nullopt);
        }
        if (const ApiException *refusal = reply.apiException()) {
            // Unlike verification, an expired challenge here sets no m_message. Only the caller's
            // callback receives the text.
            if (refusal->error == "challenge_expired"_L1 || refusal->status == 410) {
                m_twoFactor.reset();
                notify();
            }
            return finish(refusal->message);
        }
        if (const NetworkException *net = reply.networkException())
            return finish(net->message);
        finish(u"重新寄送時發生錯誤："_s + reply.errorText());
    });
}

void AuthController::cancelTwoFactor()
{
    m_twoFactor.reset();
    notify();
}

// --- signing out ---

quint64 AuthController::setLeaveGate(LeaveGate gate)
{
    // A new gate replaces any earlier one and gets a new ticket. removeLeaveGate clears only for
    // the latest ticket, so an older owner cannot remove a newer gate.
    m_gate = std::move(gate);
    return ++m_gateTicket;
}

void AuthController::removeLeaveGate(quint64 ticket)
{
    if (ticket == m_gateTicket)
        m_gate = nullptr;
}

bool AuthController::heldAtGate(std::function<void()> again)
{
    // Held means the gate returned false; it may later call the given function to retry.
    // m_passingGate marks that retry so it passes the gate, and is reset only if the controller
    // still exists after again().
    if (!m_gate || m_passingGate)
        return false;
    QPointer<AuthController> self(this);
    return !m_gate([self, again = std::move(again)] {
        if (!self)
            return;
        self->m_passingGate = true;
        again();
        if (self)
            self->m_passingGate = false;
    });
}

void AuthController::logout(QObject *context, Done done)
{
    // The context is captured both raw and as a QPointer. With no context the retry always runs;
    // with one it runs only while that object lives.
    if (heldAtGate([this, ctx = QPointer<QObject>(context), context, done] {
            if (!context || ctx)
                logout(context, done);
        }))
        return;
    const DoneCallback finish(context, std::move(done));
    // The old token is kept only for the server logout sent after local clearing, so the app is
    // signed out at once even when the server is slow or unreachable.
    const std::optional<QString> oldToken = m_token;
    m_token.reset();
    PushService::instance().stop();
    m_account.reset();
    m_workspaces.clear();
    m_lineAccounts = LineAccounts{};
    m_pendingSetupWorkspaceId.reset();
    m_role.reset();
    m_workspaceId.reset();
    m_offline = false;
    m_message.reset();
    setPhase(AuthPhase::loggedOut);

    m_store.clearSession(this, [this, oldToken, finish](const platform::Result<bool> &removed) {
        if (!removed.ok)
            qCWarning(lcAuth) << "could not remove the stored session:" << removed.code << removed.message;
        // The stored workspace choice is removed after the session, then the server is told.
        // finish runs whatever each step returns.
        m_store.storage().remove(
            QString::fromUtf16(storage_keys::workspaceId), this,
            [this, oldToken, finish](const platform::Result<bool> &) {
                if (!oldToken)
                    return finish();
                m_api->logout(*oldToken, this, [finish](const ApiResult<ApiNothing> &) { finish(); });
            });
    });
}

// --- workspaces ---

void AuthController::selectWorkspace(const QString &id, QObject *context, Done done)
{
    // Choosing the workspace that is already current finishes at once, without the gate, storage
    // or a check.
    if (m_workspaceId == id) {
        if (const auto current = currentWorkspace(); current && current->id == id) {
            const DoneCallback finish(context, std::move(done));
            return platform::postLater(this, [finish] { finish(); });
        }
    }
    if (heldAtGate([this, id, ctx = QPointer<QObject>(context), context, done] {
            if (!context || ctx)
                selectWorkspace(id, context, done);
        }))
        return;
    const DoneCallback finish(context, std::move(done));
    m_workspaceId = id;
    m_role.reset();
    // The role comes from the listed workspace. An id missing from the list leaves no role until
    // the next check answers.
    for (const WorkspaceRef &ws : std::as_const(m_workspaces)) {
        if (ws.id == id) {
            m_role = ws.role;
            break;
        }
    }
    notify();
    // The write's result is ignored. The silent check that follows reloads the account for the new
    // choice.
    m_store.storage().write(QString::fromUtf16(storage_keys::workspaceId), id, this,
                            [](const platform::Result<bool> &) {});
    check(true, this, [finish] { finish(); });
}

void AuthController::clearWorkspaceChoice()
{
    // When the gate retries later, this call runs again with m_passingGate set and passes.
    if (heldAtGate([this] { clearWorkspaceChoice(); }))
        return;
    m_workspaceId.reset();
    notify();
}

void AuthController::createWorkspace(const QString &shopName, QObject *context, CreateCallback done)
{
    using models::WorkspaceCreateResult;
    const CallerCallback<const WorkspaceCreateResult &> finish(context, std::move(done));
    // Builds a result with no id and the given text, for every failure path.
    const auto failed = [](const QString &text) { return WorkspaceCreateResult{std::nullopt, text}; };
    if (!m_token)
        return platform::postLater(this, [finish, failed] { finish(failed(kSessionGone)); });

    const QString token = *m_token;
    ApiRequestOptions options;
    // The time zone sent is always Asia/Taipei.
    options.body = QJsonObject{{u"shop_name"_s, shopName.trimmed()}, {u"timezone"_s, u"Asia/Taipei"_s}};
    m_api->request(token, u"workspace_create"_s, options, this,
                   [this, token, finish, failed](const ApiResult<QJsonObject> &reply) {
        if (!reply.ok()) {
            if (const ApiException *refusal = reply.apiException()) {
                const QString text = refusal->toString();
                // The session is dropped only if the refused token is still current, so a refusal
                // for an old session cannot sign out a newer one.
                if (refusal->isSessionInvalid() && m_token == token)
                    return dropSession(refusal->message, [finish, failed, text] { finish(failed(text)); });
                return finish(failed(text));
            }
            if (const NetworkException *net = reply.networkException())
                return finish(failed(net->message));
            return finish(failed(u"建立時發生錯誤："_s + reply.errorText()));
        }
        // A success arriving after a sign-out or a new sign-in is reported as a lost session and
        // changes nothing.
        if (m_token != token)
            return finish(failed(kSessionGone));

        const QJsonObject &doc = reply.value();
        QJsonObject created = doc.value("workspace"_L1).toObject();
        // The id is read from "id", else "workspace_id", e.g. {"workspace_id": 7} gives "7".
        QString id = idText(created.value("id"_L1));
        if (id.isEmpty())
            id = idText(created.value("workspace_id"_L1));
        if (id.isEmpty())
            return finish(failed(kCreateFailed));

        QString why;
        // A list in the reply replaces the known one. Otherwise the current list is extended.
        std::optional<QList<WorkspaceRef>> list = doc.value("workspaces"_L1).isArray()
            ? parseWorkspaces(doc.value("workspaces"_L1), &why)
            : std::optional<QList<WorkspaceRef>>(m_workspaces);
        if (!list)
            return finish(failed(u"建立時發生錯誤："_s + why));
        const bool listed = std::any_of(list->begin(), list->end(),
                                        [&](const WorkspaceRef &ws) { return ws.id == id; });
        // A new workspace missing from the list is added from the reply's own object, marked as
        // owned, so ownedWorkspaces() includes it at once.
        if (!listed) {
            created.insert(u"id"_s, id);
            created.insert(u"is_owner"_s, true);
            const auto entry = WorkspaceRef::fromJson(created, &why);
            if (!entry)
                return finish(failed(u"建立時發生錯誤："_s + why));
            list->append(*entry);
        }
        setWorkspaces(*list);
        if (doc.value("line_accounts"_L1).isObject())
            m_lineAccounts = LineAccounts::fromJson(doc.value("line_accounts"_L1));
        // The id stays pending until logout() or dropSession() clears it.
        m_pendingSetupWorkspaceId = id;
        notify();
        finish(WorkspaceCreateResult{id, std::nullopt});
    });
}

void AuthController::updateLineAccounts(const QJsonValue &value)
{
    // Values that are not objects are ignored, and an unchanged value sends no notify().
    if (!value.isObject())
        return;
    const LineAccounts next = LineAccounts::fromJson(value);
    if (next == m_lineAccounts)
        return;
    m_lineAccounts = next;
    notify();
}

// Stops the recheck timer and the app-state connection and drops every listener of changed().
// m_timer is null when start() never ran, hence the test.
void AuthController::dispose()
{
    if (m_timer)
        m_timer->stop();
    disconnect(m_lifecycle);
    disconnect(this, &AuthController::changed, nullptr, nullptr);
}

} // namespace core
