// Rich-menu rules: standard actions and summaries, validation boundaries,
// template geometry, new-area placement, page insert/remove/reorder with
// their link remapping, and LINE user ids.
#include "features/richmenu/data/richmenu_rules.h"

#include <QTest>

using namespace Qt::StringLiterals;
using namespace models;

namespace {

// Builds a message-type action with the given label and text; okArea and several validation rows
// use it as an action that passes on its own.
RichMenuAction message(const QString &label, const QString &text)
{
    RichMenuAction a;
    a.type = u"message"_s;
    a.label = label;
    a.text = text;
    return a;
}

// Builds a page-type action with a fixed label, so page rows only ever fail on the target;
// std::nullopt models a link that never had a page chosen, unlike an explicit negative index.
RichMenuAction pageLink(std::optional<int> target)
{
    RichMenuAction a;
    a.type = u"page"_s;
    a.label = u"tab"_s;
    a.page = target;
    return a;
}

// Defaults to a 100×100 square at the origin with a filled message action, so an area built from
// it raises no area-level issue, and tests can vary only the position.
RichMenuArea okArea(int x = 0, int y = 0, int w = 100, int h = 100)
{
    return RichMenuArea{x, y, w, h, message(u"按鈕"_s, u"hi"_s)};
}

// Renders every area as "(x,y,w,h)", joined by spaces, so a whole layout compares as one string;
// one area at 950,590 sized 600×500 gives "(950,590,600,500)".
QString rects(const RichMenuAreas &areas)
{
    QStringList out;
    for (const RichMenuArea &a : areas)
        out << u"(%1,%2,%3,%4)"_s.arg(a.x).arg(a.y).arg(a.w).arg(a.h);
    return out.join(u' ');
}

// Each page's links as "target,target|…" so remapping reads at a glance.
QString links(const QList<RichMenu> &pages)
{
    QStringList out;
    for (const RichMenu &p : pages) {
        QStringList t;
        for (const RichMenuArea &a : p.areas)
            t << (a.action.page ? QString::number(*a.action.page) : u"-"_s);
        out << p.pageName + u':' + t.join(u',');
    }
    return out.join(u'|');
}

// Prefixes each issue with "W:" or "E:" and its field, joined by newlines, in the order the
// validator reported them; an empty list gives an empty string, which the data rows use to mean
// "no issues".
QString messages(const RichMenuIssues &issues)
{
    QStringList out;
    for (const RichMenuIssue &i : issues)
        out << (i.warning ? u"W:"_s : u"E:"_s) + i.field + u':' + i.toString();
    return out.join(u'\n');
}

} // namespace

// Each slot is self-contained; the _data slots feed rows to the slot of the same name through
// QFETCH.
class TestRichMenuRules : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void standardActions();
    void summaries_data();
    void summaries();
    void areaValidation_data();
    void areaValidation();
    void pageAndGroupValidation();
    void httpsUrls_data();
    void httpsUrls();
    void singleTemplates();
    void tabTemplates_data();
    void tabTemplates();
    void newArea();
    void pageOperations();
    void lineUserIds();
};

void TestRichMenuRules::standardActions()
{
    QCOMPARE(StandardAction::byData(u"action=book"_s)->key, u"book"_s);
    // Parameters that follow action=book do not stop the lookup, while the next row, where another
    // parameter comes first, finds no entry; together with the repeated-action row these pin down
    // how byData reads the query string.
    QCOMPARE(StandardAction::byData(u"action=book&from=menu"_s)->key, u"book"_s);
    QCOMPARE(StandardAction::byData(u"from=menu&action=contact"_s), nullptr);
    // action=hours has no standard entry, though the summary and validation rows still report
    // similar retired postbacks.
    QCOMPARE(StandardAction::byData(u"action=hours"_s), nullptr);
    QCOMPARE(StandardAction::byData(u"action=x&action=my_bookings"_s)->key, u"my_bookings"_s);
    QVERIFY(isDeprecatedPostback(u"action=faq"_s));
    QVERIFY(!isDeprecatedPostback(u"action=noop"_s));
    // The text is padded with spaces and still matches, so message matching ignores surrounding
    // whitespace.
    QCOMPARE(StandardAction::match(message(u"x"_s, u"  營業時間 "_s))->key, u"hours"_s);
    RichMenuAction uri;
    uri.type = u"uri"_s;
    uri.label = u"地圖"_s;
    // A uri action is matched by its label; "地圖" is not recognised, while the entry's own label
    // is.
    QCOMPARE(StandardAction::match(uri), nullptr);
    uri.label = u"門市地址"_s;
    QCOMPARE(StandardAction::match(uri)->key, u"map"_s);

    const RichMenuAction map = StandardAction::byKey(u"map"_s)->toAction(u"  "_s);
    QCOMPARE(map.uri, u"https://"_s);
    QCOMPARE(map.label, u"門市地址"_s);
    // A non-empty second argument replaces the entry's label, while data always comes from the
    // entry.
    const RichMenuAction book = StandardAction::byKey(u"book"_s)->toAction(u""_s, u"訂"_s);
    QCOMPARE(book.data, u"action=book"_s);
    QCOMPARE(book.label, u"訂"_s);
    QVERIFY(StandardAction::byKey(u"noop"_s)->toAction({}).isNoop());
    QVERIFY(!book.isNoop());
}

void TestRichMenuRules::summaries_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("summary");
    // -9 is the row's marker for leaving page unset; -1 in the next rows is set but negative, and
    // both must summarise the same way.
    QTest::newRow("postback empty") << u"postback"_s << u""_s << -9 << u"（未設定）"_s;
    QTest::newRow("postback entry") << u"postback"_s << u"action=book"_s << -9 << u"立即預約"_s;
    QTest::newRow("postback retired") << u"postback"_s << u"action=hours"_s << -9 << u"action=hours（已停用）"_s;
    QTest::newRow("postback other") << u"postback"_s << u"x=1"_s << -9 << u"x=1"_s;
    QTest::newRow("uri empty") << u"uri"_s << u""_s << -9 << u"（未設定網址）"_s;
    QTest::newRow("uri") << u"uri"_s << u"https://a"_s << -9 << u"https://a"_s;
    QTest::newRow("message empty") << u"message"_s << u""_s << -9 << u"（未設定文字）"_s;
    QTest::newRow("message") << u"message"_s << u"hi"_s << -9 << u"傳送「hi」"_s;
    QTest::newRow("page none") << u"page"_s << u""_s << -9 << u"（未選擇分頁）"_s;
    QTest::newRow("page negative") << u"page"_s << u""_s << -1 << u"（未選擇分頁）"_s;
    // Page 0 uses the first name after trimming " 預約 ", page 1's name is blank, and page 5 lies
    // past the list; the last two fall back to a 1-based number, so 1 shows as 第 2 頁.
    QTest::newRow("page named") << u"page"_s << u""_s << 0 << u"切換到「預約」"_s;
    QTest::newRow("page blank name") << u"page"_s << u""_s << 1 << u"切換到第 2 頁"_s;
    QTest::newRow("page beyond") << u"page"_s << u""_s << 5 << u"切換到第 6 頁"_s;
    QTest::newRow("other") << u"camera"_s << u""_s << -9 << u"camera"_s;
}

void TestRichMenuRules::summaries()
{
    QFETCH(QString, type);
    QFETCH(QString, value);
    QFETCH(int, page);
    QFETCH(QString, summary);
    RichMenuAction a;
    a.type = type;
    // The value goes into data, uri and text at once, so whichever field the type reads holds it.
    a.data = a.uri = a.text = value;
    if (page != -9)
        a.page = page;
    // The list gives one padded name and one blank name, so trimming and the numbered fallback
    // both get exercised.
    QCOMPARE(a.summaryWith({u" 預約 "_s, u"  "_s}), summary);
}

void TestRichMenuRules::areaValidation_data()
{
    QTest::addColumn<RichMenuArea>("area");
    QTest::addColumn<int>("pageHeight");
    QTest::addColumn<QString>("expected");

    const auto with = [](RichMenuAction a, int x = 0, int y = 0, int w = 100, int h = 100) {
        return RichMenuArea{x, y, w, h, std::move(a)};
    };
    // pb never sets a type, so these rows rely on the default type being validated as a postback,
    // as the "data blank" message shows.
    RichMenuAction pb;
    pb.label = u"L"_s;
    pb.data = u"action=book"_s;
    RichMenuAction uri;
    uri.type = u"uri"_s;
    uri.label = u"L"_s;

    // 2400 + 100 ends exactly at 2500, so it passes; one pixel more fails, and the height of 843
    // is what the message reports as the menu size.
    QTest::newRow("inside small") << with(pb, 2400, 0, 100, 843) << 843 << u""_s;
    QTest::newRow("outside small") << with(pb, 2401, 0, 100, 843) << 843
                                   << u"E:bounds:區塊 1：超出選單範圍（2500×843）"_s;
    // A zero width with a negative x yields only the size error, so no bounds error is reported
    // for an area that has no size.
    QTest::newRow("zero width only") << with(pb, -5, 0, 0, 100) << 843 << u"E:bounds:區塊 1：寬高必須大於 0"_s;
    // 19 CJK characters plus one emoji make 20 code points but 21 UTF-16 units, and the row
    // passes, so the label limit counts code points; "data 300" checks the same thing for postback
    // data.
    QTest::newRow("label 20") << with(pb.copyWith({.label = QString(19, u'字') + u"😀"_s})) << 1686 << u""_s;
    QTest::newRow("label 21") << with(pb.copyWith({.label = QString(21, u'字')})) << 1686
                              << u"E:label:區塊 1：按鈕名稱最多 20 字（目前 21 字）"_s;
    QTest::newRow("label blank") << with(pb.copyWith({.label = u"  "_s})) << 1686
                                 << u"E:label:區塊 1：請填寫按鈕名稱"_s;
    QTest::newRow("data blank") << with(pb.copyWith({.data = u" "_s})) << 1686
                                << u"E:data:區塊 1：請填寫 postback 資料，或從「常用動作」選擇"_s;
    QTest::newRow("data 300") << with(pb.copyWith({.data = QString(299, u'a') + u"😀"_s})) << 1686 << u""_s;
    QTest::newRow("data 301") << with(pb.copyWith({.data = QString(301, u'a')})) << 1686
                              << u"E:data:區塊 1：postback 資料最多 300 字"_s;
    // The data is padded but the warning quotes it trimmed, and it is a warning, not an error.
    QTest::newRow("data retired") << with(pb.copyWith({.data = u" action=faq "_s})) << 1686
                                  << u"W:data:區塊 1：「action=faq」已停用，請改用常用動作「營業時間」或「常見問題」（傳送文字，由 AI 回答）"_s;
    QTest::newRow("data noop") << with(pb.copyWith({.data = u"action=noop"_s})) << 1686 << u""_s;
    const QString host = u"https://example.com/"_s;
    // The 1000-character uri limit includes the scheme and host, since the host is subtracted from
    // the fill length.
    QTest::newRow("uri 1000") << with(uri.copyWith({.uri = host + QString(1000 - host.size(), u'a')})) << 1686
                              << u""_s;
    QTest::newRow("uri 1001") << with(uri.copyWith({.uri = host + QString(1001 - host.size(), u'a')})) << 1686
                              << u"E:uri:區塊 1：網址最多 1000 字元"_s;
    QTest::newRow("uri space") << with(uri.copyWith({.uri = u"https://a.com/x y"_s})) << 1686
                               << u"E:uri:區塊 1：請填寫完整的 https:// 網址"_s;
    QTest::newRow("message blank") << with(message(u"L"_s, u"\n"_s)) << 1686
                                   << u"E:text:區塊 1：請填寫要傳送的文字"_s;
    QTest::newRow("message 300") << with(message(u"L"_s, QString(300, u'字'))) << 1686 << u""_s;
    QTest::newRow("message 301") << with(message(u"L"_s, QString(301, u'字'))) << 1686
                                 << u"E:text:區塊 1：文字最多 300 字"_s;
    // The area sits on page 1 of a 3-page group, so 5 does not exist (shown 1-based as 第 6 頁), 1
    // links to itself and only warns, and 2 is valid.
    QTest::newRow("page none") << with(pageLink(std::nullopt)) << 1686 << u"E:page:區塊 1：請選擇要切換到哪一頁"_s;
    QTest::newRow("page negative") << with(pageLink(-1)) << 1686 << u"E:page:區塊 1：請選擇要切換到哪一頁"_s;
    QTest::newRow("page missing") << with(pageLink(5)) << 1686
                                  << u"E:page:區塊 1：切換的分頁不存在（第 6 頁），請重新選擇"_s;
    QTest::newRow("page itself") << with(pageLink(1)) << 1686
                                 << u"W:page:區塊 1：這個按鈕切換到目前這一頁，點了不會有變化"_s;
    QTest::newRow("page other") << with(pageLink(2)) << 1686 << u""_s;
    RichMenuAction odd = pb;
    odd.type = u"camera"_s;
    QTest::newRow("unknown type") << with(odd) << 1686 << u"E:type:區塊 1：不支援的動作類型「camera」"_s;
}

void TestRichMenuRules::areaValidation()
{
    QFETCH(RichMenuArea, area);
    QFETCH(int, pageHeight);
    QFETCH(QString, expected);
    // The page sits at position 1 of a 3-page group.
    const RichMenuIssues issues = validateArea(area, 0, pageHeight, 3, 1);
    QCOMPARE(messages(issues), expected);
    for (const RichMenuIssue &i : issues) {
        QCOMPARE(i.areaIndex, 0);
        QCOMPARE(i.pageIndex, 1);
    }
}

void TestRichMenuRules::pageAndGroupValidation()
{
    // Chat-bar text: 14 emoji pass, 15 do not; page name: 30 code points.
    RichMenu page(QString(30, u'名'), u"large"_s, {.chatBarText = QString(14, u'x').replace(u"x"_s, u"😀"_s),
                                                  .areas = {okArea(0, 0), okArea(100, 0), okArea(50, 50)}});
    QCOMPARE(messages(validateRichMenu(page, 1, 0)), u"W:overlap:區塊 3：與區塊 1 重疊，重疊處只有一個按鈕會生效"_s);
    // The errors come in a fixed order: page name, chat bar text, then area count.
    page = page.copyWith({.pageName = QString(31, u'名'), .chatBarText = QString(15, u'x').replace(u"x"_s, u"😀"_s),
                          .areas = RichMenuAreas{}});
    QCOMPARE(messages(validateRichMenu(page, 1, 0)),
             u"E:page_name:分頁名稱最多 30 字\nE:chat_bar_text:選單列文字最多 14 字\nE:areas:至少需要 1 個按鈕區塊"_s);

    // 21 areas placed 100 pixels apart stay within the width. The blank label on the last one
    // still gets its own error after the count error, so the areas are checked one by one even
    // past the limit.
    RichMenuAreas many;
    for (int i = 0; i < 21; ++i)
        many << okArea(i * 100, 0);
    many[20].action.label.clear();
    const RichMenuIssues manyIssues = validateRichMenu(page.copyWith({.pageName = u"p"_s, .chatBarText = u"c"_s,
                                                                      .areas = many}),
                                                       1, 0);
    QCOMPARE(messages(manyIssues), u"E:areas:最多 20 個按鈕區塊\nE:label:區塊 21：請填寫按鈕名稱"_s);

    RichMenuGroup g;
    // 301 spaces raise both the blank error and the length error, so blankness is judged after
    // trimming but the length limit counts the raw string.
    g.name = QString(301, u' ');
    QCOMPARE(messages(validateGroup(g)), u"E:name:請填寫選單名稱\nE:name:選單名稱最多 300 字\nE:pages:至少需要 1 頁"_s);
    g.name = QString(300, u'名');
    const RichMenu good(u"p"_s, u"large"_s, {.areas = {okArea()}});
    // 11 copies of a valid page exceed the limit, and page 3 alone lacks chat bar text. The
    // group-level error comes first and carries no page 3 index, so issuesForPage(gi, 3) finds
    // only the chat bar issue.
    g.pages = QList<RichMenu>(11, good);
    g.pages[3] = good.copyWith({.chatBarText = u""_s});
    const RichMenuIssues gi = validateGroup(g);
    QCOMPARE(messages(gi), u"E:pages:每組最多 10 頁\nE:chat_bar_text:請填寫選單列文字"_s);
    QCOMPARE(gi.at(1).pageIndex, 3);
    QCOMPARE(issueErrors(gi).size(), 2);
    QCOMPARE(issuesForPage(gi, 3).size(), 1);
}

void TestRichMenuRules::httpsUrls_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::newRow("plain") << u"https://maps.app.goo.gl/abc"_s << true;
    // The scheme is matched without regard to case, a host is required, and no whitespace is
    // allowed anywhere; a leading space is rejected, not trimmed.
    QTest::newRow("capital scheme") << u"HTTPS://example.com"_s << true;
    QTest::newRow("http") << u"http://example.com"_s << false;
    QTest::newRow("no host") << u"https://"_s << false;
    QTest::newRow("inner space") << u"https://exa mple.com"_s << false;
    QTest::newRow("leading space") << u" https://example.com"_s << false;
    QTest::newRow("not a uri") << u"example.com"_s << false;
}

void TestRichMenuRules::httpsUrls()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QCOMPARE(isValidHttpsUrl(text), valid);
}

void TestRichMenuRules::singleTemplates()
{
    const RichMenuTemplate *t = RichMenuTemplate::byId(u"large6"_s);
    QVERIFY(t);
    const RichMenu page = t->buildPage(u"https://map"_s, u"主選單"_s);
    // The 2500-pixel width splits into 833/834/833 and the 1686 height into two rows of 843; the
    // middle column takes the leftover pixel.
    QCOMPARE(rects(page.areas),
             u"(0,0,833,843) (833,0,834,843) (1667,0,833,843) (0,843,833,843) (833,843,834,843) (1667,843,833,843)"_s);
    QCOMPARE(page.areas.at(3).action.uri, u"https://map"_s);
    QCOMPARE(page.areas.at(2).action.text, u"營業時間"_s);
    QCOMPARE(page.chatBarText, u"選單"_s);
    // Freshly built pages get a localKey starting with 'n'.
    QVERIFY(page.localKey.startsWith(u'n'));
    QCOMPARE(RichMenuTemplate::all().size(), 5);
    // Each of the five templates is built with an empty map address, and at most one error may
    // remain.
    for (const RichMenuTemplate &each : RichMenuTemplate::all()) {
        const RichMenu p = each.buildPage({}, u"x"_s);
        QCOMPARE(issueErrors(validateRichMenu(p, 1, 0)).size() <= 1, true); // only the map's empty address
    }
}

void TestRichMenuRules::tabTemplates_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QStringList>("pages");
    QTest::newRow("tabs2_large") << u"tabs2_large"_s
                                 << QStringList{u"(0,0,1250,250) (1250,0,1250,250) (0,250,1250,718) (1250,250,1250,718) (0,968,1250,718) (1250,968,1250,718)"_s,
                                                u"(0,0,1250,250) (1250,0,1250,250) (0,250,1250,718) (1250,250,1250,718) (0,968,1250,718) (1250,968,1250,718)"_s};
    QTest::newRow("tabs3_large") << u"tabs3_large"_s
                                 << QStringList{u"(0,0,834,250) (834,0,833,250) (1667,0,833,250) (0,250,1250,1436) (1250,250,1250,1436)"_s,
                                                u"(0,0,834,250) (834,0,833,250) (1667,0,833,250) (0,250,834,1436) (834,250,833,1436) (1667,250,833,1436)"_s,
                                                u"(0,0,834,250) (834,0,833,250) (1667,0,833,250) (0,250,1250,1436) (1250,250,1250,1436)"_s};
    QTest::newRow("tabs2_small") << u"tabs2_small"_s
                                 << QStringList{u"(0,0,1250,200) (1250,0,1250,200) (0,200,834,643) (834,200,833,643) (1667,200,833,643)"_s,
                                                u"(0,0,1250,200) (1250,0,1250,200) (0,200,834,643) (834,200,833,643) (1667,200,833,643)"_s};
    QTest::newRow("tabs3_small") << u"tabs3_small"_s
                                 << QStringList{u"(0,0,834,200) (834,0,833,200) (1667,0,833,200) (0,200,1250,643) (1250,200,1250,643)"_s,
                                                u"(0,0,834,200) (834,0,833,200) (1667,0,833,200) (0,200,834,643) (834,200,833,643) (1667,200,833,643)"_s,
                                                u"(0,0,834,200) (834,0,833,200) (1667,0,833,200) (0,200,2500,643)"_s};
}

void TestRichMenuRules::tabTemplates()
{
    QFETCH(QString, id);
    QFETCH(QStringList, pages);
    const RichMenuTabTemplate *t = RichMenuTabTemplate::byId(id);
    QVERIFY(t);
    // The leading areas on each page are the tab bar in tab order, so area k is tab k. Each page
    // must validate without errors as member i of a group of built.size() pages.
    const QList<RichMenu> built = t->buildPages(u"https://map"_s);
    QCOMPARE(built.size(), pages.size());
    for (int i = 0; i < built.size(); ++i) {
        QCOMPARE(rects(built.at(i).areas), pages.at(i));
        QCOMPARE(built.at(i).pageIndex, i);
        QCOMPARE(built.at(i).pageName, t->tabs.at(i).label);
        // The own tab is the no-op; every other tab links to its page.
        for (int k = 0; k < built.size(); ++k) {
            const RichMenuAction &a = built.at(i).areas.at(k).action;
            if (k == i)
                QVERIFY(a.isNoop());
            else
                QCOMPARE(a.page, k);
            QCOMPARE(a.label, t->tabs.at(k).label);
        }
        QVERIFY(issueErrors(validateRichMenu(built.at(i), int(built.size()), i)).isEmpty());
    }
}

void TestRichMenuRules::newArea()
{
    RichMenuArea a = newAreaFor(u"large"_s, {});
    // The first area on a large page lands at (950,590) with a 600×500 size, and it is labelled
    // "按鈕 1" with the same text.
    QCOMPARE(rects({a}), u"(950,590,600,500)"_s);
    QCOMPARE(a.action.label, u"按鈕 1"_s);
    QCOMPARE(a.action.text, u"按鈕 1"_s);
    a = newAreaFor(u"large"_s, {okArea(950, 590)});
    // When an area already sits at that spot, the new one steps 60 pixels right and down, and the
    // label number moves to 2.
    QCOMPARE(rects({a}), u"(1010,650,600,500)"_s);
    QCOMPARE(a.action.label, u"按鈕 2"_s);
    QCOMPARE(rects({newAreaFor(u"small"_s, {})}), u"(950,210,600,420)"_s);
    // Stepping stops at the page's corner and after 20 moves.
    RichMenuAreas crowd;
    // The positions follow the same 60-pixel step but are capped at (1900,423). There 1900 + 600 =
    // 2500 and 423 + 420 = 843, so the new area's far corner meets the page's corner.
    for (int i = 0; i < 30; ++i)
        crowd << okArea(std::min(950 + 60 * i, 1900), std::min(210 + 60 * i, 423));
    const RichMenuArea last = newAreaFor(u"small"_s, crowd);
    QCOMPARE(rects({last}), u"(1900,423,600,420)"_s);

    const QStringList tabs{QString(25, u'分'), u"b"_s};
    // A 25-character tab label is cut to 20 characters, the label limit, when it becomes a tab-bar
    // action.
    QCOMPARE(RichMenuTabTemplate::tabBarAreas(tabs, 1, u"large"_s).at(0).action.label, QString(20, u'分'));
}

void TestRichMenuRules::pageOperations()
{
    const auto page = [](const QString &name, QList<std::optional<int>> targets) {
        RichMenuAreas areas;
        for (const auto &t : targets)
            areas << RichMenuArea{0, 0, 50, 50, pageLink(t)};
        return RichMenu(name, u"large"_s, {.areas = areas});
    };
    // A links to {1,2,unset}, B to {0,2,-1} and C to {0,1}, so every remap case meets forward,
    // backward, negative and unset targets.
    const QList<RichMenu> three{page(u"A"_s, {1, 2, std::nullopt}), page(u"B"_s, {0, 2, -1}), page(u"C"_s, {0, 1})};
    const QString before = links(three);

    // Removing B turns links to it into -1, shifts higher targets down by one (A's 2 becomes 1)
    // and leaves unset links alone.
    QCOMPARE(links(removePage(three, 1)), u"A:-1,1,-|C:0,-1"_s);
    // Moving A from 0 to 2 gives the order B, C, A and maps old 0→2, 1→0, 2→1; B's -1 stays as it
    // is.
    QCOMPARE(links(reorderPages(three, 0, 2)), u"B:2,1,-1|C:2,0|A:0,1,-"_s);
    // A destination out of range leaves both the order and the links unchanged.
    QCOMPARE(links(reorderPages(three, 2, 9)), links(three));
    // Inserting at 1 shifts every existing target that is at least 1 up by one, while the new
    // page's own links {0,1} are kept as given.
    QCOMPARE(links(insertPage(three, page(u"N"_s, {0, 1}), 1)), u"A:2,3,-|N:0,1|B:0,3,-1|C:0,2"_s);
    // Index 99 appends, so no existing target shifts, and an empty page shows as "N:".
    QCOMPARE(links(insertPage(three, page(u"N"_s, {}), 99)), u"A:1,2,-|B:0,2,-1|C:0,1|N:"_s);
    QCOMPARE(links(three), before); // inputs untouched
    const QList<RichMenu> moved = reorderPages(three, 0, 2);
    for (int i = 0; i < 3; ++i)
        QCOMPARE(moved.at(i).pageIndex, i);
    QCOMPARE(moved.at(2).localKey, three.at(0).localKey);
}

void TestRichMenuRules::lineUserIds()
{
    const QString hex = u"0123456789abcdef0123456789abcdef"_s;
    // An ID is "U" followed by 32 lowercase hex digits, and whitespace around it is ignored.
    // Uppercase hex, a lowercase "u" and a 33rd digit are all rejected.
    QVERIFY(isLineUserId(u"  U"_s + hex + u" "_s));
    QVERIFY(!isLineUserId(u"U"_s + hex.toUpper()));
    QVERIFY(!isLineUserId(u"u"_s + hex));
    QVERIFY(!isLineUserId(u"U"_s + hex + u"0"_s));
}

// The moc include is needed because a Q_OBJECT class is declared in this .cpp file; QTEST_MAIN
// supplies main().
QTEST_MAIN(TestRichMenuRules)
#include "tst_richmenu_rules.moc"
