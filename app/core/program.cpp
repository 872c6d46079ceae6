/*
 * Keeps one program-wide messenger pointer in a function-local QPointer, so a destroyed messenger
 * reads back as null.
 */
#include "core/program.h"

#include <ravosk/messenger.h>

#include <QPointer>

namespace core {

namespace {
QPointer<ravosk::Messenger> &slot()
{
    static QPointer<ravosk::Messenger> messenger;
    return messenger;
}
} // namespace

void setProgramMessenger(ravosk::Messenger *messenger)
{
    slot() = messenger;
}

ravosk::Messenger *programMessenger()
{
    return slot().data();
}

} // namespace core
