/*
 * Draws the application's line icons from SVG. Each Icon has an SVG body in kDrawings at the
 * position of its enum value. svgFor wraps a body in a 24×24 root that sets the shared stroke and
 * fill, then swaps in the colour for the "C" placeholder. iconPixmap turns that SVG into pixels at
 * the physical size and keeps the result in QPixmapCache. paintIcon, which places the pixmap on
 * whole device pixels, and makeIcon, which builds a multi-size QIcon, both go through iconPixmap.
 * iconByName and iconStyleByName turn string names into an Icon and a style.
 */
#include "widgets/common/icons.h"

#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <cmath>
#include <cstddef>
#include <iterator>

using namespace Qt::StringLiterals;

namespace kit {

namespace {

// Bodies of 24×24 line drawings, one per icon in the order of the enum;
// "C" stands for the tint.
struct IconDrawing {
    // Kept beside the body only so the compile-time check can prove each row sits at its enum
    // position.
    Icon icon;
    // SVG elements with no root tag; stroke, width, caps and joins come from the root built in
    // svgFor, so shapes set only what differs, such as a thinner stroke-width or fill="C".
    QLatin1StringView body;
};

// Indexed directly by the enum value, so rows must stay complete and in enum order. The asserts
// below take Icon::mouse as the last value, so a new icon placed after it also needs the size
// check updated.
constexpr IconDrawing kDrawings[] = {
    {Icon::mail, R"(<rect x="3" y="5" width="18" height="14" rx="2.5"/><path d="M3.8 7.5l8.2 5.7 8.2-5.7"/>)"_L1},
    {Icon::mailUnread, R"(<path d="M14 5H5.5A2.5 2.5 0 0 0 3 7.5v9A2.5 2.5 0 0 0 5.5 19h13a2.5 2.5 0 0 0 2.5-2.5V11.5"/><path d="M3.8 7.8l8.2 5.6 3.2-2.2"/><circle cx="19" cy="5.8" r="2.6" fill="C" stroke="none"/>)"_L1},
    {Icon::mailRead, R"(<path d="M3 10.2l9-6.2 9 6.2v8.3a2.5 2.5 0 0 1-2.5 2.5h-13A2.5 2.5 0 0 1 3 18.5z"/><path d="M3.6 10.6l8.4 5.6 8.4-5.6"/>)"_L1},
    {Icon::lock, R"(<rect x="4.5" y="10.5" width="15" height="10" rx="2.5"/><path d="M8 10.5V7.8a4 4 0 0 1 8 0v2.7"/><path d="M12 14.6v2.2"/>)"_L1},
    {Icon::eye, R"(<path d="M2.5 12S6 5.5 12 5.5 21.5 12 21.5 12 18 18.5 12 18.5 2.5 12 2.5 12z"/><circle cx="12" cy="12" r="3"/>)"_L1},
    {Icon::eyeOff, R"(<path d="M9.9 5.8A9.6 9.6 0 0 1 12 5.5c6 0 9.5 6.5 9.5 6.5a16.4 16.4 0 0 1-2.6 3.4"/><path d="M6.3 7.4C3.9 9.1 2.5 12 2.5 12S6 18.5 12 18.5c1.8 0 3.3-.5 4.6-1.3"/><path d="M9.9 9.9a3 3 0 0 0 4.2 4.2"/><path d="M3.5 3.5l17 17"/>)"_L1},
    {Icon::arrowForward, R"(<path d="M4.5 12h14.5M13.5 6.2l5.8 5.8-5.8 5.8"/>)"_L1},
    {Icon::personAdd, R"(<circle cx="9.5" cy="8" r="3.6"/><path d="M3 19.8c0-3.4 2.9-5.8 6.5-5.8s6.5 2.4 6.5 5.8"/><path d="M19 8.2v6M16 11.2h6"/>)"_L1},
    {Icon::person, R"(<circle cx="12" cy="8" r="3.8"/><path d="M4.6 20c0-3.9 3.3-6.4 7.4-6.4s7.4 2.5 7.4 6.4"/>)"_L1},
    {Icon::error, R"(<circle cx="12" cy="12" r="9"/><path d="M12 7.6v5.4"/><circle cx="12" cy="16.3" r="1.15" fill="C" stroke="none"/>)"_L1},
    {Icon::refresh, R"(<path d="M19.5 12a7.5 7.5 0 1 1-2.2-5.3"/><path d="M18.2 3.3v4.2H14"/>)"_L1},
    {Icon::swap, R"(<path d="M4.5 8.5h14.5M15.5 5l3.5 3.5-3.5 3.5"/><path d="M19.5 15.5H5M8.5 12L5 15.5 8.5 19"/>)"_L1},
    {Icon::openInNew, R"(<path d="M13.5 4.5h6v6"/><path d="M19.3 4.7L11 13"/><path d="M18 14v3.5a2 2 0 0 1-2 2H6.5a2 2 0 0 1-2-2V8a2 2 0 0 1 2-2H10"/>)"_L1},
    {Icon::systemUpdate, R"(<path d="M12 3.5v11M7.5 10l4.5 4.5 4.5-4.5"/><path d="M4 15.5v2.5a2.5 2.5 0 0 0 2.5 2.5h11a2.5 2.5 0 0 0 2.5-2.5v-2.5"/>)"_L1},
    {Icon::store, R"(<path d="M4.5 10.5V19a1.5 1.5 0 0 0 1.5 1.5h12a1.5 1.5 0 0 0 1.5-1.5v-8.5"/><path d="M3.2 8.6l1.5-3.9A1.8 1.8 0 0 1 6.4 3.5h11.2a1.8 1.8 0 0 1 1.7 1.2l1.5 3.9a2.6 2.6 0 0 1-5.2.4 2.6 2.6 0 0 1-5.2 0 2.6 2.6 0 0 1-5.2 0 2.6 2.6 0 0 1-2-.4z"/><path d="M10 20.5v-4.5a2 2 0 0 1 4 0v4.5"/>)"_L1},
    {Icon::block, R"(<circle cx="12" cy="12" r="9"/><path d="M5.7 5.7l12.6 12.6"/>)"_L1},
    {Icon::group, R"(<circle cx="9" cy="8.5" r="3.3"/><path d="M2.8 19.5c0-3.3 2.8-5.6 6.2-5.6s6.2 2.3 6.2 5.6"/><path d="M15.6 5.4a3.3 3.3 0 0 1 0 6.2"/><path d="M17.6 14.2c2.1.7 3.6 2.5 3.6 5.3"/>)"_L1},
    {Icon::chevronRight, R"(<path d="M9.5 6l6 6-6 6"/>)"_L1},
    {Icon::check, R"(<path d="M5 12.5l4.5 4.5L19 7.5"/>)"_L1},
    {Icon::checkCircle, R"(<circle cx="12" cy="12" r="9"/><path d="M8 12.3l2.8 2.8L16.2 9.6"/>)"_L1},
    {Icon::sparkle, R"(<path d="M10.5 3.5l1.9 5.1 5.1 1.9-5.1 1.9-1.9 5.1-1.9-5.1-5.1-1.9 5.1-1.9z" fill="C"/><path d="M18 14.5l.8 2.2 2.2.8-2.2.8-.8 2.2-.8-2.2-2.2-.8 2.2-.8z" fill="C" stroke-width="1.2"/>)"_L1},
    {Icon::calendarCheck, R"(<rect x="3.5" y="5" width="17" height="15.5" rx="2.5"/><path d="M3.5 10h17M8 3v4M16 3v4"/><path d="M9 15.2l2 2 4-4"/>)"_L1},
    {Icon::close, R"(<path d="M6.5 6.5l11 11M17.5 6.5l-11 11"/>)"_L1},
    {Icon::logout, R"(<path d="M14 4.5H6.5a2 2 0 0 0-2 2v11a2 2 0 0 0 2 2H14"/><path d="M10 12h10M16.5 8.5L20 12l-3.5 3.5"/>)"_L1},
    {Icon::info, R"(<circle cx="12" cy="12" r="9"/><path d="M12 11v5.5"/><circle cx="12" cy="7.8" r="1.15" fill="C" stroke="none"/>)"_L1},
    {Icon::warning, R"(<path d="M10.3 4.3L2.9 17.2A2 2 0 0 0 4.6 20.2h14.8a2 2 0 0 0 1.7-3L13.7 4.3a2 2 0 0 0-3.4 0z"/><path d="M12 9.5v4.5"/><circle cx="12" cy="17" r="1.1" fill="C" stroke="none"/>)"_L1},
    {Icon::copy, R"(<rect x="8.5" y="8.5" width="12" height="12" rx="2.5"/><path d="M15.5 8.5V6a2.5 2.5 0 0 0-2.5-2.5H6A2.5 2.5 0 0 0 3.5 6v7A2.5 2.5 0 0 0 6 15.5h2.5"/>)"_L1},
    {Icon::search, R"(<circle cx="10.5" cy="10.5" r="6.5"/><path d="M15.3 15.3l5.2 5.2"/>)"_L1},
    {Icon::help, R"(<circle cx="12" cy="12" r="9"/><path d="M9.4 9.3a2.7 2.7 0 0 1 5.2 1c0 1.8-2.6 2.4-2.6 4"/><circle cx="12" cy="17.2" r="1.1" fill="C" stroke="none"/>)"_L1},
    {Icon::menu, R"(<path d="M4 7h16M4 12h16M4 17h16"/>)"_L1},
    {Icon::dashboard, R"(<rect x="3.5" y="3.5" width="7" height="9" rx="1.8"/><rect x="13.5" y="3.5" width="7" height="5" rx="1.8"/><rect x="13.5" y="11.5" width="7" height="9" rx="1.8"/><rect x="3.5" y="15.5" width="7" height="5" rx="1.8"/>)"_L1},
    {Icon::forum, R"(<path d="M15.5 10a5.5 5.5 0 0 1-5.5 5.5H7l-3.5 3v-8.5A5.5 5.5 0 0 1 9 4.5h1a5.5 5.5 0 0 1 5.5 5.5z"/><path d="M18.2 9.2a4.5 4.5 0 0 1 2.3 3.9v7l-2.9-2.4H14a4.5 4.5 0 0 1-3.3-1.4"/>)"_L1},
    {Icon::people, R"(<circle cx="9" cy="8.5" r="3.3"/><path d="M2.8 19.5c0-3.3 2.8-5.6 6.2-5.6s6.2 2.3 6.2 5.6"/><circle cx="17" cy="9.5" r="2.6"/><path d="M17 14.2c2.4 0 4.2 1.8 4.2 4.6"/>)"_L1},
    {Icon::event, R"(<rect x="3.5" y="5" width="17" height="15.5" rx="2.5"/><path d="M3.5 10h17M8 3v4M16 3v4"/><rect x="13.5" y="13.5" width="3.5" height="3.5" rx=".8" fill="C" stroke="none"/>)"_L1},
    {Icon::badge, R"(<rect x="3.5" y="6.5" width="17" height="14" rx="2.5"/><path d="M9.5 6.5V4.8A1.3 1.3 0 0 1 10.8 3.5h2.4a1.3 1.3 0 0 1 1.3 1.3v1.7"/><circle cx="9" cy="12.6" r="2"/><path d="M5.8 17.5c.5-1.5 1.7-2.3 3.2-2.3s2.7.8 3.2 2.3M14.5 12h3.5M14.5 15h3.5"/>)"_L1},
    {Icon::autoAwesome, R"(<path d="M10 4l1.9 5.1L17 11l-5.1 1.9L10 18l-1.9-5.1L3 11l5.1-1.9z"/><path d="M18 3.5l.7 1.8 1.8.7-1.8.7-.7 1.8-.7-1.8-1.8-.7 1.8-.7zM18 15.5l.7 1.8 1.8.7-1.8.7-.7 1.8-.7-1.8-1.8-.7 1.8-.7z" stroke-width="1.2"/>)"_L1},
    {Icon::chat, R"(<path d="M12 4c4.7 0 8.5 3 8.5 6.8s-3.8 6.7-8.5 6.7c-.7 0-1.4 0-2-.2L6 20v-3.6c-1.6-1.2-2.5-3-2.5-5.6C3.5 7 7.3 4 12 4z"/><path d="M8 10.8h.01M12 10.8h.01M16 10.8h.01" stroke-width="2.4"/>)"_L1},
    {Icon::settings, R"(<circle cx="12" cy="12" r="3"/><path d="M19.4 13.5a7.6 7.6 0 0 0 0-3l2-1.5-2-3.4-2.3.9a7.5 7.5 0 0 0-2.6-1.5L14 2.5h-4l-.5 2.5a7.5 7.5 0 0 0-2.6 1.5l-2.3-.9-2 3.4 2 1.5a7.6 7.6 0 0 0 0 3l-2 1.5 2 3.4 2.3-.9a7.5 7.5 0 0 0 2.6 1.5l.5 2.5h4l.5-2.5a7.5 7.5 0 0 0 2.6-1.5l2.3.9 2-3.4z"/>)"_L1},
    {Icon::barChart, R"(<path d="M4 20.5h16"/><rect x="5.5" y="11" width="3" height="6.5" rx=".8"/><rect x="10.5" y="5" width="3" height="12.5" rx=".8"/><rect x="15.5" y="8.5" width="3" height="9" rx=".8"/>)"_L1},
    {Icon::chevronsLeft, R"(<path d="M12 6.5L6.5 12l5.5 5.5M18 6.5L12.5 12l5.5 5.5"/>)"_L1},
    {Icon::chevronsRight, R"(<path d="M6 6.5l5.5 5.5L6 17.5M12 6.5l5.5 5.5-5.5 5.5"/>)"_L1},
    {Icon::unfold, R"(<path d="M8 9l4-4 4 4M8 15l4 4 4-4"/>)"_L1},
    {Icon::cloud, R"(<path d="M7 18.5a4.5 4.5 0 0 1-.6-9 6 6 0 0 1 11.5 1.6A3.8 3.8 0 0 1 17.3 18.5z"/>)"_L1},
    {Icon::cloudOff, R"(<path d="M9.3 5.6A6 6 0 0 1 17.9 11a3.8 3.8 0 0 1 2.4 5.8M17.3 18.5H7a4.5 4.5 0 0 1-.9-8.9"/><path d="M3.5 3.5l17 17"/>)"_L1},
    {Icon::rocket, R"(<path d="M12.5 15.5l-4-4C10 7 13.5 3.8 20 4c.2 6.5-3 10-7.5 11.5z"/><path d="M8.5 11.5l-3.5-.5 2.5-3.5h4M12.5 15.5l.5 3.5 3.5-2.5v-4"/><path d="M6.5 15.5c-1.5.5-2.5 2.5-2.5 4.5 2 0 4-1 4.5-2.5"/><circle cx="15" cy="9" r="1.5"/>)"_L1},
    {Icon::hourglass, R"(<path d="M6.5 3.5h11M6.5 20.5h11M7.5 3.5c0 4.5 4.5 5.5 4.5 8.5S7.5 16 7.5 20.5M16.5 3.5c0 4.5-4.5 5.5-4.5 8.5s4.5 4 4.5 8.5"/>)"_L1},
    {Icon::supportAgent, R"(<path d="M5 13v-1.5a7 7 0 0 1 14 0V13"/><rect x="3.5" y="12" width="3.5" height="5.5" rx="1.5"/><rect x="17" y="12" width="3.5" height="5.5" rx="1.5"/><path d="M19 17.5c0 1.7-1.8 3-4.5 3H12"/><circle cx="12" cy="11" r="2.5"/>)"_L1},
    {Icon::chatUnread, R"(<path d="M13.5 4.5H6.5a3 3 0 0 0-3 3v7a3 3 0 0 0 3 3h1.5v3l4-3h5a3 3 0 0 0 3-3v-4"/><circle cx="18.5" cy="5.5" r="2.5" fill="C" stroke="none"/>)"_L1},
    {Icon::chatQuestion, R"(<path d="M6.5 4.5h11a3 3 0 0 1 3 3v7a3 3 0 0 1-3 3h-5l-4 3v-3H6.5a3 3 0 0 1-3-3v-7a3 3 0 0 1 3-3z"/><path d="M10 9a2 2 0 1 1 2.8 1.8c-.5.3-.8.7-.8 1.2v.3"/><circle cx="12" cy="14.6" r="1" fill="C" stroke="none"/>)"_L1},
    {Icon::bolt, R"(<path d="M13.5 3L5.5 13.5h6l-1 7.5 8-10.5h-6z"/>)"_L1},
    {Icon::designTool, R"(<path d="M4.5 19.5l3.8-1 10-10a2 2 0 0 0-2.8-2.8l-10 10z"/><path d="M14 7l3 3"/><path d="M3.5 8.5l5-5 3 3M15.5 12.5l3-3M12.5 17.5l3 3 5-5-3-3"/>)"_L1},
    {Icon::history, R"(<path d="M4.5 12a7.5 7.5 0 1 0 2.2-5.3L4.5 9"/><path d="M4.5 4.5V9H9"/><path d="M12 8v4.3l3 1.7"/>)"_L1},
    {Icon::eventBusy, R"(<rect x="3.5" y="5" width="17" height="15.5" rx="2.5"/><path d="M3.5 9.5h17M8 3v4M16 3v4M9.8 12.3l4.4 4.4M14.2 12.3l-4.4 4.4"/>)"_L1},
    {Icon::eventRepeat, R"(<path d="M19.5 12a7.5 7.5 0 1 1-2.2-5.3"/><path d="M19.5 4v4h-4"/><path d="M12 8v4.3l3 1.7"/>)"_L1},
    {Icon::speed, R"(<path d="M4.2 17.5a8.5 8.5 0 1 1 15.6 0"/><path d="M12 14l4-5"/><circle cx="12" cy="14.5" r="1.4" fill="C" stroke="none"/>)"_L1},
    {Icon::share, R"(<circle cx="17.5" cy="5.5" r="2.5"/><circle cx="6.5" cy="12" r="2.5"/><circle cx="17.5" cy="18.5" r="2.5"/><path d="M8.7 10.7l6.6-3.9M8.7 13.3l6.6 3.9"/>)"_L1},
    {Icon::link, R"(<path d="M10 14a4 4 0 0 0 5.7 0l3.1-3.1a4 4 0 0 0-5.7-5.7L11.6 6.7"/><path d="M14 10a4 4 0 0 0-5.7 0l-3.1 3.1a4 4 0 0 0 5.7 5.7l1.5-1.5"/>)"_L1},
    {Icon::add, R"(<path d="M12 5v14M5 12h14"/>)"_L1},
    {Icon::addBusiness, R"(<path d="M4.5 10.5V19a1.5 1.5 0 0 0 1.5 1.5h7"/><path d="M19.5 10.5v2"/><path d="M3.2 8.6l1.5-3.9A1.8 1.8 0 0 1 6.4 3.5h11.2a1.8 1.8 0 0 1 1.7 1.2l1.5 3.9a2.6 2.6 0 0 1-5.2.4 2.6 2.6 0 0 1-5.2 0 2.6 2.6 0 0 1-5.2 0 2.6 2.6 0 0 1-2-.4z"/><path d="M18.5 15v6M15.5 18h6"/>)"_L1},
    {Icon::route, R"(<circle cx="6" cy="18" r="2.5"/><circle cx="18" cy="6" r="2.5"/><path d="M8.5 18H15a3 3 0 0 0 0-6H9a3 3 0 0 1 0-6h6.5"/>)"_L1},
    {Icon::layers, R"(<path d="M12 3.5l8.5 4.5-8.5 4.5-8.5-4.5z"/><path d="M3.5 12l8.5 4.5 8.5-4.5"/><path d="M3.5 16l8.5 4.5 8.5-4.5"/>)"_L1},
    {Icon::searchOff, R"(<circle cx="10.5" cy="10.5" r="6.5"/><path d="M15.3 15.3l5.2 5.2"/><path d="M8.2 8.2l4.6 4.6M12.8 8.2l-4.6 4.6"/>)"_L1},
    {Icon::keyboardReturn, R"(<path d="M19.5 5.5v5a3 3 0 0 1-3 3H5"/><path d="M9 9.5l-4 4 4 4"/>)"_L1},
    {Icon::tab, R"(<rect x="3" y="5" width="18" height="14" rx="2.5"/><path d="M3 9.5h7.5V5"/>)"_L1},
    {Icon::chevronLeft, R"(<path d="M14.5 6l-6 6 6 6"/>)"_L1},
    {Icon::linkOff, R"(<path d="M13.4 6.6l-.4.4M16.8 12.4L19 10.2a4.2 4.2 0 0 0-5.6-6.2"/><path d="M10.6 17.4l-.6.6a4.2 4.2 0 0 1-6-6l2.2-2.2"/><path d="M9.5 14.5l1.2-1.2"/><path d="M3.5 3.5l17 17"/>)"_L1},
    {Icon::key, R"(<circle cx="8" cy="15" r="4.5"/><path d="M11.3 11.7L20 3M16.5 6.5l2.5 2.5M14 9l2 2"/>)"_L1},
    {Icon::token, R"(<path d="M12 3l7.5 4.3v9.4L12 21l-7.5-4.3V7.3z"/><path d="M12 8l3.5 2v4L12 16l-3.5-2v-4z"/>)"_L1},
    {Icon::webhook, R"(<path d="M10 8.5a3.5 3.5 0 1 1 5.2 3l2.5 4.8"/><path d="M6.6 14.2l-2.3 4.4M4.3 18.6a3.5 3.5 0 1 0 5.4-2.9"/><circle cx="18.8" cy="17.6" r="2.4"/><path d="M16.4 17.6H9.7M12.2 11.6L9.2 17"/>)"_L1},
    {Icon::networkCheck, R"(<path d="M2.5 9a13.5 13.5 0 0 1 19 0"/><path d="M5.5 12.2a9.2 9.2 0 0 1 9.6-2.1"/><path d="M8.6 15.3a4.8 4.8 0 0 1 3.4-1.4"/><path d="M14 17.3l2.3 2.3 4.7-4.8"/>)"_L1},
    {Icon::book, R"(<path d="M12 6.5C10.3 5 7.8 4.5 3.5 4.5v14c4.3 0 6.8.5 8.5 2 1.7-1.5 4.2-2 8.5-2v-14c-4.3 0-6.8.5-8.5 2z"/><path d="M12 6.5v14"/>)"_L1},
    {Icon::syncProblem, R"(<path d="M19.5 12a7.5 7.5 0 0 1-12.6 5.5"/><path d="M4.5 12a7.5 7.5 0 0 1 12.6-5.5"/><path d="M17.5 3.5v3.2h-3.2M6.5 20.5v-3.2h3.2"/><path d="M12 8.5v4"/><circle cx="12" cy="15.6" r="1.05" fill="C" stroke="none"/>)"_L1},
    {Icon::priority, R"(<rect x="3.5" y="3.5" width="17" height="17" rx="4"/><path d="M12 7.5v6"/><circle cx="12" cy="16.6" r="1.15" fill="C" stroke="none"/>)"_L1},
    {Icon::expandMore, R"(<path d="M6 9.5l6 6 6-6"/>)"_L1},
    {Icon::expandLess, R"(<path d="M6 14.5l6-6 6 6"/>)"_L1},
    {Icon::schedule, R"(<circle cx="12" cy="12" r="8.5"/><path d="M12 7.5V12l3 2"/>)"_L1},
    {Icon::bell, R"(<path d="M6.5 16.5V11a5.5 5.5 0 0 1 11 0v5.5l1.5 2H5z"/><path d="M10 20.5a2.2 2.2 0 0 0 4 0"/>)"_L1},
    {Icon::tune, R"(<path d="M4 7h9M17 7h3M4 17h3M11 17h9"/><circle cx="15" cy="7" r="2"/><circle cx="9" cy="17" r="2"/>)"_L1},
    {Icon::robot, R"(<rect x="4.5" y="8" width="15" height="11.5" rx="3"/><path d="M12 8V4.5"/><circle cx="12" cy="4" r="1" fill="C" stroke="none"/><circle cx="9" cy="13" r="1.2" fill="C" stroke="none"/><circle cx="15" cy="13" r="1.2" fill="C" stroke="none"/><path d="M9.5 16.5h5M2.5 12.5v2.5M21.5 12.5v2.5"/>)"_L1},
    {Icon::flask, R"(<path d="M9.5 3.5h5M10.5 3.5v6L5 18.5a1.5 1.5 0 0 0 1.3 2h11.4a1.5 1.5 0 0 0 1.3-2L13.5 9.5v-6"/><path d="M7.5 15h9"/>)"_L1},
    {Icon::form, R"(<rect x="4" y="3.5" width="16" height="17" rx="2.5"/><path d="M8 8.5h8M8 12.5h8M8 16.5h5"/>)"_L1},
    {Icon::cloudUpload, R"(<path d="M7 18.5a4.5 4.5 0 0 1-.6-9 6 6 0 0 1 11.5 1.6A3.8 3.8 0 0 1 17.3 18.5"/><path d="M12 19.5v-7M9.3 15l2.7-2.7 2.7 2.7"/>)"_L1},
    {Icon::grid, R"(<rect x="3.5" y="4.5" width="17" height="15" rx="2.5"/><path d="M3.5 12h17M9.2 12v7.5M14.8 12v7.5"/>)"_L1},
    {Icon::editNote, R"(<path d="M4 6.5h10M4 11h7M4 15.5h4"/><path d="M17.6 9.4l2 2-6.8 6.8-2.7.7.7-2.7z"/>)"_L1},
    {Icon::send, R"(<path d="M4 11.6L20.5 4l-7.6 16.5-2.2-6.9z"/><path d="M10.7 13.6l4.1-4.1"/>)"_L1},
    {Icon::trash, R"(<path d="M4.5 6.5h15M9.5 6.5V4.8a1.3 1.3 0 0 1 1.3-1.3h2.4a1.3 1.3 0 0 1 1.3 1.3v1.7"/><path d="M6.5 6.5l.8 12.2a2 2 0 0 0 2 1.8h5.4a2 2 0 0 0 2-1.8l.8-12.2"/><path d="M10.2 10.5v6M13.8 10.5v6"/>)"_L1},
    {Icon::pause, R"(<circle cx="12" cy="12" r="9"/><path d="M10 8.8v6.4M14 8.8v6.4"/>)"_L1},
    {Icon::contactCard, R"(<rect x="3" y="5" width="18" height="14" rx="2.5"/><circle cx="9" cy="11" r="2.3"/><path d="M5.8 16.2c.6-1.6 1.8-2.4 3.2-2.4s2.6.8 3.2 2.4M14.5 10h3.5M14.5 13.5h3.5"/>)"_L1},
    {Icon::folder, R"(<path d="M3.5 7V18a1.5 1.5 0 0 0 1.5 1.5h14a1.5 1.5 0 0 0 1.5-1.5V9a1.5 1.5 0 0 0-1.5-1.5h-7L10 5H5A1.5 1.5 0 0 0 3.5 6.5z"/>)"_L1},
    {Icon::undo, R"(<path d="M8.5 14.5l-4.5-4.5 4.5-4.5"/><path d="M4.5 10h9.5a5.5 5.5 0 0 1 0 11h-3"/>)"_L1},
    {Icon::play, R"(<path d="M8 5.5v13l10-6.5z"/>)"_L1},
    {Icon::downloadDone, R"(<path d="M12 3.5v10M7.5 9.5l4.5 4.5 4.5-4.5"/><path d="M4.5 16.5v1.5a2 2 0 0 0 2 2h11a2 2 0 0 0 2-2v-1.5"/>)"_L1},
    {Icon::eventNote, R"(<rect x="3.5" y="5" width="17" height="15.5" rx="2.5"/><path d="M3.5 10h17M8 3v4M16 3v4M7.5 14h9M7.5 17.2h5.5"/>)"_L1},
    {Icon::kbDocument, R"(<path d="M6.5 3.5h7l4.5 4.5v11a1.5 1.5 0 0 1-1.5 1.5h-10A1.5 1.5 0 0 1 5 19V5a1.5 1.5 0 0 1 1.5-1.5z"/><path d="M13.5 3.5V8H18M8.5 12.5h7M8.5 16h5"/>)"_L1},
    {Icon::kbNotes, R"(<rect x="4.5" y="3.5" width="15" height="17" rx="2"/><path d="M8 8h8M8 11.5h8M8 15h5"/>)"_L1},
    {Icon::kbFilterOff, R"(<path d="M4 5h16l-6 7.5V19l-4-2v-4.5z"/><path d="M3.5 3.5l17 17"/>)"_L1},
    {Icon::kbAttach, R"(<path d="M16.5 7.5l-7.3 7.3a1.8 1.8 0 0 0 2.5 2.5l7.6-7.6a3.5 3.5 0 0 0-5-5L6.8 12.2a5.2 5.2 0 0 0 7.4 7.4l5.3-5.3"/>)"_L1},
    {Icon::kbBulb, R"(<path d="M9 17.5h6M10 20.5h4"/><path d="M12 3.5a6 6 0 0 0-3.6 10.8c.5.4.6 1 .6 1.6v1.6h6v-1.6c0-.6.2-1.2.6-1.6A6 6 0 0 0 12 3.5z"/>)"_L1},
    {Icon::kbMore, R"(<circle cx="12" cy="5.5" r="1.3"/><circle cx="12" cy="12" r="1.3"/><circle cx="12" cy="18.5" r="1.3"/>)"_L1},
    {Icon::save, R"(<path d="M5.5 3.5h10.5l4 4v11a2 2 0 0 1-2 2h-12a2 2 0 0 1-2-2v-13a2 2 0 0 1 2-2z"/><path d="M8 3.5v5h7v-5M7.5 20.5v-6h9v6"/>)"_L1},
    {Icon::crop, R"(<path d="M6.5 3v13.5a1 1 0 0 0 1 1H21"/><path d="M3 6.5h13.5a1 1 0 0 1 1 1V21"/>)"_L1},
    {Icon::image, R"(<rect x="3.5" y="4.5" width="17" height="15" rx="2.5"/><circle cx="9" cy="9.5" r="1.6"/><path d="M4 17l4.8-4.6a1.2 1.2 0 0 1 1.6 0l2.6 2.4 2.4-2.2a1.2 1.2 0 0 1 1.6 0L20 16"/>)"_L1},
    {Icon::remove, R"(<path d="M5.5 12h13"/>)"_L1},
    {Icon::centerFocus, R"(<circle cx="12" cy="12" r="2.2"/><path d="M4 8.5V6a2 2 0 0 1 2-2h2.5M15.5 4H18a2 2 0 0 1 2 2v2.5M20 15.5V18a2 2 0 0 1-2 2h-2.5M8.5 20H6a2 2 0 0 1-2-2v-2.5"/>)"_L1},
    {Icon::fitScreen, R"(<rect x="3.5" y="5.5" width="17" height="13" rx="2"/><path d="M7 9.5v-1h2M17 9.5v-1h-2M7 14.5v1h2M17 14.5v1h-2"/>)"_L1},
    {Icon::cloudDone, R"(<path d="M7 18.5a4.5 4.5 0 0 1-.6-9 6 6 0 0 1 11.5 1.6A3.8 3.8 0 0 1 17.3 18.5z"/><path d="M9.3 14l1.9 1.9 3.6-3.8"/>)"_L1},
    {Icon::cloudSync, R"(<path d="M7 18.5a4.5 4.5 0 0 1-.6-9 6 6 0 0 1 11.5 1.6A3.8 3.8 0 0 1 17.3 18.5z"/><path d="M9.5 13.2a2.6 2.6 0 0 1 4.6-1.1M14.5 14.6a2.6 2.6 0 0 1-4.6 1.1M14.4 10.8v1.5h-1.5M9.6 17v-1.5h1.5"/>)"_L1},
    {Icon::bellOff, R"(<path d="M8 6.2A5.5 5.5 0 0 1 17.5 11v4M6.5 10.5v6l-1.5 2h12.5"/><path d="M10 20.5a2.2 2.2 0 0 0 4 0"/><path d="M3.5 3.5l17 17"/>)"_L1},
    {Icon::desktop, R"(<rect x="3.5" y="4.5" width="17" height="11.5" rx="2"/><path d="M9 20h6M12 16v4"/>)"_L1},
    {Icon::pointer, R"(<path d="M5.5 3.5V18l3.9-3.7L12 20l2.6-1.2-2.6-5.6h5.5z"/>)"_L1},
    {Icon::frame, R"(<path d="M4 8V5.5A1.5 1.5 0 0 1 5.5 4H8M16 4h2.5A1.5 1.5 0 0 1 20 5.5V8M20 16v2.5a1.5 1.5 0 0 1-1.5 1.5H16M8 20H5.5A1.5 1.5 0 0 1 4 18.5V16"/><path d="M12 9v6M9 12h6"/>)"_L1},
    {Icon::split, R"(<rect x="3.5" y="5" width="17" height="14" rx="2"/><path d="M12 5v14"/><path d="M8.5 10l-2 2 2 2M15.5 10l2 2-2 2"/>)"_L1},
    {Icon::viewColumn, R"(<rect x="3.5" y="5" width="17" height="14" rx="2"/><path d="M9.2 5v14M14.8 5v14"/>)"_L1},
    {Icon::viewRow, R"(<rect x="3.5" y="4.5" width="17" height="15" rx="2"/><path d="M3.5 9.5h17M3.5 14.5h17"/>)"_L1},
    {Icon::alignLeft, R"(<path d="M4 3.5v17"/><rect x="7.5" y="6" width="12" height="4.5" rx="1.2"/><rect x="7.5" y="13.5" width="7.5" height="4.5" rx="1.2"/>)"_L1},
    {Icon::alignHCenter, R"(<path d="M12 3.5V6M12 10.5v3M12 18v2.5"/><rect x="5" y="6" width="14" height="4.5" rx="1.2"/><rect x="7.5" y="13.5" width="9" height="4.5" rx="1.2"/>)"_L1},
    {Icon::alignRight, R"(<path d="M20 3.5v17"/><rect x="4.5" y="6" width="12" height="4.5" rx="1.2"/><rect x="9" y="13.5" width="7.5" height="4.5" rx="1.2"/>)"_L1},
    {Icon::alignTop, R"(<path d="M3.5 4h17"/><rect x="6" y="7.5" width="4.5" height="12" rx="1.2"/><rect x="13.5" y="7.5" width="4.5" height="7.5" rx="1.2"/>)"_L1},
    {Icon::alignVMiddle, R"(<path d="M3.5 12H6M10.5 12h3M18 12h2.5"/><rect x="6" y="5" width="4.5" height="14" rx="1.2"/><rect x="13.5" y="7.5" width="4.5" height="9" rx="1.2"/>)"_L1},
    {Icon::alignBottom, R"(<path d="M3.5 20h17"/><rect x="6" y="4.5" width="4.5" height="12" rx="1.2"/><rect x="13.5" y="9" width="4.5" height="7.5" rx="1.2"/>)"_L1},
    {Icon::distributeH, R"(<path d="M4 3.5v17M20 3.5v17"/><rect x="9.5" y="7" width="5" height="10" rx="1.2"/>)"_L1},
    {Icon::distributeV, R"(<path d="M3.5 4h17M3.5 20h17"/><rect x="7" y="9.5" width="10" height="5" rx="1.2"/>)"_L1},
    {Icon::redo, R"(<path d="M15.5 14.5l4.5-4.5-4.5-4.5"/><path d="M19.5 10H10a5.5 5.5 0 0 0 0 11h3"/>)"_L1},
    {Icon::gridOff, R"(<path d="M20.5 15.5V7a2.5 2.5 0 0 0-2.5-2.5H8.5M3.5 7.5V17A2.5 2.5 0 0 0 6 19.5h11.5"/><path d="M13 12h7.5M3.5 12H8M9.2 12v7.5M14.8 15v4.5"/><path d="M3.5 3.5l17 17"/>)"_L1},
    {Icon::mouse, R"(<rect x="6.5" y="3.5" width="11" height="17" rx="5.5"/><path d="M12 7v3.5"/>)"_L1},
};

// constexpr so it runs inside static_assert; it fails the build at the first row whose icon
// differs from its index, for example when two rows are swapped.
constexpr bool inEnumOrder()
{
    for (std::size_t i = 0; i < std::size(kDrawings); ++i) {
        if (int(kDrawings[i].icon) != int(i))
            return false;
    }
    return true;
}
// Catches a missing or extra row, since the table must have exactly one entry per value up to
// Icon::mouse.
static_assert(std::size(kDrawings) == std::size_t(Icon::mouse) + 1, "every icon has a drawing");
static_assert(inEnumOrder(), "drawings follow the order of the enum");

// Out-of-range values, such as an int cast into Icon, get an empty body, so the SVG has no shapes
// and the pixmap comes out fully transparent.
QLatin1StringView body(Icon icon)
{
    const auto index = std::size_t(icon);
    return index < std::size(kDrawings) ? kDrawings[index].body : QLatin1StringView();
}

QByteArray svgFor(Icon icon, const QColor &color, IconStyle style)
{
    // HexRgb drops the alpha; iconPixmap applies the alpha after rendering.
    const QString hex = color.name(QColor::HexRgb);
    // The filled form tints every shape's body; explicit fills stay solid.
    const QString fill = style == IconStyle::filled ? u"fill=\"C\" fill-opacity=\"0.3\""_s : u"fill=\"none\""_s;
    QString svg = u"<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" "_s + fill
                  + u" stroke=\"C\" stroke-width=\"1.8\" stroke-linecap=\"round\" stroke-linejoin=\"round\">"_s
                  + QString(body(icon)) + u"</svg>"_s;
    // Every quoted "C" is replaced, on the root and in the body alike; with colour #3366ff the
    // stroke becomes stroke="#3366ff". Only the exact quoted token matches, so letters inside path
    // data are never touched.
    svg.replace(u"\"C\""_s, u'"' + hex + u'"');
    return svg.toUtf8();
}

} // namespace

// Strips a trailing "_outline" (8 characters) first, so "forum_outline" and "forum" both give
// Icon::forum; the style comes separately from iconStyleByName.
Icon iconByName(QStringView name)
{
    QStringView base = name;
    if (base.endsWith(u"_outline"))
        base.chop(8);
    // Several names share one icon. The table is searched linearly, and the first exact match
    // wins.
    static const struct {
        const char16_t *name;
        Icon icon;
    } table[] = {
        {u"space_dashboard", Icon::dashboard}, {u"dashboard", Icon::dashboard}, {u"forum", Icon::forum},
        {u"inbox", Icon::mail}, {u"quickreply", Icon::chat}, {u"people", Icon::people},
        {u"contacts", Icon::people}, {u"campaign", Icon::sparkle}, {u"event", Icon::event},
        {u"calendar_month", Icon::calendarCheck}, {u"list_alt", Icon::event}, {u"hourglass", Icon::hourglass},
        {u"badge", Icon::badge}, {u"groups", Icon::group}, {u"auto_awesome", Icon::autoAwesome},
        {u"chat", Icon::chat}, {u"settings", Icon::settings}, {u"bar_chart", Icon::barChart},
        {u"store", Icon::store}, {u"block", Icon::block}, {u"cloud", Icon::cloud}, {u"help_center", Icon::help},
        {u"manage_accounts", Icon::person}, {u"account_circle", Icon::person},
        {u"notifications", Icon::bell}, {u"notifications_active", Icon::bell}, {u"add_circle", Icon::add},
        {u"backup", Icon::cloudUpload}, {u"dynamic_form", Icon::form}, {u"forward", Icon::arrowForward},
        {u"menu_book", Icon::book}, {u"psychology", Icon::autoAwesome}, {u"rule", Icon::priority},
        {u"schedule", Icon::schedule}, {u"science", Icon::flask}, {u"smart_toy", Icon::robot},
        {u"spa", Icon::sparkle}, {u"tune", Icon::tune}, {u"view_quilt", Icon::grid}, {u"webhook", Icon::webhook}, {u"link", Icon::link},
        {u"bolt", Icon::bolt}, {u"event_note", Icon::eventNote}, {u"contact_page", Icon::contactCard},
        {u"folder", Icon::folder},
    };
    for (const auto &row : table) {
        if (base == QStringView(row.name))
            return row.icon;
    }
    // Unknown names, including the empty name, fall back to the dashboard icon rather than
    // failing.
    return Icon::dashboard;
}

IconStyle iconStyleByName(QStringView name)
{
    // Only names ending in "_outline" are drawn as outlines; every other name, including unknown
    // ones, gets the filled style.
    return name.endsWith(u"_outline") ? IconStyle::outline : IconStyle::filled;
}

QPixmap iconPixmap(Icon icon, int size, const QColor &color, qreal devicePixelRatio, IconStyle style)
{
    // Rounded up to whole device pixels: 20 at a device pixel ratio of 1.25 gives 25, and 17 at
    // 1.25 gives 22.
    const int physical = int(std::ceil(size * devicePixelRatio));
    // The key holds the physical size rather than the logical size and ratio, so 20 at 1.5 and 30
    // at 1.0 share one entry. The colour is written as hex ARGB, so the same colour at another
    // alpha gets its own entry.
    const QString key =
        u"kit-icon:%1:%2:%3:%4"_s.arg(int(icon)).arg(physical).arg(color.rgba(), 8, 16).arg(int(style));
    QPixmap pm;
    if (!QPixmapCache::find(key, &pm)) {
        // The new image holds undefined pixels until it is filled transparent below.
        QImage image(physical, physical, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QSvgRenderer renderer(svgFor(icon, color, style));
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // The renderer scales the 24×24 viewBox to the whole square, so the stroke width grows in
        // step with the size.
        renderer.render(&p, QRectF(0, 0, physical, physical));
        p.end();
        // The tint's alpha is applied here; SVG colours are opaque.
        if (color.alpha() != 255) {
            QImage faded(image.size(), QImage::Format_ARGB32_Premultiplied);
            faded.fill(Qt::transparent);
            QPainter fp(&faded);
            fp.setOpacity(color.alphaF());
            fp.drawImage(0, 0, image);
            fp.end();
            image = faded;
        }
        pm = QPixmap::fromImage(image);
        // The cache may evict the entry at any time; a later miss simply renders it again.
        QPixmapCache::insert(key, pm);
    }
    // The ratio is set on every return, hits included, so the pixmap's logical size is physical
    // divided by ratio: 25 physical at 1.25 gives 20. After rounding up it can be slightly larger,
    // as with 22 / 1.25 = 17.6.
    pm.setDevicePixelRatio(devicePixelRatio);
    return pm;
}

void paintIcon(QPainter *painter, const QRectF &rect, Icon icon, const QColor &color, IconStyle style)
{
    // A painter with no device paints at a ratio of 1.
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    // The icon stays square, at the smaller side of the rect rounded; sides under half a pixel
    // round to 0 and nothing is drawn.
    const int size = int(std::round(std::min(rect.width(), rect.height())));
    if (size <= 0)
        return;
    const QPixmap pm = iconPixmap(icon, size, color, dpr, style);
    // Whole device pixels, so the line drawing stays crisp.
    const auto snap = [dpr](double v) { return std::round(v * dpr) / dpr; };
    // Centres the square in the rect, then snaps its corner; at ratio 2 an x of 10.3 becomes
    // round(20.6) / 2 = 10.5. The pixmap itself may be up to a device pixel larger than size,
    // because its physical size was rounded up.
    const QPointF topLeft(snap(rect.center().x() - size / 2.0), snap(rect.center().y() - size / 2.0));
    painter->drawPixmap(topLeft, pm);
}

QIcon makeIcon(Icon icon, const QColor &color)
{
    QIcon result;
    // Adds four common sizes at ratio 1, each rendered and cached on its own, so QIcon can pick
    // the nearest size instead of scaling one bitmap; these use the default style.
    for (int size : {16, 20, 24, 32})
        result.addPixmap(iconPixmap(icon, size, color, 1.0));
    return result;
}

} // namespace kit
