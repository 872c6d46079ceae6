#pragma once

#include "features/inbox/data/inbox.h"

#include <QDate>
#include <QDateTime>
#include <QList>

namespace widgets {

// One line of a thread: a day separator or a message with whether it
// starts a run of messages from the same side.
struct ThreadEntry {
    enum class Kind { day, message };
    Kind kind = Kind::message;
    QDate date;
    int index = -1;      // into the stored messages, or the local ones
    bool local = false;
    bool groupStart = true;
    qint64 id = 0;       // who it is across rebuilds: a message's id, a local
                         // message's request key or a day, folded into one number
};

// The entries of stored then local messages: a day separator when the local
// day changes; a message continues a run when it goes the same way as the
// one before (and, going out, from the same sender) less than five whole
// minutes later. Notes and system lines end a run. A message without a time
// belongs to now.
QList<ThreadEntry> threadEntries(const QList<models::inbox::Message> &stored,
                                 const QList<models::inbox::Message> &local, const QDateTime &now);

} // namespace widgets
