// The demo rich-menu pictures (JPEG files drawn by scripts/make_richmenu_demo),
// built into the stand-in so seeding reads no files.
#pragma once

#include <string_view>

namespace standin {

// "main_booking", "main_info", "autumn", "winter" or "quick_small"; empty
// for any other name, or where the pictures could not be built in.
std::string_view richMenuDemoPicture(std::string_view name);

}  // namespace standin
