// Memory handed back after page switches: pages of font files mapped for
// reading go, and nothing else a mapping holds is lost.
#include "core/freed_memory.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sys/mman.h>

#include <fcntl.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// One mebibyte spans 256 steps of 4096 bytes, so a fully touched mapping should report 1024 kB
// resident.
constexpr qsizetype kFileBytes = qsizetype(1) << 20;

// Resident kilobytes of the mapping that starts at `start`.
long residentKb(const void *start)
{
    QFile smaps(u"/proc/self/smaps"_s);
    if (!smaps.open(QIODevice::ReadOnly))
        return -1;
    // In smaps each mapping block starts with its start address in lowercase hex with no 0x
    // prefix, then '-', which is the form QByteArray::number(..., 16) produces. The function
    // returns -1 if the file can't be opened or no block matches.
    const QByteArray header = QByteArray::number(quintptr(start), 16) + '-';
    bool inside = false;
    // The first Rss line after the matching header is taken, because Rss appears inside each block
    // after that block's header line.
    for (const QByteArray &line : smaps.readAll().split('\n')) {
        if (line.startsWith(header))
            inside = true;
        else if (inside && line.startsWith("Rss:"))
            return line.mid(4).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

} // namespace

class TestFreedMemory : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void fontPagesGoAndNothingIsLost_data();
    void fontPagesGoAndNothingIsLost();
};

void TestFreedMemory::fontPagesGoAndNothingIsLost_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("writable");
    QTest::addColumn<bool>("released");
    QTest::newRow("TrueType font") << u"face.ttf"_s << false << true;
    QTest::newRow("OpenType font") << u"face.otf"_s << false << true;
    // The upper-case name expects release, so the test requires the extension match to ignore
    // case.
    QTest::newRow("font collection, upper case") << u"FACES.TTC"_s << false << true;
    QTest::newRow("other file") << u"data.bin"_s << false << false;
    // Written pages of a private mapping exist nowhere else.
    QTest::newRow("font mapped for writing") << u"face.ttf"_s << true << false;
}

void TestFreedMemory::fontPagesGoAndNothingIsLost()
{
    QFETCH(QString, name);
    QFETCH(bool, writable);
    QFETCH(bool, released);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QByteArray content(kFileBytes, '\0');
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = char(i * 7 + i / 4096);
    QFile file(dir.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(content), content.size());
    file.close();

    // The file is opened read-only even for the writable row, because a MAP_PRIVATE mapping writes
    // to copy-on-write pages and never needs write access to the file.
    const int fd = ::open(QFile::encodeName(file.fileName()).constData(), O_RDONLY);
    QVERIFY(fd >= 0);
    const int prot = writable ? PROT_READ | PROT_WRITE : PROT_READ;
    auto *map = static_cast<char *>(::mmap(nullptr, size_t(kFileBytes), prot, MAP_PRIVATE, fd, 0));
    ::close(fd);
    QVERIFY(map != MAP_FAILED);
    QByteArray expected = content;
    if (writable) {
        // Writing to the mapping gives the first page a private copy that exists only in memory.
        map[5] = 'x';
        expected[5] = 'x';
    }
    // The volatile sum keeps the reads from being optimised away. Reading one byte every 4096
    // bytes faults each page in.
    volatile char sum = 0;
    for (qsizetype i = 0; i < kFileBytes; i += 4096)
        sum = char(sum + map[i]);
    const long before = residentKb(map);
    QCOMPARE(before, long(kFileBytes / 1024));

    core::returnFreedMemory();

    if (released)
        QCOMPARE(residentKb(map), 0L);
    else
        QCOMPARE(residentKb(map), before);
    // Pages that were dropped are read back from the file, and the written byte must still be
    // there.
    QVERIFY(QByteArray::fromRawData(map, kFileBytes) == expected);
    ::munmap(map, size_t(kFileBytes));
}

QTEST_GUILESS_MAIN(TestFreedMemory)
#include "tst_freed_memory.moc"
