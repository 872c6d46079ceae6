// The LINE preview of broadcast messages: which messages show, what each
// bubble holds, the header and avatar of an unnamed account, the personal
// variable and the colour of the times.
#include "theme/app_theme.h"
#include "features/shared/broadcast_preview.h"

#include <QDir>
#include <QTest>

using namespace Qt::StringLiterals;
using broadcast::BroadcastLinePreview;
using models::broadcast::BroadcastMessage;
using Bubble = BroadcastLinePreview::Bubble;

namespace {

// Only the body is set; the type keeps its default, which the preview draws as a text bubble.
BroadcastMessage text(const QString &body)
{
    BroadcastMessage m;
    m.text = body;
    return m;
}

BroadcastMessage card(const QString &title, const QString &body, const QString &image = {},
                      const QString &label = {}, const QString &link = {})
{
    BroadcastMessage m;
    m.type = u"card"_s;
    m.title = title;
    m.text = body;
    m.imageUrl = image;
    m.buttonLabel = label;
    m.buttonUrl = link;
    return m;
}

// Every slots message shares the same date, service id, service name and meta, so only the title,
// times and note vary between tests.
BroadcastMessage slots(const QString &title, const QStringList &times, const QString &note = {})
{
    BroadcastMessage m;
    m.type = u"open_slots"_s;
    m.title = title;
    m.text = note;
    m.date = u"2026-12-18"_s;
    m.serviceId = 3;
    m.times = times;
    m.serviceName = u"剪髮"_s;
    m.serviceMeta = u"60 分鐘・NT$800"_s;
    return m;
}

// Fields not passed stay empty, so comparing with a bubble built here also checks that no title,
// button or picture appears.
Bubble bubble(const QString &type, const QString &body, const QString &title = {}, const QString &button = {},
              const QString &picture = {})
{
    Bubble b;
    b.type = type;
    b.text = body;
    b.title = title;
    b.button = button;
    b.pictureUrl = picture;
    return b;
}

} // namespace

class TestBroadcastPreview : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void bubbles_data();
    void bubbles();
    void account();
    void openSlots();
    void timesAccent();
    void growsWithMessages();
    void screenshots();
};

void TestBroadcastPreview::bubbles_data()
{
    // Pictures at a loopback port nothing listens on: a fetch ends at once,
    // on this machine.
    QTest::addColumn<QList<BroadcastMessage>>("messages");
    QTest::addColumn<QList<Bubble>>("shown");
    QTest::newRow("none") << QList<BroadcastMessage>{} << QList<Bubble>{};
    // Whitespace-only text and a card with a blank title and only a picture are both dropped; a
    // picture alone does not make a card visible.
    QTest::newRow("only blank ones") << QList<BroadcastMessage>{text(u"  \n"_s), card(u" "_s, {}, u"https://127.0.0.1:1/a.jpg"_s)}
                                     << QList<Bubble>{};
    // The body is trimmed at both ends and only the customer-name variable is replaced; other
    // braced names stay literal.
    QTest::newRow("text trimmed, name put in, other variables kept")
        << QList<BroadcastMessage>{text(u"  {顧客名} 您好，{下次預約} 見 \n"_s)}
        << QList<Bubble>{bubble(u"text"_s, u"林小美 您好，{下次預約} 見"_s)};
    // A type the preview does not know is drawn as a text bubble.
    QTest::newRow("unknown type reads as text") << QList<BroadcastMessage>{[] {
        BroadcastMessage m = text(u"嗨"_s);
        m.type = u"sticker"_s;
        return m;
    }()} << QList<Bubble>{bubble(u"text"_s, u"嗨"_s)};
    // A link with no label gets the default button text.
    QTest::newRow("card: link without label shows 查看詳情")
        << QList<BroadcastMessage>{card(u"會員日"_s, {}, {}, {}, u"https://x.tw"_s)}
        << QList<Bubble>{bubble(u"card"_s, {}, u"會員日"_s, u"查看詳情"_s)};
    // A label without a link shows no button at all.
    QTest::newRow("card: label without link shows no button")
        << QList<BroadcastMessage>{card({}, u"全品項 9 折"_s, {}, u"看看"_s)}
        << QList<Bubble>{bubble(u"card"_s, u"全品項 9 折"_s)};
    // Only an https picture is kept; an http one leaves pictureUrl empty.
    QTest::newRow("card: http picture shows no picture area")
        << QList<BroadcastMessage>{card(u"a"_s, {}, u"http://127.0.0.1:1/a.jpg"_s)}
        << QList<Bubble>{bubble(u"card"_s, {}, u"a"_s)};
    // Spaces around the picture address are trimmed, and the name is replaced in the title, body
    // and label alike.
    QTest::newRow("card: https picture, name in title, body and label")
        << QList<BroadcastMessage>{card(u"{顧客名}專屬"_s, u"給{顧客名}"_s, u" https://127.0.0.1:1/a.jpg "_s, u"{顧客名}點我"_s,
                                        u"tel:0223456789"_s)}
        << QList<Bubble>{bubble(u"card"_s, u"給林小美"_s, u"林小美專屬"_s, u"林小美點我"_s, u"https://127.0.0.1:1/a.jpg"_s)};
    // Dropped messages leave no empty bubble between the ones kept.
    QTest::newRow("blank ones leave no gap")
        << QList<BroadcastMessage>{text(u"一"_s), text(u" "_s), card({}, u"三"_s)}
        << QList<Bubble>{bubble(u"text"_s, u"一"_s), bubble(u"card"_s, u"三"_s)};
}

void TestBroadcastPreview::bubbles()
{
    QFETCH(QList<BroadcastMessage>, messages);
    QFETCH(QList<Bubble>, shown);
    // The second argument is the shop name for the header, the third the name put in for the
    // variable.
    BroadcastLinePreview preview(messages, u"晨光美學沙龍"_s, u"林小美"_s);
    QCOMPARE(preview.bubbles(), shown);
    // The hint shows only when no bubble is left.
    QCOMPARE(preview.hintText(), shown.isEmpty() ? u"輸入訊息後會在這裡預覽"_s : QString());
    // The widget is sized from heightForWidth before grabbing, so the whole preview is painted.
    preview.resize(360, preview.heightForWidth(360));
    QVERIFY(!preview.grab().isNull());  // paints without a fault for every shape
}

void TestBroadcastPreview::account()
{
    BroadcastLinePreview unnamed({text(u"a"_s)}, QString(), u"林小美"_s);
    // With no shop name the header falls back to a fixed title and the avatar to a fixed
    // character.
    QCOMPARE(unnamed.headerTitle(), u"官方帳號"_s);
    QCOMPARE(unnamed.avatarText(), u"店"_s);
    BroadcastLinePreview emoji({text(u"a"_s)}, u"👩‍🎨 美學"_s, u"林小美"_s);
    // The emoji is several code points joined by zero-width joiners, and the avatar keeps the
    // whole sequence.
    QCOMPARE(emoji.avatarText(), u"👩‍🎨"_s);  // the whole emoji, not half of it
    QCOMPARE(emoji.headerTitle(), u"👩‍🎨 美學"_s);
}

void TestBroadcastPreview::openSlots()
{
    // An open-slots message with a blank title and no times is still shown; its title falls back
    // to a default.
    BroadcastLinePreview preview({slots(u"  "_s, {}), slots(u"{顧客名}，週五還有空位"_s, {u"10:00"_s, u"14:30"_s}, u"{顧客名}快來"_s)},
                                 u"店"_s, u"林小美"_s);
    const QList<Bubble> shown = preview.bubbles();
    QCOMPARE(shown.size(), 2);
    QCOMPARE(shown[0].title, u"還有空位"_s);
    QCOMPARE(shown[0].times, QStringList());
    // The service name and meta are joined with ・; with the meta cleared the name stands alone.
    QCOMPARE(shown[0].serviceLine, u"剪髮・60 分鐘・NT$800"_s);
    QCOMPARE(shown[1].title, u"林小美，週五還有空位"_s);
    QCOMPARE(shown[1].text, u"林小美快來"_s);
    QCOMPARE(shown[1].times, (QStringList{u"10:00"_s, u"14:30"_s}));
    BroadcastMessage bare = slots(u"t"_s, {u"9:00"_s});
    bare.serviceMeta.clear();
    QCOMPARE(BroadcastLinePreview::bubbleOf(bare, u"x"_s).serviceLine, u"剪髮"_s);
}

void TestBroadcastPreview::timesAccent()
{
    // The times' colour follows the background: a darker green on white and a lighter one on a
    // dark grey.
    QCOMPARE(BroadcastLinePreview::accentOn(Qt::white), QColor(0x0E, 0x7A, 0x4D));
    QCOMPARE(BroadcastLinePreview::accentOn(QColor(0x3A, 0x43, 0x52)), QColor(0x5B, 0xD9, 0x9A));
}

void TestBroadcastPreview::growsWithMessages()
{
    BroadcastLinePreview preview({}, u"店"_s, u"林小美"_s);
    // Height with no messages, kept for the comparison below.
    const int empty = preview.heightForWidth(360);
    preview.setInputs({text(u"一"_s), card(u"二"_s, u"內文"_s), slots(u"三"_s, {u"10:00"_s})}, u"店"_s, u"林小美"_s);
    QVERIFY(preview.heightForWidth(360) > empty);
    // The chat keeps its least height with nothing in it.
    QVERIFY(empty >= BroadcastLinePreview::kHeader + BroadcastLinePreview::kMinChat);
}

void TestBroadcastPreview::screenshots()
{
    // Screenshots are written only when this variable is set; otherwise the test is skipped and
    // nothing is written.
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (dir.isEmpty())
        QSKIP("set RAVOSK_SHOTS_DIR to write screenshots");
    QDir().mkpath(dir);
    const QList<BroadcastMessage> all{
        text(u"{顧客名} 您好！本月會員日全品項 9 折，{下次預約} 也適用喔。"_s),
        card(u"十二月會員日"_s, u"全品項 9 折，限量 30 名。"_s, u"https://127.0.0.1:1/none.jpg"_s, u"立即預約"_s,
             u"https://x.tw"_s),
        slots(QString(), {u"10:00"_s, u"11:30"_s, u"14:00"_s, u"15:30"_s, u"17:00"_s}, u"想剪髮的快來"_s)};
    for (bool dark : {false, true}) {
        // The theme is global, so it is switched for each pass and set back to light after the
        // loop.
        theme::AppTheme::instance()->setDark(dark, false);
        // Each theme is captured at both widths.
        for (int width : {380, 260}) {
            BroadcastLinePreview preview(all, u"晨光美學沙龍"_s, u"林小美"_s);
            preview.resize(width, preview.heightForWidth(width));
            QVERIFY(preview.grab().save(dir + u"/line-preview-%1-%2.png"_s.arg(width).arg(dark ? u"dark"_s : u"light"_s)));
        }
        // The empty preview without a shop name shows the hint and the fallback header.
        BroadcastLinePreview none({}, QString(), u"林小美"_s);
        none.resize(380, none.heightForWidth(380));
        QVERIFY(none.grab().save(dir + u"/line-preview-empty-%1.png"_s.arg(dark ? u"dark"_s : u"light"_s)));
    }
    theme::AppTheme::instance()->setDark(false, false);
}

QTEST_MAIN(TestBroadcastPreview)
#include "tst_broadcast_preview.moc"
