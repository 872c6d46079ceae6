#include "core/refused_read.h"

#include <QCoreApplication>
#include <QObject>

namespace core {

RefusedRead::RefusedRead(QString path) : QEvent(eventType()), m_path(std::move(path)) {}

QEvent::Type RefusedRead::eventType()
{
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

bool tellRefusedRead(QObject *from, const QString &path)
{
    for (QObject *o = from; o; o = o->parent()) {
        // Events of a registered type count as handled by default; the
        // frame that takes one accepts it.
        RefusedRead event(path);
        event.setAccepted(false);
        QCoreApplication::sendEvent(o, &event);
        if (event.isAccepted())
            return true;
    }
    return false;
}

} // namespace core
