/*
 * Opens web addresses and local files through a platform launcher built on a shared messenger, and
 * reports failure over the calling widget. The messenger is kept in a QPointer, so a destroyed
 * messenger reads as null. Each call builds its own launcher. Its callback checks the context
 * widget through a guard, because the widget may be gone or hidden by the time the result arrives.
 */
#include "widgets/common/open_url.h"

#include "platform/url_launcher.h"
#include "widgets/common/floating_notice.h"

#include <ravosk/messenger.h>

#include <QPointer>
#include <QUrl>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace kit {

namespace {
QPointer<ravosk::Messenger> g_messenger;
} // namespace

void setUrlMessenger(ravosk::Messenger *messenger)
{
    g_messenger = messenger;
}

void openUrl(QWidget *context, const QUrl &url)
{
    const platform::UrlLauncher launcher(g_messenger.data());
    QPointer<QWidget> guard(context);
    const QString shown = url.toString();
    launcher.launch(url, context, [guard, shown](const platform::Result<bool> &result) {
        // Success needs both a completed call and a true value. A false value with ok set shows
        // the notice without a log line.
        if (result.ok && result.value)
            return;
        if (!result.ok)
            qDebug().noquote() << "openUrl:" << result.code << result.message;
        if (guard && guard->isVisible())
            showFloatingNotice(guard, u"無法開啟瀏覽器："_s + shown);
    });
}

void openLocalFile(QWidget *context, const QString &path)
{
    const platform::UrlLauncher launcher(g_messenger.data());
    QPointer<QWidget> guard(context);
    launcher.openFile(path, context, [guard, path](const platform::Result<bool> &result) {
        if (result.ok && result.value)
            return;
        if (!result.ok)
            qDebug().noquote() << "openLocalFile:" << result.code << result.message;
        // The notice is shown only while the widget exists and is visible. Otherwise the failure
        // appears only in the debug log.
        if (guard && guard->isVisible())
            showFloatingNotice(guard, u"無法開啟檔案："_s + path);
    });
}

} // namespace kit
