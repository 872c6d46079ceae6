/*
 * Gives the kit's avatars a picture source that asks the program's shared picture loader for each
 * URL.
 */
#include "widgets/shell/picture_source.h"

#include "core/net/picture_loader.h"
#include "widgets/common/contact_avatar.h"

namespace widgets {

void installPictureSource()
{
    kit::ContactAvatar::setPictureSource(
        [](const QUrl &url, qint64 maxBytes, QObject *receiver, std::function<void(const QImage &)> show) {
            auto &loader = core::net::PictureLoader::instance();
            const QImage ready = loader.get(url.toString(), maxBytes, receiver, show);
            // An image the loader returns at once is shown directly; show was also handed to the
            // loader in the call above.
            if (!ready.isNull())
                show(ready);
        });
}

} // namespace widgets
