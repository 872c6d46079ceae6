#pragma once

// Named style values: spacing, radii, breakpoints, scrims, font sizes and the
// fixed sizes that recur. Layout and paint code uses these names; a value
// that belongs to a single widget stays a named constant in that widget.
// All lengths are logical pixels.

#include <QMargins>

namespace theme {

// The spacing scale: steps of 4 from 4 to 24, then 32, with the in-between
// steps that denser blocks use named after their neighbours.
namespace space {
inline constexpr int xxs = 2;  // a title and the line under it
inline constexpr int xs = 4;
inline constexpr int xsSm = 6;
inline constexpr int sm = 8;
inline constexpr int smMd = 10;
inline constexpr int md = 12;
inline constexpr int mdLg = 14;
inline constexpr int lg = 16;
inline constexpr int lgXl = 18;
inline constexpr int xl = 20;
inline constexpr int xxl = 24;
inline constexpr int xxlXxxl = 28;
inline constexpr int xxxl = 32;
} // namespace space

// Corner radii.
namespace radius {
inline constexpr int tag = 8;       // menu items, small tags and swatches
inline constexpr int control = 10;  // buttons, fields, callouts, notices
inline constexpr int card = 14;
inline constexpr int dialog = 16;
inline constexpr int panel = 20;    // large floating panels and centred cards
} // namespace radius

// Widths and heights at which layouts change.
namespace breakpoint {
// Page headers fold into their compact form in windows narrower than this.
inline constexpr int compactHeader = 560;
// Page gutters grow from 16 to 24, and status heroes put their actions
// beside the text, from this width.
inline constexpr int medium = 600;
// Below this window width the shell takes its narrow layout (a top bar and
// a drawer instead of the sidebar); toolbars and fact rows fold below it too.
inline constexpr int narrowBelow = 640;
// Screens shorter than this get tighter page tops and header chips.
inline constexpr int shortScreen = 720;
// The LINE connection page puts its steps and form side by side from here.
inline constexpr int sideBySide = 860;
// Page gutters grow to 32 from this width.
inline constexpr int wide = 900;
// The sidebar is collapsed below this window width and collapsible from it.
inline constexpr int sidebarExpandable = 1100;
} // namespace breakpoint

// Margins the same on opposite sides.
constexpr QMargins insets(int all)
{
    return {all, all, all, all};
}
constexpr QMargins insets(int horizontal, int vertical)
{
    return {horizontal, vertical, horizontal, vertical};
}

// Page gutters: the inset between a page's content and the window's sides.
constexpr int pageGutter(int width)
{
    return width < breakpoint::medium ? space::lg : (width < breakpoint::wide ? space::xxl : space::xxxl);
}

// Opacity of the scrims laid over the window behind floating layers.
namespace scrim {
// Behind dialogs, over the scheme's light scrim colour.
inline constexpr double dialogLight = 0.38;
inline constexpr double dialogDark = 0.6;
// Behind the command palette, black.
inline constexpr double palette = 0.42;
// Behind the narrow layout's drawer, black (110 of 255).
inline constexpr double drawer = 110 / 255.0;
} // namespace scrim

// Font sizes that differ from the size of their text style.
namespace fontSize {
inline constexpr double caption = 12;      // subtitles in rows, tabs and menus
inline constexpr double sidebarCaption = 12.5;
inline constexpr double chatBubble = 13.5;  // the login screen's sample chat
inline constexpr double compact = 14;      // row titles and tab labels in dense lists
inline constexpr double sidebarItem = 15;
inline constexpr double paletteSearch = 17;
inline constexpr double shellTitle = 17;   // the narrow layout's top bar
inline constexpr double brandName = 20;    // beside the brand mark
inline constexpr double cardHeadline = 20; // a status hero's title
inline constexpr double splashName = 24;
inline constexpr double headlineCompact = 24; // page and screen titles on short screens
inline constexpr double headlineNarrow = 22;  // page titles in narrow windows
inline constexpr double loginCode = 24;    // the digits of a sign-in code
inline constexpr double statValue = 30;
inline constexpr double brandHeadline = 32;
} // namespace fontSize

// Fixed sizes that recur.
namespace size {
inline constexpr int iconTiny = 14;
inline constexpr int iconSmall = 16;
inline constexpr int iconMedium = 18;
inline constexpr int icon = 20;           // the standard icon
inline constexpr int control = 40;        // buttons and toolbar fields
inline constexpr int iconButton = 38;
inline constexpr int field = 46;          // text fields
inline constexpr int chip = 40;           // icon chips in rows and tiles
inline constexpr int brandMark = 44;      // the mark above a start screen's form
inline constexpr int rowHeight = 56;      // a list row with one line
inline constexpr int rowHeightTwoLines = 64;
inline constexpr int sidebarWidth = 232;  // the expanded sidebar and the drawer
inline constexpr int sidebarRail = 72;    // the collapsed sidebar
inline constexpr int stepMark = 22;       // a move step's status mark and its column
inline constexpr int stepLine = 2;        // the line from one move step to the next
inline constexpr int summaryLabel = 132;  // the label column of a completion summary
inline constexpr int summaryLabelWide = 170;  // the label column of what a move carried over
inline constexpr int doneBadge = 64;      // the round check of a finished setup
inline constexpr int dialogWidth = 480;   // dialogs that don't ask for their own
} // namespace size

} // namespace theme
