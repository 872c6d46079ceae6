#pragma once

// Rich-menu records: a group of one to ten pages, each page one LINE rich
// menu (a 2500-wide picture with up to 20 tap areas). All values; editing
// builds a new record and swaps it in. Geometry is in whole pixels of the
// menu picture, origin top left.

#include <QByteArrayView>
#include <QHashFunctions>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace models {

inline constexpr int kRichMenuWidth = 2500;
// LINE takes at most this many tap areas on one menu.
inline constexpr int kRichMenuMaxAreas = 20;

struct RichMenuAction
{
    QString type = QStringLiteral("postback");
    QString label;
    QString data;
    QString uri;
    QString text;
    std::optional<int> page;

    struct Changes
    {
        std::optional<QString> type, label, data, uri, text;
        std::optional<int> page;
    };
    RichMenuAction copyWith(const Changes &c) const;

    QJsonObject toJson() const;
    static RichMenuAction fromJson(const QJsonObject &o);

    // The tab bar's "current tab" postback (richmenu_rules.cpp).
    bool isNoop() const;
    // One line for lists and the canvas (richmenu_rules.cpp).
    QString summaryWith(const QStringList &pageNames) const;

    bool operator==(const RichMenuAction &) const = default;
};
size_t qHash(const RichMenuAction &a, size_t seed = 0);

struct RichMenuArea
{
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    RichMenuAction action;

    struct Changes
    {
        std::optional<int> x, y, w, h;
        std::optional<RichMenuAction> action;
    };
    RichMenuArea copyWith(const Changes &c) const;

    QJsonObject toJson() const;
    static RichMenuArea fromJson(const QJsonObject &o);
    QString toString() const;

    bool operator==(const RichMenuArea &) const = default;
};
size_t qHash(const RichMenuArea &a, size_t seed = 0);

using RichMenuAreas = QList<RichMenuArea>;
// Element by element; the same list is equal to itself.
bool areaListsEqual(const RichMenuAreas &a, const RichMenuAreas &b);

class RichMenu
{
public:
    struct Options
    {
        std::optional<qint64> id;
        std::optional<qint64> groupId;
        int pageIndex = 0;
        QString chatBarText = QStringLiteral("選單");
        RichMenuAreas areas;
        bool hasImage = false;
        QString status = QStringLiteral("draft");
        std::optional<QString> lineRichMenuId;
        std::optional<qint64> publishedAt;
        std::optional<qint64> updatedAt;
        std::optional<QString> localKey;
    };
    RichMenu(QString pageName, QString size) : RichMenu(std::move(pageName), std::move(size), Options{}) {}
    RichMenu(QString pageName, QString size, Options o);

    std::optional<qint64> id;
    std::optional<qint64> groupId;
    int pageIndex = 0;
    QString pageName;
    QString size;
    QString chatBarText;
    RichMenuAreas areas;
    bool hasImage = false;
    QString status;
    std::optional<QString> lineRichMenuId;
    std::optional<qint64> publishedAt;
    std::optional<qint64> updatedAt;
    QString localKey;

    struct Changes
    {
        std::optional<qint64> id, groupId;
        std::optional<int> pageIndex;
        std::optional<QString> pageName, chatBarText;
        std::optional<RichMenuAreas> areas;
        std::optional<bool> hasImage;
    };
    // Size, status, LINE id, time stamps and the local key always stay.
    RichMenu copyWith(const Changes &c) const;
    // Same size, chat-bar text and areas; everything else new.
    RichMenu cloneAsNew(const std::optional<QString> &name = std::nullopt) const;
    // Name, size, chat-bar text and areas; not id, index, picture or status.
    bool sameContent(const RichMenu &other) const;
    QJsonObject toWriteJson() const;
    int height() const;

    // Fails (none, reason in error) when "areas" or "line_rich_menu_id" is
    // of the wrong kind.
    static std::optional<RichMenu> fromJson(const QJsonObject &o, std::optional<qint64> groupId,
                                            const QString &groupStatus, QString *error = nullptr);
    // A fresh "n" key from the program-wide counter.
    static QString newLocalKey();
};

struct RichMenuGroup
{
    std::optional<qint64> id;
    QString name;
    QString status = QStringLiteral("draft");
    std::optional<qint64> publishedAt;
    std::optional<qint64> updatedAt;
    QList<RichMenu> pages;

    bool locked() const;
    QStringList pageNames() const;

    struct Changes
    {
        std::optional<QString> name;
        std::optional<QList<RichMenu>> pages;
    };
    RichMenuGroup copyWith(const Changes &c) const;
    QJsonObject toCreateJson() const;

    // Pages come back sorted by "page_index" (stable) and renumbered 0, 1, …
    // A list key or "line_rich_menu_id" of the wrong kind fails the read.
    static std::optional<RichMenuGroup> fromJson(const QJsonObject &o, QString *error = nullptr);
};

struct RichMenuGroupList
{
    QList<RichMenuGroup> items;
    std::optional<qint64> defaultGroupId;
    static std::optional<RichMenuGroupList> fromJson(const QJsonObject &o, QString *error = nullptr);
};

// The group in a Worker reply: its "group", else its "item", else the reply
// itself when it has an id and a pages list. None otherwise, or when the read
// fails (reason in error).
std::optional<RichMenuGroup> richMenuGroupFrom(const QJsonObject &reply, QString *error = nullptr);

// A LINE user who wrote to the shop lately: a rich menu can be tried on them.
struct RichMenuTestUser
{
    QString lineUserId;
    QString displayName;
    bool operator==(const RichMenuTestUser &) const = default;

    static constexpr int kRecentMax = 30;
    // The users of a "/v1/conversations" answer: one per LINE user id in the
    // answer's order, at most kRecentMax. None, with the reason in error,
    // when a value has another kind than expected.
    static std::optional<QList<RichMenuTestUser>> recentFrom(const QJsonObject &reply, QString *error = nullptr);
};

struct ImageHeader
{
    QString mime;
    qint64 width = 0;
    qint64 height = 0;
    QString toString() const;
    bool operator==(const ImageHeader &) const = default;
};

// The format and pixel size from a PNG or JPEG's first bytes; none for
// anything truncated or unknown. Never reads past the input.
std::optional<ImageHeader> parseImageHeader(QByteArrayView bytes);

struct RmBox
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    int width() const { return right - left; }
    int height() const { return bottom - top; }
    static RmBox of(const RichMenuArea &a);
    // The inverted box (2^30, 2^30, -2^30, -2^30) for no areas.
    static RmBox unionOf(const RichMenuAreas &areas);
    QString toString() const;
    bool operator==(const RmBox &) const = default;
};

int richMenuHeight(const QString &size);
QString richMenuSizeLabel(const QString &size);
// Unicode code points; a character outside the basic plane counts once.
int charCount(const QString &text);
QString fmtBytes(qint64 n);
QList<int> splitEven(int total, int n);
int countLinksTo(const QList<RichMenu> &pages, int index);

} // namespace models
