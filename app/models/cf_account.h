#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

namespace models {

// A Cloudflare account that an authorisation offers for deployment.
struct CfAccount {
    QString id;
    QString name;
    std::optional<qint64> oaCount;  // shops that already run a Worker there
    qint64 oaMax = 5;               // 1..99

    static constexpr qint64 kDefaultMax = 5;

    // Never fails: a number id becomes its decimal text, anything missing or
    // of another kind falls back to its default.
    static CfAccount fromJson(const QJsonObject &object);
    QJsonObject toJson() const;

    // "已有 N 個官方帳號（上限 M）", or none without a count.
    std::optional<QString> countLabel() const;
    // "已滿 M 個，請改用其他 Cloudflare 帳號".
    QString fullLabel() const;

    friend bool operator==(const CfAccount &, const CfAccount &) = default;
};

} // namespace models
