// Window geometry in physical pixels for a monitor's DPI.
#ifndef RAVOSK_HOST_COMMON_DPI_H
#define RAVOSK_HOST_COMMON_DPI_H

namespace ravosk::host {

inline constexpr unsigned kBaseDpi = 96;

struct Point {
    int x = 0;
    int y = 0;
    friend bool operator==(const Point &, const Point &) = default;
};

struct Size {
    int width = 0;
    int height = 0;
    friend bool operator==(const Size &, const Size &) = default;
};

struct Frame {
    Point origin;
    Size size;
    friend bool operator==(const Frame &, const Frame &) = default;
};

// The main window in logical pixels (96 per inch).
inline constexpr Frame kInitialFrame{{80, 60}, {1280, 820}};
inline constexpr Size kMinimumSize{900, 600};

// logical × dpi / 96, truncated toward zero.
int scaleForDpi(int logical, unsigned dpi);
Point scaleForDpi(Point logical, unsigned dpi);
Size scaleForDpi(Size logical, unsigned dpi);

Frame initialFrame(unsigned dpi);
Size minimumTrackSize(unsigned dpi);

} // namespace ravosk::host

#endif
