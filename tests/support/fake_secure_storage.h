#pragma once

#include <QHash>
#include <QSet>
#include <QString>

namespace ravosk {
class Messenger;
}

namespace testsupport {

// An in-memory secure storage plug-in on a messenger, like the real one.
// Methods named in `failing` ("read", "write", "delete") answer with an error.
struct FakeSecureStorage {
    QHash<QString, QString> values;
    QSet<QString> failing;
    int reads = 0;
    int writes = 0;

    void install(ravosk::Messenger &messenger);
};

} // namespace testsupport
