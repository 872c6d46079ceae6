#include "common/dpi.h"

#include <cstdint>

namespace ravosk::host {

int scaleForDpi(int logical, unsigned dpi)
{
    // Integer arithmetic: a floating scale of DPI/96 can land just below a
    // whole number and truncate one pixel short. C++ division truncates
    // toward zero, as the window sizes require.
    const std::int64_t product = std::int64_t(logical) * std::int64_t(dpi);
    return int(product / std::int64_t(kBaseDpi));
}

Point scaleForDpi(Point logical, unsigned dpi)
{
    return {scaleForDpi(logical.x, dpi), scaleForDpi(logical.y, dpi)};
}

Size scaleForDpi(Size logical, unsigned dpi)
{
    return {scaleForDpi(logical.width, dpi), scaleForDpi(logical.height, dpi)};
}

Frame initialFrame(unsigned dpi)
{
    return {scaleForDpi(kInitialFrame.origin, dpi), scaleForDpi(kInitialFrame.size, dpi)};
}

Size minimumTrackSize(unsigned dpi)
{
    return scaleForDpi(kMinimumSize, dpi);
}

} // namespace ravosk::host
