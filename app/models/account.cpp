/*
 * Reads and writes the account server's JSON for the account status, workspace entries and account
 * counts, and holds helpers for versions, whole-number lists and roles. The readers lean towards
 * tolerance: AccountStatus::fromJson fails only on a field of the wrong kind,
 * WorkspaceRef::fromJson takes its id under two keys and its numbers as text or number, and
 * LineAccounts::fromJson never fails and clamps its counts. Each toJson writes the keys its reader
 * looks for, with null for an unset optional.
 */
#include "models/account.h"

#include "models/json_read.h"
#include "models/workspace.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace models {

namespace {

QJsonValue optionalText(const std::optional<QString> &text)
{
    // An unset optional becomes JSON null rather than an empty string.
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

} // namespace

int compareVersions(const QString &a, const QString &b)
{
    // Each dot-separated piece keeps only its ASCII digits, so "2b" reads as 2. A piece with no
    // digits, or with more than fit in 64 bits, reads as 0.
    const auto parts = [](const QString &version) {
        QList<qint64> out;
        const QStringList pieces = version.split(u'.');
        for (const QString &piece : pieces) {
            QString digits;
            for (const QChar c : piece) {
                if (c >= u'0' && c <= u'9')
                    digits.append(c);
            }
            bool ok = false;
            const qint64 n = digits.toLongLong(&ok);
            out.append(ok ? n : 0);
        }
        return out;
    };
    const QList<qint64> pa = parts(a);
    const QList<qint64> pb = parts(b);
    for (qsizetype i = 0; i < 3; ++i) {
        const qint64 x = i < pa.size() ? pa.at(i) : 0;
        const qint64 y = i < pb.size() ? pb.at(i) : 0;
        if (x == y)
            continue;
        // The result is the difference itself, not only its sign: "1.10" against "1.2" gives 8. A
        // difference beyond int is clamped, and the overflow check returns the int limit on the
        // side of the larger part.
        qint64 diff = 0;
        if (__builtin_sub_overflow(x, y, &diff))
            return x > y ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min();
        return int(std::clamp<qint64>(diff, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    }
    return 0;
}

QList<qint64> parseIntList(const QJsonValue &value)
{
    QList<qint64> out;
    // Array items that read::wholePart or read::wholeFromText reject are dropped, not counted as
    // zero.
    if (value.isArray()) {
        const QJsonArray items = value.toArray();
        for (const QJsonValue &item : items) {
            std::optional<qint64> n;
            if (item.isDouble())
                n = read::wholePart(item.toDouble());
            else if (item.isString())
                n = read::wholeFromText(item.toString());
            // null, flags, lists and objects never read as a number.
            if (n)
                out.append(*n);
        }
        return out;
    }
    // A non-blank text is split on commas and each piece is read on its own. Blank text and every
    // other kind give an empty list.
    if (value.isString() && !value.toString().trimmed().isEmpty()) {
        const QStringList pieces = value.toString().split(u',');
        for (const QString &piece : pieces) {
            if (const auto n = read::wholeFromText(piece))
                out.append(*n);
        }
    }
    return out;
}

QString normalizeRole(const QJsonValue &value)
{
    if (!value.isString())
        return u"owner"_s;
    // The match ignores case and surrounding blanks, so " Manager " gives "manager".
    const QString role = value.toString().trimmed().toLower();
    if (role.isEmpty())
        return u"owner"_s;
    if (role == "owner"_L1 || role == "manager"_L1 || role == "frontdesk"_L1 || role == "staff"_L1)
        return role;
    // An unknown role never gets more rights than the smallest one.
    return u"staff"_s;
}

std::optional<AccountStatus> AccountStatus::fromJson(const QJsonObject &doc, const QDateTime &fetchedAt,
                                                     QString *error)
{
    AccountStatus out;
    out.fetchedAt = fetchedAt;
    // Only a JSON true sets entitled. A missing or non-bool value gives false without failing the
    // parse.
    out.entitled = doc.value("entitled"_L1).isBool() && doc.value("entitled"_L1).toBool();
    QJsonObject user, app, device;
    // The && chain stops at the first field of the wrong kind, leaving its reason in *error. The
    // nested fields are read from the user, app and device objects, which are filled earlier in
    // the same chain.
    const bool ok = read::textField(doc, "state"_L1, out.state, error)
        && read::textField(doc, "message"_L1, out.message, error)
        && read::textField(doc, "account_url"_L1, out.accountUrl, error)
        && read::objectField(doc, "user"_L1, user, error)
        && read::objectField(doc, "app"_L1, app, error)
        && read::objectField(doc, "device"_L1, device, error)
        && read::textField(user, "email"_L1, out.email, error)
        && read::textField(user, "name"_L1, out.name, error)
        && read::textField(user, "shop_name"_L1, out.shopName, error)
        && read::textField(app, "latest_version_windows"_L1, out.latestVersionWindows, error)
        && read::textField(app, "min_version"_L1, out.minVersion, error)
        && read::textField(app, "download_windows"_L1, out.downloadWindows, error)
        && read::textField(device, "device_name"_L1, out.deviceName, error);
    if (!ok)
        return std::nullopt;
    return out;
}

QJsonObject AccountStatus::toJson() const
{
    return {
        {u"entitled"_s, entitled},
        {u"state"_s, state},
        {u"message"_s, message},
        {u"account_url"_s, accountUrl},
        {u"user"_s, QJsonObject{{u"email"_s, email}, {u"name"_s, name}, {u"shop_name"_s, shopName}}},
        {u"app"_s, QJsonObject{{u"latest_version_windows"_s, latestVersionWindows},
                               {u"min_version"_s, minVersion},
                               {u"download_windows"_s, downloadWindows}}},
        {u"device"_s, QJsonObject{{u"device_name"_s, deviceName}}},
    };
}

std::optional<WorkspaceRef> WorkspaceRef::fromJson(const QJsonObject &entry, QString *error)
{
    WorkspaceRef out;
    // Only these three text fields can fail the parse. Every later field is read leniently and
    // keeps its default when it is unusable.
    if (!read::textField(entry, "shop_name"_L1, out.shopName, error)
        || !read::textField(entry, "owner_name"_L1, out.ownerName, error)
        || !read::textField(entry, "status"_L1, out.status, error))
        return std::nullopt;

    // workspace_id is used only when id is absent. A numeric id becomes its shortest text, and any
    // other kind leaves id empty.
    QJsonValue id = entry.value("id"_L1);
    if (read::isAbsent(id))
        id = entry.value("workspace_id"_L1);
    if (id.isString())
        out.id = id.toString();
    else if (id.isDouble())
        out.id = read::shortestNumberText(id.toDouble());

    const QJsonValue isOwner = entry.value("is_owner"_L1);
    // is_owner true wins over role. Otherwise the role goes through normalizeRole, so a missing
    // role also gives owner.
    out.role = isOwner.isBool() && isOwner.toBool() ? u"owner"_s : normalizeRole(entry.value("role"_L1));

    const QJsonValue slot = entry.value("slot"_L1);
    // A numeric slot must be positive and fit in an int; a text slot must read as a whole number
    // from 1 upward. Anything else leaves slot unset.
    if (slot.isDouble() && slot.toDouble() > 0) {
        if (const auto n = read::wholePart(slot.toDouble()); n && *n <= std::numeric_limits<int>::max())
            out.slot = int(*n);
    } else if (slot.isString()) {
        if (const auto n = read::wholeFromText(slot.toString()); n && *n >= 1 && *n <= std::numeric_limits<int>::max())
            out.slot = int(*n);
    }

    out.cfAccountId = read::trimmedTextOrNone(entry.value("cf_account_id"_L1));
    out.cfAccountName = read::trimmedTextOrNone(entry.value("cf_account_name"_L1));
    out.workerVersion = read::trimmedTextOrNone(entry.value("worker_version"_L1));

    // deployed accepts a bool or a number, and any nonzero number counts as true; other kinds
    // leave it unset.
    const QJsonValue deployed = entry.value("deployed"_L1);
    if (deployed.isBool())
        out.deployed = deployed.toBool();
    else if (deployed.isDouble())
        out.deployed = deployed.toDouble() != 0;
    return out;
}

QJsonObject WorkspaceRef::toJson() const
{
    return {
        {u"id"_s, id},
        {u"shop_name"_s, shopName},
        {u"role"_s, role},
        {u"is_owner"_s, isOwner()},
        {u"owner_name"_s, ownerName},
        {u"status"_s, status},
        {u"slot"_s, slot ? QJsonValue(*slot) : QJsonValue(QJsonValue::Null)},
        {u"cf_account_id"_s, optionalText(cfAccountId)},
        {u"cf_account_name"_s, optionalText(cfAccountName)},
        {u"worker_version"_s, optionalText(workerVersion)},
        {u"deployed"_s, deployed ? QJsonValue(*deployed) : QJsonValue(QJsonValue::Null)},
    };
}

bool operator==(const WorkspaceRef &a, const WorkspaceRef &b)
{
    // ownerName is left out here and also in qHash, so equal refs always hash alike.
    return a.id == b.id && a.shopName == b.shopName && a.role == b.role && a.status == b.status
        && a.slot == b.slot && a.cfAccountId == b.cfAccountId && a.cfAccountName == b.cfAccountName
        && a.workerVersion == b.workerVersion && a.deployed == b.deployed;
}

size_t qHash(const WorkspaceRef &ref, size_t seed) noexcept
{
    // Set texts are hashed with a "1" prefix so that an unset value and an empty text differ. slot
    // pairs its value with a presence flag, and an unset deployed hashes as -1.
    const auto text = [](const std::optional<QString> &t) { return t ? u"1"_s + *t : QString(); };
    return qHashMulti(seed, ref.id, ref.shopName, ref.role, ref.status, ref.slot.value_or(-1),
                      ref.slot.has_value(), text(ref.cfAccountId), text(ref.cfAccountName),
                      text(ref.workerVersion), ref.deployed.has_value() ? int(*ref.deployed) : -1);
}

LineAccounts LineAccounts::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return {};
    const QJsonObject object = value.toObject();
    LineAccounts out;
    // An unreadable used falls back to 1 and max to 20. The results are clamped, used to 0..99 and
    // max to 1..99, so a max of 500 becomes 99.
    out.used = int(std::clamp<qint64>(read::wholeNumber(object.value("used"_L1)).value_or(1), 0, 99));
    out.max = int(std::clamp<qint64>(read::wholeNumber(object.value("max"_L1)).value_or(20), 1, 99));
    const QJsonValue canAdd = object.value("can_add"_L1);
    // can_add is true only for JSON true or the number 1.
    out.canAdd = (canAdd.isBool() && canAdd.toBool()) || (canAdd.isDouble() && canAdd.toDouble() == 1);
    // Marks a record read from an object, as opposed to the default record that a non-object
    // gives.
    out.fromServer = true;
    return out;
}

} // namespace models
