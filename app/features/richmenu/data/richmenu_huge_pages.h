#pragma once

#include <QByteArray>

namespace core {

// Large pixel buffers in huge pages where the system offers them: touching
// 100 MB of fresh 4 KiB pages costs more than decoding into them on some
// machines (virtual ones above all).
void rmAdviseHugePages(QByteArray &buffer);

} // namespace core
