// Outside text in the kit's labels, tooltips and menu entries shows as
// written: markup in it is neither obeyed (no picture read from disk, no
// bold, no link) nor lost. A text of megabytes is bounded before it is laid
// out, in the kit's labels and in the thread's bubbles.
#include "widgets/common/elided_text.h"
#include "widgets/common/text.h"
#include "features/inbox/thread_view.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>

using namespace Qt::StringLiterals;

namespace {

// A document that notes each resource (picture, style sheet) its markup asks
// for instead of reading it.
class ResourceSpy : public QTextDocument
{
public:
    QList<QUrl> asked;

protected:
    QVariant loadResource(int, const QUrl &name) override
    {
        asked << name;
        return {};
    }
};

// What a label or a tooltip in that format shows for `text`, as Qt decides:
// rich when the format says so or, on the automatic format, when the text
// looks like markup. Pictures asked for land in `asked`.
QString shown(const QString &text, Qt::TextFormat format, QList<QUrl> *asked)
{
    const bool rich = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
    if (!rich)
        return text;
    ResourceSpy doc;
    doc.setHtml(text);
    doc.setTextWidth(400);
    doc.documentLayout()->documentSize();  // lays out, which loads pictures
    *asked << doc.asked;
    return doc.toPlainText();
}

} // namespace

class TestPlainText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void kitTextIsPlain_data();
    void kitTextIsPlain();
    void richTextOnlyWhenAsked();
    void toolTips_data();
    void toolTips();
    void toolTipShownByQt();
    void menuEntries_data();
    void menuEntries();
    void longTextBounded_data();
    void longTextBounded();
    void longMessageBounded();
};

static void outsideTexts()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("endless picture") << u"<img src=/dev/zero>"_s;
    QTest::newRow("local picture") << u"<img src=\"file:///etc/hostname\">"_s;
    QTest::newRow("bold") << u"<b>x</b>"_s;
    QTest::newRow("link") << u"<a href=\"file:///\">x</a>"_s;
    QTest::newRow("after words") << u"知識庫文件：<img src=/dev/zero>"_s;
    QTest::newRow("escaped form") << u"5 &lt; 6 &amp; <i>x</i>"_s;
    QTest::newRow("lines and spaces") << u"<b>一</b>\n  二　三"_s;
    QTest::newRow("no markup") << u"王小明 & 陳 < 5"_s;
}

void TestPlainText::kitTextIsPlain_data()
{
    outsideTexts();
}

// A kit label shows what it is given, at its making and after.
void TestPlainText::kitTextIsPlain()
{
    QFETCH(QString, text);
    kit::Text made(text, theme::TextStyle::bodyMedium, theme::Role::onSurface);
    kit::Text later(QString(), theme::TextStyle::bodyMedium, theme::Role::onSurface);
    later.setText(text);
    kit::ElidedText elided(text, theme::TextStyle::bodyMedium, theme::Role::onSurface);
    for (const QLabel *label : {static_cast<QLabel *>(&made), static_cast<QLabel *>(&later),
                                static_cast<QLabel *>(&elided)}) {
        QList<QUrl> asked;
        QCOMPARE(shown(label->text(), label->textFormat(), &asked), text);
        QCOMPARE(asked, QList<QUrl>());
    }
    // Painted as well, without reading anything.
    made.resize(300, 40);
    QVERIFY(!made.grab().isNull());
}

// Our own markup still works where it is asked for, with the outside part
// escaped.
void TestPlainText::richTextOnlyWhenAsked()
{
    const QString name = u"<img src=/dev/zero>"_s;
    kit::Text label(QString(), theme::TextStyle::bodyMedium, theme::Role::onSurface);
    kit::setRichText(&label, u"寄到 <b>"_s + name.toHtmlEscaped() + u"</b>"_s);
    QCOMPARE(label.textFormat(), Qt::RichText);
    QList<QUrl> asked;
    QCOMPARE(shown(label.text(), label.textFormat(), &asked), u"寄到 "_s + name);
    QCOMPARE(asked, QList<QUrl>());
    QTextDocument doc;
    doc.setHtml(label.text());
    QVERIFY(doc.toHtml().contains(u"font-weight:700"_s));
}

void TestPlainText::toolTips_data()
{
    outsideTexts();
}

void TestPlainText::toolTips()
{
    QFETCH(QString, text);
    const QString tip = kit::plainToolTip(text);
    QList<QUrl> asked;
    QCOMPARE(shown(tip, Qt::AutoText, &asked), text);
    QCOMPARE(asked, QList<QUrl>());
    // Text that Qt shows as text anyway is left as it is.
    if (!Qt::mightBeRichText(text))
        QCOMPARE(tip, text);
}

// Through Qt's own tooltip: its label gets the text and shows it as written.
void TestPlainText::toolTipShownByQt()
{
    QWidget host;
    host.resize(200, 100);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    const QString text = u"<img src=/dev/zero><b>x</b>"_s;
    QToolTip::showText(host.mapToGlobal(QPoint(10, 10)), kit::plainToolTip(text), &host);
    QLabel *tipLabel = nullptr;
    QTRY_VERIFY((tipLabel = [] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *l = qobject_cast<QLabel *>(w); l && l->isVisible() && l->inherits("QTipLabel"))
                return l;
        return static_cast<QLabel *>(nullptr);
    }()));
    QList<QUrl> asked;
    QCOMPARE(shown(tipLabel->text(), tipLabel->textFormat(), &asked), text);
    QCOMPARE(asked, QList<QUrl>());
    QToolTip::hideText();
}

void TestPlainText::menuEntries_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("ampersand") << u"R&D 部門"_s;
    QTest::newRow("two") << u"A&B&C"_s;
    QTest::newRow("none") << u"晨光美學沙龍"_s;
}

// A menu entry named after outside data keeps its '&' and takes no shortcut
// letter from it.
void TestPlainText::menuEntries()
{
    QFETCH(QString, text);
    QAction action(kit::menuText(text));
    QCOMPARE(action.iconText(), text);
    QCOMPARE(QKeySequence::mnemonic(action.text()), QKeySequence());
}

void TestPlainText::longTextBounded_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("cut");
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    QTest::newRow("a megabyte of letters") << QString(1 << 20, u'a') << true;
    QTest::newRow("a megabyte of Chinese") << QString(350000, u'名') << true;
    QTest::newRow("an emoji across the cut") << QString(kit::kShownTextLimit - 2, u'a') + emoji + emoji << true;
    QTest::newRow("at the limit") << QString(kit::kShownTextLimit, u'字') << false;
    QTest::newRow("one over") << QString(kit::kShownTextLimit + 1, u'字') << true;
}

// Labels show the start of a long text and say it goes on; short texts stay
// whole, and a letter is never split.
void TestPlainText::longTextBounded()
{
    QFETCH(QString, text);
    QFETCH(bool, cut);
    kit::Text made(text, theme::TextStyle::bodyMedium, theme::Role::onSurface);
    kit::Text later(QString(), theme::TextStyle::bodyMedium, theme::Role::onSurface);
    later.setText(text);
    later.setWordWrap(true);
    kit::ElidedText elided(text, theme::TextStyle::bodyMedium, theme::Role::onSurface);
    elided.setMaxLines(2);
    for (kit::Text *label : {&made, &later, static_cast<kit::Text *>(&elided)}) {
        const QString shown = label->text();
        QVERIFY2(shown.size() <= kit::kShownTextLimit, qPrintable(QString::number(shown.size())));
        if (!cut) {
            QCOMPARE(shown, text);
            continue;
        }
        QVERIFY(shown.endsWith(u'…'));
        const QString start = shown.chopped(1);
        QVERIFY(text.startsWith(start));
        QVERIFY(!start.back().isHighSurrogate());
        label->resize(600, 200);
        label->sizeHint();
        label->heightForWidth(600);
        QVERIFY(!label->grab().isNull());
    }
}

// A message of a megabyte in the thread: its bubble holds the start of it,
// not a quarter of a million pixels of text.
void TestPlainText::longMessageBounded()
{
    models::inbox::Message big;
    big.id = 1;
    big.text = QString(350000, u'名');
    big.createdAt = QDateTime::currentDateTime().addSecs(-60);
    models::inbox::Message next;
    next.id = 2;
    next.text = u"還在嗎？"_s;
    next.createdAt = QDateTime::currentDateTime();
    widgets::ThreadView view;
    view.resize(640, 480);
    view.setMessages({big, next}, {});
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Scrolled to the top, every entry is measured.
    for (int i = 0; i < 3; ++i) {
        view.setOffset(view.maxOffset());
        QApplication::processEvents();
    }
    QVERIFY2(view.maxOffset() < 20000, qPrintable(QString::number(view.maxOffset())));
    QVERIFY(view.visibleKeys().contains(u"m-1"_s));
}

QTEST_MAIN(TestPlainText)
#include "tst_plain_text.moc"
