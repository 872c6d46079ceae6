#pragma once

// The publish confirmation: the group's pages as LINE will get them.

#include "features/richmenu/data/richmenu_models.h"

#include <functional>

class QWidget;

namespace kit {
class AppDialog;
} // namespace kit

namespace richmenu {

kit::AppDialog *showRichMenuPublishDialog(QWidget *context, const models::RichMenuGroup &group, bool menuInUse,
                                          std::function<void(bool)> done);

} // namespace richmenu
