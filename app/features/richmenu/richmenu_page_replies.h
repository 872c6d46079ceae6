#pragma once

// What the page state's files share: a Worker reply read as run()'s finish
// wants it, and the one-button dialog the page opens over itself.

#include "core/api_errors.h"
#include "widgets/common/icons.h"

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace kit {
class AppDialog;
}

namespace richmenu {

// None when the reply succeeded.
template <typename T>
std::optional<core::ApiError> failureOf(const core::ApiResult<T> &r)
{
    if (r.ok())
        return std::nullopt;
    return r.error();
}

// A one-button dialog over the page: the body and "好"/"知道了".
kit::AppDialog *showInfoDialog(QWidget *context, const QString &title, kit::Icon icon, QWidget *body,
                               const QString &button, bool destructive, std::function<void()> done);

} // namespace richmenu
