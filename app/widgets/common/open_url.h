#pragma once

#include <QString>

class QUrl;
class QWidget;

namespace ravosk {
class Messenger;
}

namespace kit {

// The messenger whose url_launcher channel opens addresses; set once by the
// application object (tests set their own).
void setUrlMessenger(ravosk::Messenger *messenger);

// Opens a web address in the user's browser. When the platform refuses or
// fails and context is still on screen, a floating notice says
// "無法開啟瀏覽器：" and the address.
void openUrl(QWidget *context, const QUrl &url);
// Opens an existing local file with its default application; a failure
// shows "無法開啟檔案：" and the path while context is on screen.
void openLocalFile(QWidget *context, const QString &path);

} // namespace kit
