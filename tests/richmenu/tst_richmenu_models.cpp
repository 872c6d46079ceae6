// Rich-menu records: reading the Worker's JSON (tolerance and type errors),
// writing it back, content comparison, local keys, the small helpers and the
// picture header reader (tables, then a fixed-seed fuzz over real files).
#include "features/richmenu/data/richmenu_models.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace models;

namespace {

// Aborts the whole run with qFatal when a fixture is not a JSON object, so a mistyped literal can
// never pass quietly as an empty object.
QJsonObject parse(const QByteArray &json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json);
    if (!doc.isObject())
        qFatal("bad test JSON: %s", json.constData());
    return doc.object();
}

// QJsonObject keeps its keys sorted, so every expected string in these tests lists its keys
// alphabetically.
QString compact(const QJsonObject &o)
{
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Produces a real file through Qt's own encoder, a solid w by h picture. It stops the run if the
// encoder for that format is missing, because the header tests would mean nothing without it.
QByteArray encoded(const char *format, int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(200, 40, 90));
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    if (!img.save(&buf, format))
        qFatal("cannot encode %s", format);
    return bytes;
}

// Each int is narrowed to char, so literals from 0x80 to 0xFF land as single raw bytes.
QByteArray bytesOf(std::initializer_list<int> list)
{
    QByteArray b;
    for (int v : list)
        b.append(char(v));
    return b;
}

} // namespace

class TestRichMenuModels : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void areaFieldReaders_data();
    void areaFieldReaders();
    void groupReading();
    void typeErrorsFailTheRead_data();
    void typeErrorsFailTheRead();
    void writeForms();
    void groupFromReply_data();
    void groupFromReply();
    void localKeysAndSameContent();
    void helpers();
    void imageHeaderTable_data();
    void imageHeaderTable();
    void imageHeaderFuzz();
};

void TestRichMenuModels::areaFieldReaders_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("x");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("page");

    // The rows show how each field is read. Halves round away from zero (12.5 gives 13, -12.5
    // gives -13). A number or bool label becomes text. The string "12" is taken as an integer, but
    // "12.5" gives 0. Page 7.9 truncates to 7, "abc" leaves page unset, and an array or null falls
    // back to 0 or empty.
    QTest::newRow("half up") << QByteArray(R"({"x":12.5,"action":{"label":12}})") << 13 << u"12"_s << u"none"_s;
    QTest::newRow("half down") << QByteArray(R"({"x":-12.5,"action":{"label":true}})") << -13 << u"true"_s
                               << u"none"_s;
    QTest::newRow("int text") << QByteArray(R"({"x":"12","action":{"page":7.9}})") << 12 << u""_s << u"7"_s;
    QTest::newRow("fraction text") << QByteArray(R"({"x":"12.5","action":{"page":"abc"}})") << 0 << u""_s
                                   << u"none"_s;
    QTest::newRow("wrong kinds") << QByteArray(R"({"x":[1],"action":{"label":null,"page":"3"}})") << 0 << u""_s
                                 << u"3"_s;
}

void TestRichMenuModels::areaFieldReaders()
{
    QFETCH(QByteArray, json);
    QFETCH(int, x);
    QFETCH(QString, label);
    QFETCH(QString, page);
    const RichMenuArea a = RichMenuArea::fromJson(parse(json));
    QCOMPARE(a.x, x);
    QCOMPARE(a.action.label, label);
    // The page is optional, so "none" in the column stands for unset rather than for any number.
    QCOMPARE(a.action.page ? QString::number(*a.action.page) : u"none"_s, page);
    // No row gives an action type, so every row checks that postback is the default.
    QCOMPARE(a.action.type, u"postback"_s);
}

void TestRichMenuModels::groupReading()
{
    QString error;
    const auto g = RichMenuGroup::fromJson(parse(R"({
        "id": "9", "name": "店", "published_at": 17.9,
        "pages": [
          {"id": 1, "page_index": 5, "page_name": "five", "size": "SMALL", "has_image": "1"},
          "junk",
          {"id": 2, "page_index": 2, "name": "two-a", "size": "small", "has_image": 1, "chat_bar_text": "",
           "group_id": 77, "line_rich_menu_id": "richmenu-x"},
          {"id": 3, "page_index": 2, "page_name": "two-b", "areas": [{"x": 1, "y": 2, "w": 3, "h": 4}, 5],
           "has_image": true}
        ]})"),
                                           &error);
    QVERIFY2(g, qPrintable(error));
    // The id string "9" is read as 9, the missing status defaults to draft, and published_at 17.9
    // truncates to 17.
    QCOMPARE(g->id, 9);
    QCOMPARE(g->status, u"draft"_s);
    QCOMPARE(g->publishedAt, 17);
    QVERIFY(!g->locked());
    // The "junk" entry is dropped. Pages are ordered by page_index, and the two index-2 pages keep
    // their input order. They are then renumbered 0, 1, 2, as the loop checks. Page two-a shows
    // that "name" stands in when page_name is absent.
    QCOMPARE(g->pageNames(), (QStringList{u"two-a"_s, u"two-b"_s, u"five"_s}));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(g->pages.at(i).pageIndex, i);
    const RichMenu &twoA = g->pages.at(0);
    QCOMPARE(twoA.size, u"small"_s);
    // An explicit empty chat_bar_text stays empty, while twoB, which lacks the key, gets the
    // default text.
    QCOMPARE(twoA.chatBarText, u""_s);
    QVERIFY(twoA.hasImage);
    QCOMPARE(twoA.groupId, 9); // the group's id wins over the page's own
    QCOMPARE(twoA.lineRichMenuId, u"richmenu-x"_s);
    QCOMPARE(twoA.status, u"draft"_s);
    const RichMenu &twoB = g->pages.at(1);
    QCOMPARE(twoB.chatBarText, u"選單"_s);
    // The non-object 5 in areas is skipped rather than failing the read.
    QCOMPARE(twoB.areas.size(), 1);
    QCOMPARE(twoB.areas.at(0), (RichMenuArea{1, 2, 3, 4, {}}));
    QVERIFY(twoB.hasImage);
    // The page given "SMALL" reads as large, so size matching is case-sensitive. Its has_image "1"
    // (a string) counts as false, while 1 and true count as true.
    QCOMPARE(g->pages.at(2).size, u"large"_s);
    QVERIFY(!g->pages.at(2).hasImage);

    // Status archived makes the group locked. A null pages value yields an empty list, unlike the
    // type errors in typeErrorsFailTheRead.
    const auto published = RichMenuGroup::fromJson(parse(R"({"status":"archived","pages":null})"));
    QVERIFY(published && published->locked() && published->pages.isEmpty());

    // The non-object entry 2 is dropped, and the string "3" is read as the default id 3.
    const auto list = RichMenuGroupList::fromJson(parse(R"({"items":[{"id":1},2,{"id":3}],"default_group_id":"3"})"));
    QVERIFY(list);
    QCOMPARE(list->items.size(), 2);
    QCOMPARE(list->defaultGroupId, 3);
}

void TestRichMenuModels::typeErrorsFailTheRead_data()
{
    QTest::addColumn<QByteArray>("json");
    // Unlike null or junk entries, a container or string of the wrong type fails the whole read
    // and sets an error message.
    QTest::newRow("pages object") << QByteArray(R"({"group":{"id":1,"pages":{}}})");
    QTest::newRow("areas text") << QByteArray(R"({"group":{"id":1,"pages":[{"areas":"x"}]}})");
    QTest::newRow("line id number") << QByteArray(R"({"group":{"id":1,"pages":[{"line_rich_menu_id":5}]}})");
}

void TestRichMenuModels::typeErrorsFailTheRead()
{
    QFETCH(QByteArray, json);
    QString error;
    QVERIFY(!richMenuGroupFrom(parse(json), &error));
    QVERIFY(!error.isEmpty());
    QString listError;
    QVERIFY(!RichMenuGroupList::fromJson(parse(R"({"items":{}})"), &listError));
    QVERIFY(!listError.isEmpty());
}

void TestRichMenuModels::writeForms()
{
    RichMenuArea bare = RichMenuArea::fromJson(parse(R"({"x":1,"y":2,"w":3,"h":4})"));
    // An area with no action is written with a postback action that carries empty data and label.
    QCOMPARE(compact(bare.toJson()), uR"({"action":{"data":"","label":"","type":"postback"},"h":4,"w":3,"x":1,"y":2})"_s);
    RichMenuAction a;
    a.label = u"L"_s;
    a.data = u"d"_s;
    a.uri = u"https://u"_s;
    a.text = u"t"_s;
    // Each type writes only its own fields. A uri action adds uri, a message adds text, and a page
    // action writes page, as null when unset. An unknown type writes just label and type, and data
    // appears only in the postback form.
    const struct
    {
        const char *type;
        std::optional<int> page;
        QString json;
    } rows[] = {
        {"uri", std::nullopt, uR"({"label":"L","type":"uri","uri":"https://u"})"_s},
        {"message", std::nullopt, uR"({"label":"L","text":"t","type":"message"})"_s},
        {"page", std::nullopt, uR"({"label":"L","page":null,"type":"page"})"_s},
        {"page", 2, uR"({"label":"L","page":2,"type":"page"})"_s},
        {"other", 2, uR"({"label":"L","type":"other"})"_s},
    };
    for (const auto &row : rows) {
        RichMenuAction b = a;
        b.type = QString::fromLatin1(row.type);
        b.page = row.page;
        QCOMPARE(compact(b.toJson()), row.json);
    }
    RichMenu page(u"主選單"_s, u"small"_s, {.id = 4, .areas = {bare}});
    RichMenuGroup g;
    g.name = u"G"_s;
    g.pages = {page};
    // The create form omits ids: page id 4 is not written. An unset chat bar text is filled with
    // the default.
    QCOMPARE(compact(g.toCreateJson()),
             uR"({"name":"G","pages":[{"areas":[{"action":{"data":"","label":"","type":"postback"},"h":4,"w":3,"x":1,"y":2}],"chat_bar_text":"選單","page_name":"主選單","size":"small"}]})"_s);
}

void TestRichMenuModels::groupFromReply_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("name");
    // Reading a reply prefers a "group" object and falls back to "item" when group is not an
    // object. Only then does it try the reply itself, which needs a non-null id and a pages array,
    // as the last two rows show.
    QTest::newRow("group") << QByteArray(R"({"group":{"name":"g"},"item":{"name":"i"}})") << u"g"_s;
    QTest::newRow("item") << QByteArray(R"({"group":5,"item":{"name":"i"}})") << u"i"_s;
    QTest::newRow("itself") << QByteArray(R"({"id":1,"name":"s","pages":[]})") << u"s"_s;
    QTest::newRow("null id") << QByteArray(R"({"id":null,"name":"s","pages":[]})") << u"<none>"_s;
    QTest::newRow("no pages") << QByteArray(R"({"id":1,"name":"s"})") << u"<none>"_s;
}

void TestRichMenuModels::groupFromReply()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, name);
    const auto g = richMenuGroupFrom(parse(json));
    QCOMPARE(g ? g->name : u"<none>"_s, name);
}

void TestRichMenuModels::localKeysAndSameContent()
{
    const RichMenu fresh(u"a"_s, u"large"_s);
    // A new page gets a key starting with 'n', and each construction gets a different one.
    // copyWith keeps the key even after an id is assigned, while pages read from JSON get "p" plus
    // their id.
    QVERIFY(fresh.localKey.startsWith(u'n'));
    const RichMenu stored = fresh.copyWith({.id = 42});
    QCOMPARE(stored.id, 42);
    QCOMPARE(stored.localKey, fresh.localKey);
    const auto read = RichMenuGroup::fromJson(parse(R"({"pages":[{"id":42}]})"));
    QCOMPARE(read->pages.at(0).localKey, u"p42"_s);
    const RichMenu other(u"a"_s, u"large"_s);
    QVERIFY(other.localKey != fresh.localKey);

    RichMenuAction named;
    named.label = u"a"_s;
    const RichMenuArea area{0, 0, 100, 100, named};
    const RichMenu base(u"p"_s, u"large"_s, {.areas = {area}});
    const RichMenu differsInMeta = base.copyWith({.id = 7, .pageIndex = 3, .hasImage = true});
    // sameContent ignores id, pageIndex and hasImage, but a changed area label or chat bar text
    // makes the pages differ.
    QVERIFY(base.sameContent(differsInMeta));
    RichMenuArea relabelled = area;
    relabelled.action.label = u"x"_s;
    QVERIFY(!base.sameContent(base.copyWith({.areas = RichMenuAreas{relabelled}})));
    QVERIFY(!base.sameContent(base.copyWith({.chatBarText = u"y"_s})));
    const RichMenu clone = differsInMeta.cloneAsNew(u"copy"_s);
    // cloneAsNew clears the id and hasImage and takes the new name. It draws a fresh 'n' key and
    // keeps areas equal to the source's.
    QCOMPARE(clone.id, std::nullopt);
    QVERIFY(!clone.hasImage);
    QCOMPARE(clone.pageName, u"copy"_s);
    QVERIFY(clone.localKey != base.localKey && clone.localKey.startsWith(u'n'));
    QVERIFY(areaListsEqual(clone.areas, base.areas));
}

void TestRichMenuModels::helpers()
{
    // Only the exact string "small" gives 843. Anything else, including "SMALL", gives 1686, and
    // an unknown size is labelled as the large size.
    QCOMPARE(richMenuHeight(u"small"_s), 843);
    QCOMPARE(richMenuHeight(u"SMALL"_s), 1686);
    QCOMPARE(richMenuSizeLabel(u"x"_s), u"大版"_s);
    // The emoji is a surrogate pair, yet it counts as one, so the count is of code points rather
    // than UTF-16 units.
    QCOMPARE(charCount(u"a😀b"_s), 3);
    // Below 1024 it shows bytes. KB values round to the nearest (1536 gives 2), so 1048575 still
    // shows 1024 KB. From 1048576 it shows MB with two decimals.
    QCOMPARE(fmtBytes(1023), u"1023 B"_s);
    QCOMPARE(fmtBytes(1024), u"1 KB"_s);
    QCOMPARE(fmtBytes(1536), u"2 KB"_s);
    QCOMPARE(fmtBytes(1048575), u"1024 KB"_s);
    QCOMPARE(fmtBytes(1048576), u"1.00 MB"_s);
    // 2500 / 3 leaves remainder 1, and the extra unit goes to the first part. Zero parts gives an
    // empty list. More parts than units gives ones and then zeros.
    QCOMPARE(splitEven(2500, 3), (QList<int>{834, 833, 833}));
    QCOMPARE(splitEven(10, 0), QList<int>{});
    QCOMPARE(splitEven(3, 5), (QList<int>{1, 1, 1, 0, 0}));
    const RichMenuArea a{10, 20, 30, 40, {}};
    // A box is left, top, right, bottom, so area (10,20,30,40) becomes (10,20,40,60). Adding
    // (0,100,5,5) takes the minimum left 0 and top 20 and the maximum right 40 and bottom 105. An
    // empty union is inverted at ±2^30, so any real box widens it.
    QCOMPARE(RmBox::unionOf({a}), RmBox::of(a));
    QCOMPARE(RmBox::unionOf({a, RichMenuArea{0, 100, 5, 5, {}}}), (RmBox{0, 20, 40, 105}));
    QCOMPARE(RmBox::unionOf({}), (RmBox{1073741824, 1073741824, -1073741824, -1073741824}));
    QCOMPARE(RmBox::of(a).toString(), u"RmBox(10,20,40,60)"_s);
    QCOMPARE(a.toString(), u"Area(10,20 30x40 postback)"_s);

    RichMenuAction link;
    link.type = u"page"_s;
    link.page = 1;
    const RichMenuArea toOne{0, 0, 50, 50, link};
    const QList<RichMenu> pages{RichMenu(u"a"_s, u"large"_s, {.areas = {toOne, toOne}}),
                                RichMenu(u"b"_s, u"large"_s, {.areas = {toOne}}),
                                RichMenu(u"c"_s, u"large"_s, {.areas = {toOne, a}})};
    // Four areas point at page 1, but the expected count is 3. A page with several such areas is
    // counted once.
    QCOMPARE(countLinksTo(pages, 1), 3);
}

void TestRichMenuModels::imageHeaderTable_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");

    const QByteArray png = encoded("PNG", 7, 3);
    QTest::newRow("png") << png << u"image/png 7x3"_s;
    // A PNG cut to its first 23 bytes must fail, and so must the copy with bytes 16 to 19 zeroed
    // and the copy with byte 12 replaced.
    QTest::newRow("png 23 bytes") << png.left(23) << u"none"_s;
    QByteArray zeroWidth = png;
    zeroWidth[16] = zeroWidth[17] = zeroWidth[18] = zeroWidth[19] = 0;
    QTest::newRow("png zero width") << zeroWidth << u"none"_s;
    QByteArray noIhdr = png;
    noIhdr[12] = 'X';
    QTest::newRow("png without IHDR") << noIhdr << u"none"_s;
    QTest::newRow("jpeg") << encoded("JPEG", 5, 9) << u"image/jpeg 5x9"_s;
    // The hand-built streams below cover frame variants and skipped markers. The rest must give
    // none rather than read outside the buffer: scan or end before a frame, non-frame segments,
    // impossible segment lengths, truncation, endless fill and non-marker bytes.
    QTest::newRow("progressive frame")
        << bytesOf({0xFF, 0xD8, 0xFF, 0xC2, 0, 11, 8, 0x06, 0x9E, 0x09, 0xC4}) << u"image/jpeg 2500x1694"_s;
    QTest::newRow("restart markers skipped")
        << bytesOf({0xFF, 0xD8, 0xFF, 0xD0, 0xFF, 0xD7, 0xFF, 0xE0, 0, 2, 0xFF, 0xC0, 0, 11, 8, 0, 2, 0, 3})
        << u"image/jpeg 3x2"_s;
    QTest::newRow("fill bytes") << bytesOf({0xFF, 0xD8, 0xFF, 0xFF, 0xFF, 0xC1, 0, 11, 8, 0, 1, 0, 1})
                                << u"image/jpeg 1x1"_s;
    QTest::newRow("scan before frame") << bytesOf({0xFF, 0xD8, 0xFF, 0xDA, 0, 2, 0xFF, 0xC0, 0, 11, 8, 0, 1, 0, 1})
                                       << u"none"_s;
    QTest::newRow("end before frame") << bytesOf({0xFF, 0xD8, 0xFF, 0xD9}) << u"none"_s;
    QTest::newRow("huffman is no frame") << bytesOf({0xFF, 0xD8, 0xFF, 0xC4, 0, 6, 0, 1, 0, 1}) << u"none"_s;
    QTest::newRow("length 0") << bytesOf({0xFF, 0xD8, 0xFF, 0xE0, 0, 0, 0xFF, 0xC0}) << u"none"_s;
    QTest::newRow("length 1") << bytesOf({0xFF, 0xD8, 0xFF, 0xE0, 0, 1, 0xFF, 0xC0}) << u"none"_s;
    QTest::newRow("length ffff") << bytesOf({0xFF, 0xD8, 0xFF, 0xE0, 0xFF, 0xFF, 0}) << u"none"_s;
    QTest::newRow("length byte past end") << bytesOf({0xFF, 0xD8, 0xFF, 0xE0, 0}) << u"none"_s;
    QTest::newRow("width past end") << bytesOf({0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 1, 0}) << u"none"_s;
    QTest::newRow("endless fill") << (bytesOf({0xFF, 0xD8}) + QByteArray(4096, char(0xFF))) << u"none"_s;
    QTest::newRow("not a marker") << bytesOf({0xFF, 0xD8, 0x00, 0xC0}) << u"none"_s;
    QTest::newRow("three bytes") << bytesOf({0xFF, 0xD8, 0xFF}) << u"none"_s;
    QTest::newRow("empty") << QByteArray() << u"none"_s;
}

void TestRichMenuModels::imageHeaderTable()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    // A copy of exactly the input's size, so a read past it trips the sanitizer.
    const std::unique_ptr<char[]> exact(new char[size_t(std::max<qsizetype>(bytes.size(), 1))]);
    std::memcpy(exact.get(), bytes.constData(), size_t(bytes.size()));
    // The view covers the exact heap copy rather than the QByteArray, whose buffer keeps a
    // terminating null past its size that would hide a one-byte overread.
    const auto h = parseImageHeader(QByteArrayView(exact.get(), bytes.size()));
    QCOMPARE(h ? h->toString() : u"none"_s, expected);
}

void TestRichMenuModels::imageHeaderFuzz()
{
    // Real encoder output, including a large JPEG, is the starting material for the truncation and
    // mutation passes.
    const QList<QByteArray> files{encoded("PNG", 40, 30), encoded("JPEG", 40, 30), encoded("JPEG", 2500, 843)};
    QElapsedTimer timer;
    timer.start();
    const auto probe = [](const QByteArray &bytes) {
        const std::unique_ptr<char[]> exact(new char[size_t(std::max<qsizetype>(bytes.size(), 1))]);
        std::memcpy(exact.get(), bytes.constData(), size_t(bytes.size()));
        return parseImageHeader(QByteArrayView(exact.get(), bytes.size()));
    };
    for (const QByteArray &file : files) {
        // Every whole file must parse. Every prefix up to 4096 bytes only has to return without
        // crashing, so its result is ignored.
        QVERIFY(probe(file));
        for (qsizetype n = 0; n < file.size() && n < 4096; ++n)
            probe(file.left(n));
    }
    // A fixed seed makes every run see the same inputs, so a sanitizer failure can be reproduced.
    QRandomGenerator rng(20261215);
    // The loop stops at 20000 rounds or after three seconds, whichever comes first.
    for (int round = 0; round < 20000 && timer.elapsed() < 3000; ++round) {
        // Each round takes a 1 to 699 byte prefix of the next file and overwrites one to five
        // random positions. It then probes random tails of 0 to 63 bytes after the two leading
        // bytes the JPEG rows start with.
        QByteArray bytes = files.at(round % files.size()).left(rng.bounded(1, 700));
        const int flips = rng.bounded(1, 6);
        for (int i = 0; i < flips && !bytes.isEmpty(); ++i)
            bytes[rng.bounded(int(bytes.size()))] = char(rng.bounded(256));
        probe(bytes);
        QByteArray noise(rng.bounded(0, 64), Qt::Uninitialized);
        for (char &c : noise)
            c = char(rng.bounded(256));
        probe(bytesOf({0xFF, 0xD8}) + noise);
    }
}

// QTEST_MAIN supplies main. The moc include that follows is needed because this Q_OBJECT class is
// declared in the .cpp itself.
QTEST_MAIN(TestRichMenuModels)
#include "tst_richmenu_models.moc"
