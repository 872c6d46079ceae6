#pragma once

// What a rich menu must satisfy before LINE takes it, the ready-made tap
// actions and layouts new menus start from, and page insert/remove/reorder
// that keep tab links pointing at the same pages. All pure functions.

#include "features/richmenu/data/richmenu_models.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace models {

struct StandardAction
{
    QString key;
    QString label;
    QString description;
    QString type;
    QString text;

    // The catalogue, in the order it is offered.
    static const QList<StandardAction> &all();
    static const StandardAction *byKey(const QString &key);
    // The postback entry the data names ("action=book&from=menu" is book).
    static const StandardAction *byData(const QString &data);
    static const StandardAction *match(const RichMenuAction &action);
    RichMenuAction toAction(const QString &mapUrl, const std::optional<QString> &label = std::nullopt) const;
};

// action=hours and action=faq: old forms of the two message entries.
bool isDeprecatedPostback(const QString &data);

struct RichMenuIssue
{
    std::optional<int> areaIndex;
    std::optional<int> pageIndex;
    QString field;
    QString message;
    bool warning = false;

    QString toString() const;
    bool operator==(const RichMenuIssue &) const = default;
};
using RichMenuIssues = QList<RichMenuIssue>;
RichMenuIssues issueErrors(const RichMenuIssues &issues);
RichMenuIssues issuesForPage(const RichMenuIssues &issues, int pageIndex);

RichMenuIssues validateGroup(const RichMenuGroup &group);
RichMenuIssues validateRichMenu(const RichMenu &page, int pageCount, int pagePos);
RichMenuIssues validateArea(const RichMenuArea &area, int areaPos, int pageHeight, int pageCount, int pagePos);
bool isValidHttpsUrl(const QString &text);

struct RichMenuTemplate
{
    QString id;
    QString label;
    QString size;
    QString description;
    QList<QRect> rects;
    QStringList actionKeys;

    static const QList<RichMenuTemplate> &all();
    static const RichMenuTemplate *byId(const QString &id);
    RichMenuAreas buildAreas(const QString &mapUrl) const;
    RichMenu buildPage(const QString &mapUrl, const QString &pageName) const;
};

struct RichMenuTabSpec
{
    QString label;
    int rows = 1;
    int cols = 1;
    QStringList actionKeys;
};

struct RichMenuTabTemplate
{
    QString id;
    QString label;
    QString size;
    QString description;
    QList<RichMenuTabSpec> tabs;

    int height() const;
    int tabBarHeight() const;
    static const QList<RichMenuTabTemplate> &all();
    static const RichMenuTabTemplate *byId(const QString &id);
    QList<RichMenu> buildPages(const QString &mapUrl) const;
    static RichMenuAreas tabBarAreas(const QStringList &tabNames, int current, const QString &size);
};

// A 600-wide default area in the middle, stepped aside from areas already
// sitting exactly there.
RichMenuArea newAreaFor(const QString &size, const RichMenuAreas &areas);
RichMenuAction defaultActionFor(int n);

QList<RichMenu> insertPage(const QList<RichMenu> &pages, const RichMenu &page, int position);
QList<RichMenu> removePage(const QList<RichMenu> &pages, int index);
QList<RichMenu> reorderPages(const QList<RichMenu> &pages, int from, int to);
QList<RichMenu> remapPageTargets(const QList<RichMenu> &pages, const std::function<int(int)> &mapping);

bool isLineUserId(const QString &text);

} // namespace models
