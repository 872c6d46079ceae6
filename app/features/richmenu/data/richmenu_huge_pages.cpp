/*
 * Asks Linux to back the 2 MiB-aligned inside of any buffer of at least 8 MiB with huge pages;
 * elsewhere, or without MADV_HUGEPAGE, it does nothing.
 */
#include "features/richmenu/data/richmenu_huge_pages.h"

#ifdef Q_OS_LINUX
#include <sys/mman.h>
#endif

namespace core {

void rmAdviseHugePages(QByteArray &buffer)
{
#if defined(Q_OS_LINUX) && defined(MADV_HUGEPAGE)
    constexpr quintptr huge = quintptr(2) << 20;
    if (buffer.size() < qsizetype(4 * huge))
        return;
    // Start rounds up and end rounds down to 2 MiB: data at 1 MiB of 9 MiB advises 2 MiB to 10
    // MiB.
    const auto begin = (reinterpret_cast<quintptr>(buffer.data()) + huge - 1) & ~(huge - 1);
    const auto end = (reinterpret_cast<quintptr>(buffer.data()) + quintptr(buffer.size())) & ~(huge - 1);
    if (end > begin)
        madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
    Q_UNUSED(buffer);
#endif
}

} // namespace core
