#pragma once

#include <QEvent>
#include <QString>

class QObject;

namespace core {

// The Worker refused a read (403): the account's role no longer holds what
// the asking page needs, say after the owner changed it while the console
// was open. Sent up the asker's parents, so the frame around a page can
// show the no-permission state in place of whatever the page made of it.
class RefusedRead : public QEvent
{
public:
    explicit RefusedRead(QString path);

    static QEvent::Type eventType();
    const QString &path() const { return m_path; }

private:
    QString m_path;
};

// Offers the refusal to from and then to each of its parents until one
// takes it (accepts the event); whether one did.
bool tellRefusedRead(QObject *from, const QString &path);

} // namespace core
