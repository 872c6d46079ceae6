#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QStringView>

class QPainter;
class QRectF;

namespace kit {

// The product's line icons, drawn on a 24-unit grid and tinted when drawn.
enum class Icon {
    mail,
    mailUnread,
    mailRead,
    lock,
    eye,
    eyeOff,
    arrowForward,
    personAdd,
    person,
    error,
    refresh,
    swap,
    openInNew,
    systemUpdate,
    store,
    block,
    group,
    chevronRight,
    check,
    checkCircle,
    sparkle,
    calendarCheck,
    close,
    logout,
    info,
    warning,
    copy,
    search,
    help,
    menu,
    dashboard,
    forum,
    people,
    event,
    badge,
    autoAwesome,
    chat,
    settings,
    barChart,
    chevronsLeft,
    chevronsRight,
    unfold,
    cloud,
    cloudOff,
    rocket,
    hourglass,
    supportAgent,
    chatUnread,
    chatQuestion,
    bolt,
    designTool,
    history,
    eventBusy,
    eventRepeat,
    speed,
    share,
    link,
    add,
    addBusiness,
    route,
    layers,
    searchOff,
    keyboardReturn,
    tab,
    chevronLeft,
    linkOff,
    key,
    token,
    webhook,
    networkCheck,
    book,
    syncProblem,
    priority,
    expandMore,
    expandLess,
    schedule,
    bell,
    tune,
    robot,
    flask,
    form,
    cloudUpload,
    grid,
    editNote,
    send,
    trash,
    pause,
    contactCard,
    folder,
    undo,
    play,
    downloadDone,
    eventNote,
    kbDocument,
    kbNotes,
    kbFilterOff,
    kbAttach,
    kbBulb,
    kbMore,
    save,
    crop,
    image,
    remove,
    centerFocus,
    fitScreen,
    cloudDone,
    cloudSync,
    bellOff,
    desktop,
    // Rich-menu editing tools.
    pointer,
    frame,
    split,
    viewColumn,
    viewRow,
    alignLeft,
    alignHCenter,
    alignRight,
    alignTop,
    alignVMiddle,
    alignBottom,
    distributeH,
    distributeV,
    redo,
    gridOff,
    mouse,
};

// Outlined line drawings are the default; the filled form marks a selected
// item (a tinted body under the same lines).
enum class IconStyle { outline, filled };

// The drawing for an icon name of the navigation registry ("forum",
// "event_outline"); names without a drawing of their own take a neutral one.
Icon iconByName(QStringView name);
// "_outline" names are outlined, the others filled.
IconStyle iconStyleByName(QStringView name);

// The icon at size × size logical pixels in one colour (cached).
QPixmap iconPixmap(Icon icon, int size, const QColor &color, qreal devicePixelRatio,
                   IconStyle style = IconStyle::outline);

// Draws the icon into rect.
void paintIcon(QPainter *painter, const QRectF &rect, Icon icon, const QColor &color,
               IconStyle style = IconStyle::outline);

// A QIcon for Qt's own controls (menus, actions).
QIcon makeIcon(Icon icon, const QColor &color);

} // namespace kit
