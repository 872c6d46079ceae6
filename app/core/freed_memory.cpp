#include "core/freed_memory.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif
#if defined(__linux__)
#include <sys/mman.h>

#include <cstdio>
#include <cstring>
#include <strings.h>
#endif

namespace core {

namespace {
constexpr int kQuietMs = 1500;

#if defined(__linux__)
bool isFontFile(const char *path, std::size_t length)
{
    for (const char *suffix : {".ttf", ".otf", ".ttc", ".otc"}) {
        const std::size_t n = std::strlen(suffix);
        if (length > n && strncasecmp(path + length - n, suffix, n) == 0)
            return true;
    }
    return false;
}

// FreeType reads font files through read-only mappings, and each glyph it
// loads maps the whole stretch of file the kernel faults in around it, so a
// CJK face ends up with most of its 20 MB mapped once the pages have drawn
// their texts, though the glyphs drawn are kept in Qt's caches. The pages are
// the file's and never written: dropping them loses nothing, and a new glyph
// maps its part of the file again.
void releaseFontPages()
{
    FILE *maps = std::fopen("/proc/self/maps", "re");
    if (!maps)
        return;
    char line[4096];
    while (std::fgets(line, sizeof line, maps)) {
        unsigned long start = 0;
        unsigned long end = 0;
        char perms[5] = {};
        int pathAt = 0;
        if (std::sscanf(line, "%lx-%lx %4s %*s %*s %*s %n", &start, &end, perms, &pathAt) < 3 || pathAt == 0)
            continue;
        if (perms[0] != 'r' || perms[1] != '-')
            continue;
        std::size_t length = std::strlen(line + pathAt);
        while (length > 0 && (line[pathAt + length - 1] == '\n' || line[pathAt + length - 1] == ' '))
            --length;
        if (line[pathAt] == '/' && isFontFile(line + pathAt, length))
            madvise(reinterpret_cast<void *>(start), end - start, MADV_DONTNEED);
    }
    std::fclose(maps);
}
#endif
} // namespace

void returnFreedMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
#if defined(__linux__)
    releaseFontPages();
#endif
}

void returnFreedMemorySoon()
{
    static QPointer<QTimer> timer;
    if (!timer) {
        QCoreApplication *app = QCoreApplication::instance();
        if (!app || QCoreApplication::closingDown())
            return;
        timer = new QTimer(app);
        timer->setSingleShot(true);
        timer->setInterval(kQuietMs);
        QObject::connect(timer, &QTimer::timeout, timer, &returnFreedMemory);
    }
    timer->start();
}

} // namespace core
