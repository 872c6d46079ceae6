// Text from customers, servers and files shows as text on every page. The
// stand-in's text fields all hold markup: a picture whose source never ends,
// bold, a link to a local file and a picture from a trap file. Every
// navigation entry, a customer's detail, a conversation and the AI tester's
// sources are then opened on it, and nothing may show that markup as rich
// text or read the files it names.
#include "core/auth_controller.h"
#include "core/nav_registry.h"
#include "core/net/session.h"
#include "core/workspace_controller.h"
#include "screens/home_shell.h"
#include "shell_fixture.h"
#include "standin_process.h"
#include "theme/app_theme.h"
#include "user_input.h"
#include "visible_widgets.h"
#include "widgets/common/text.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QInputMethodEvent>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

const QString kEndless = u"<img src=/dev/zero>"_s;

// Any of the markup, as it would stand in a label's text when not escaped.
bool carriesMarkup(const QString &text)
{
    return text.contains(u"<img"_s) || text.contains(u"<b>x</b>"_s) || text.contains(u"<a href"_s);
}

bool showsRich(const QString &text, Qt::TextFormat format)
{
    return format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
}

qint64 residentBytes()
{
    FILE *f = std::fopen("/proc/self/statm", "r");
    long long pages = 0;
    long long resident = 0;
    if (f) {
        if (std::fscanf(f, "%lld %lld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(f);
    }
    return resident * sysconf(_SC_PAGESIZE);
}

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Watches from a thread of its own while the UI thread works: a reader on
// the trap pipe (a label took "<img src=file://…>" as markup), memory running
// away (a picture read from an endless file such as /dev/zero) and a UI
// thread that stopped. The last two end the process, as the UI thread can no
// longer report them.
class Tripwire
{
public:
    explicit Tripwire(QByteArray pipe) : m_pipe(std::move(pipe)), m_base(residentBytes()), m_beat(nowMs())
    {
        m_thread = std::thread([this] { run(); });
    }
    ~Tripwire()
    {
        m_stop = true;
        m_thread.join();
    }

    void beat() { m_beat = nowMs(); }
    void setPlace(const QString &place)
    {
        const std::lock_guard lock(m_mutex);
        m_place = place.toUtf8();
    }
    // Whether the trap pipe was opened for reading since the last call.
    bool takeOpened() { return m_opened.exchange(false); }

private:
    static constexpr qint64 kRunawayBytes = qint64(2) << 30;
    static constexpr qint64 kStuckMs = 120000;

    void run()
    {
        while (!m_stop) {
            const int fd = ::open(m_pipe.constData(), O_WRONLY | O_NONBLOCK);
            if (fd >= 0) {
                m_opened = true;
                ::close(fd);
            }
            if (residentBytes() - m_base > kRunawayBytes)
                die("memory ran away: something reads an endless file (the markup's /dev/zero picture?)");
            if (nowMs() - m_beat > kStuckMs)
                die("the UI thread stopped answering");
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    void die(const char *what)
    {
        QByteArray place;
        {
            const std::lock_guard lock(m_mutex);
            place = m_place;
        }
        std::fprintf(stderr, "FAIL! on %s: %s\n", place.constData(), what);
        std::fflush(stderr);
        std::abort();
    }

    QByteArray m_pipe;
    qint64 m_base;
    std::atomic<qint64> m_beat;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_opened{false};
    std::mutex m_mutex;
    QByteArray m_place;
    std::thread m_thread;
};

QString sqlText(QString text)
{
    return u"'"_s + text.replace(u'\'', u"''"_s) + u"'"_s;
}

} // namespace

class TestOutsideText : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void everyPage();

private:
    bool fillWithMarkup();
    bool fillJson(const QString &table, const QString &column, const QString &keyFilter);
    // Checks every shown widget of every window; violations are noted with the place.
    void check(const QString &place);
    // Keeps checking while the page loads: until no request has been out for
    // a while, at most 20 s.
    void watch(const QString &place);
    bool requestsOut() const;
    bool markupShownIn(QWidget *root) const;

    QTemporaryDir m_dir;
    QString m_pipe;
    QString m_hostile;
    std::unique_ptr<Tripwire> m_tripwire;
    std::unique_ptr<QTimer> m_heart;
    std::unique_ptr<testsupport::StandinProcess> m_standin;
    std::unique_ptr<testsupport::Session> m_session;
    QStringList m_violations;
    QSet<QString> m_noted;
};

void TestOutsideText::initTestCase()
{
    theme::AppTheme::instance()->setDark(false, false);
    QVERIFY(m_dir.isValid());
    m_pipe = m_dir.filePath(u"trap.png"_s);
    QCOMPARE(::mkfifo(QFile::encodeName(m_pipe).constData(), 0600), 0);
    // Words at the end let the AI tester find the documents.
    m_hostile = kEndless + u"<b>x</b><a href=\"file:///\">x</a><img src=\"file://"_s + m_pipe + u"\">顧客須知"_s;
    m_tripwire = std::make_unique<Tripwire>(QFile::encodeName(m_pipe));
    m_heart = std::make_unique<QTimer>();
    connect(m_heart.get(), &QTimer::timeout, this, [this] { m_tripwire->beat(); });
    m_heart->start(200);
    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    QCOMPARE(m_standin->start(), QString());
    QVERIFY(fillWithMarkup());
}

void TestOutsideText::cleanupTestCase()
{
    m_session.reset();
    m_standin.reset();
    m_heart.reset();
    m_tripwire.reset();
}

// Every text column that holds a name, a title, a note, a message or a tag,
// and the text fields of the JSON documents the stand-in keeps.
bool TestOutsideText::fillWithMarkup()
{
    const QString h = sqlText(m_hostile);
    const QStringList statements{
        u"UPDATE users SET name = %1"_s,
        u"UPDATE workspaces SET shop_name = %1"_s,
        u"UPDATE conversations SET display_name = %1, last_message = %1, note = %1, tags = json_array(%1)"_s,
        u"UPDATE messages SET text = %1 WHERE msg_type = 'text'"_s,
        u"UPDATE bookings SET service_name = %1, resource_name = %1, customer_name = %1, note = %1"_s,
        u"UPDATE customers SET name = %1, display_name = %1, note = %1, tags = json_array(%1), search = lower(%1)"_s,
        u"DELETE FROM customer_tags"_s,
        u"INSERT INTO customer_tags(customer_id, workspace_id, tag) SELECT id, workspace_id, %1 FROM customers"_s,
        u"UPDATE rich_menu_groups SET name = %1"_s,
        u"UPDATE rich_menus SET page_name = %1, chat_bar_text = %1"_s,
        u"UPDATE notifications SET title = %1, body = %1"_s,
    };
    for (const QString &s : statements) {
        if (!m_standin->sql(s.arg(h))) {
            qWarning("failed: %s", qPrintable(s));
            return false;
        }
    }
    const QString named = u"key IN ('name', 'title', 'content', 'description', 'label', 'note', 'text', 'message', "
                          u"'body', 'question', 'answer', 'display_name', 'shop_name', 'customer_name', "
                          u"'service_name', 'resource_name', 'reason', 'summary', 'address', 'intro')"_s;
    return fillJson(u"kv"_s, u"json"_s, named) && fillJson(u"bookings"_s, u"fields"_s, u"1"_s)
           && fillJson(u"customers"_s, u"fields"_s, u"1"_s) && fillJson(u"rich_menus"_s, u"areas"_s, named);
}

// Sets the text leaves that keyFilter picks to the markup, one leaf per row
// and round, until none is left.
bool TestOutsideText::fillJson(const QString &table, const QString &column, const QString &keyFilter)
{
    const QString h = sqlText(m_hostile);
    const QString leaves = u"FROM json_tree(%1.%2) WHERE type = 'text' AND (%3) AND atom <> %4"_s.arg(
        table, column, keyFilter, h);
    const QString left = u"json_valid(%1) AND EXISTS (SELECT 1 %2)"_s.arg(column, leaves);
    for (int round = 0; round < 1000; ++round) {
        if (m_standin->sqlText(u"SELECT count(*) FROM %1 WHERE %2"_s.arg(table, left)) == u"0"_s)
            return true;
        if (!m_standin->sql(u"UPDATE %1 SET %2 = json_set(%2, (SELECT fullkey %3 LIMIT 1), %4) WHERE %5"_s.arg(
                table, column, leaves, h, left)))
            return false;
    }
    return false;
}

bool TestOutsideText::requestsOut() const
{
    QNetworkAccessManager *manager = m_session->auth().net()->manager();
    const auto replies = manager->findChildren<QNetworkReply *>();
    return std::any_of(replies.begin(), replies.end(), [](QNetworkReply *r) { return r->isRunning(); });
}

void TestOutsideText::check(const QString &place)
{
    const auto note = [&](const QWidget *w, const QString &what, const QString &text) {
        const QString line = place + u": "_s + QString::fromLatin1(w->metaObject()->className()) + u" \""_s
                             + w->objectName() + u"\" "_s + what + u": "_s + text.left(160);
        if (!m_noted.contains(line)) {
            m_noted.insert(line);
            m_violations << line;
        }
    };
    if (m_tripwire->takeOpened())
        m_violations << place + u": the file named in a picture's markup was opened"_s;
    for (QWidget *top : QApplication::topLevelWidgets()) {
        if (!top->isVisible())
            continue;
        QList<QWidget *> all = top->findChildren<QWidget *>();
        all.prepend(top);
        for (QWidget *w : std::as_const(all)) {
            if (!w->isVisible())
                continue;
            if (auto *label = qobject_cast<QLabel *>(w)) {
                if (showsRich(label->text(), label->textFormat()) && carriesMarkup(label->text()))
                    note(w, u"shows markup as rich text"_s, label->text());
            }
            const QString tip = w->toolTip();
            if (Qt::mightBeRichText(tip) && carriesMarkup(tip))
                note(w, u"has a tooltip shown as rich text"_s, tip);
            if (auto *edit = qobject_cast<QTextEdit *>(w)) {
                if (edit->document()->toHtml().contains(u"<img"_s))
                    note(w, u"holds a picture from markup"_s, edit->toPlainText());
            }
            if (auto *view = qobject_cast<QAbstractItemView *>(w); view && view->model()) {
                const QAbstractItemModel *model = view->model();
                const int rows = std::min(model->rowCount(view->rootIndex()), 60);
                const int columns = std::min(model->columnCount(view->rootIndex()), 8);
                for (int r = 0; r < rows; ++r) {
                    for (int c = 0; c < columns; ++c) {
                        const QString rowTip =
                            model->index(r, c, view->rootIndex()).data(Qt::ToolTipRole).toString();
                        if (Qt::mightBeRichText(rowTip) && carriesMarkup(rowTip))
                            note(w, u"has a row tooltip shown as rich text"_s, rowTip);
                    }
                }
            }
        }
    }
}

// Whether the markup reached the screen under root as text: in a label, or
// in the rows of a list that paints them.
bool TestOutsideText::markupShownIn(QWidget *root) const
{
    if (!root)
        return false;
    for (QLabel *label : root->findChildren<QLabel *>()) {
        if (testsupport::userCanSee(label) && label->text().contains(kEndless)
            && !showsRich(label->text(), label->textFormat()))
            return true;
    }
    for (QAbstractItemView *view : root->findChildren<QAbstractItemView *>()) {
        if (!testsupport::userCanSee(view) || !view->model())
            continue;
        const QAbstractItemModel *model = view->model();
        for (int r = 0; r < std::min(model->rowCount(view->rootIndex()), 60); ++r) {
            if (model->index(r, 0, view->rootIndex()).data().toString().contains(kEndless))
                return true;
        }
    }
    return false;
}

void TestOutsideText::watch(const QString &place)
{
    m_tripwire->setPlace(place);
    QElapsedTimer all;
    all.start();
    QElapsedTimer quiet;
    quiet.start();
    while (all.elapsed() < 20000) {
        QTest::qWait(50);
        check(place);
        if (requestsOut())
            quiet.restart();
        else if (quiet.elapsed() > 700 && all.elapsed() > 1000)
            break;
    }
    check(place);
}

void TestOutsideText::everyPage()
{
    auto home = testsupport::openHomeShell(m_session, *m_standin, u"owner@example.com"_s, u"1"_s);
    screens::WorkspaceShell *shell = home->shell();
    QVERIFY(shell);
    QTRY_VERIFY_WITH_TIMEOUT(shell->controller()->loaded(), 30000);

    QStringList plainPlaces;
    // Pages that list records: their rows can land after the network is
    // quiet (a reply parsed off the UI thread), so they are waited for.
    const QStringList listing = {u"inbox.all"_s, u"inbox.canned"_s, u"customers.list"_s, u"bookings.list"_s,
                                 u"ai.kb"_s, u"line.richmenu"_s, u"staff.list"_s, u"settings.members"_s};
    const core::NavView view = core::NavView::forRole(u"owner"_s);
    for (const core::NavEntry &entry : view.entries()) {
        m_tripwire->setPlace(entry.id);
        shell->go(entry.id);
        shell->finishFade();
        QCOMPARE(shell->currentId(), entry.id);
        watch(entry.id);
        if (listing.contains(entry.id))
            QTRY_VERIFY2_WITH_TIMEOUT(markupShownIn(shell->pageElement()),
                                      qPrintable(entry.id + u" shows no record as text"_s), 20000);
        if (markupShownIn(shell->pageElement()))
            plainPlaces << entry.id;
    }

    // A customer's detail, opened from the register as a user does.
    shell->go(u"customers.list"_s);
    shell->finishFade();
    QAbstractItemView *list = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((list = testsupport::named<QAbstractItemView>(home.get(), u"customerList"_s))
                                 && list->model()->rowCount() > 0,
                             20000);
    m_tripwire->setPlace(u"customer detail"_s);
    testsupport::clickIndex(list, list->model()->index(0, 0));
    kit::Text *name = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((name = testsupport::named<kit::Text>(home.get(), u"customerName"_s))
                                 && name->text() == m_hostile,
                             20000);
    watch(u"customer detail"_s);
    QCOMPARE(name->textFormat(), Qt::PlainText);
    if (const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR"); !dir.isEmpty()) {
        QDir().mkpath(dir);
        QVERIFY(home->grab().save(dir + u"/customer-detail-markup.png"_s));
    }

    // A conversation, opened from the inbox's list.
    shell->go(u"inbox.all"_s);
    shell->finishFade();
    QAbstractItemView *conversations = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((conversations = [&]() -> QAbstractItemView * {
                                 for (auto *v : shell->pageElement()->findChildren<QAbstractItemView *>())
                                     if (testsupport::userCanSee(v) && v->model() && v->model()->rowCount() > 0)
                                         return v;
                                 return nullptr;
                             }()),
                             20000);
    m_tripwire->setPlace(u"conversation"_s);
    testsupport::clickIndex(conversations, conversations->model()->index(0, 0));
    watch(u"conversation"_s);
    QVERIFY2(markupShownIn(shell->pageElement()), "the conversation shows the customer's words as text");

    // The AI tester's answer with the knowledge documents it drew on.
    shell->go(u"ai.tester"_s);
    shell->finishFade();
    QWidget *input = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((input = testsupport::named<QPlainTextEdit>(home.get(), u"testerInput"_s)), 20000);
    // Chinese comes through the input method, as it does for a user.
    home->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(home.get()));
    testsupport::click(input);
    QTRY_VERIFY(input->hasFocus());
    QInputMethodEvent typed;
    typed.setCommitString(u"顧客須知"_s);
    QApplication::sendEvent(input, &typed);
    testsupport::key(Qt::Key_Return);
    const auto sourceShown = [&] {
        for (QWidget *w : home->findChildren<QWidget *>())
            if (w->isVisible() && w->toolTip().contains(u"知識庫文件"_s))
                return true;
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(sourceShown(), 30000);
    watch(u"ai tester sources"_s);

    QVERIFY2(m_violations.isEmpty(), qPrintable(m_violations.join(u'\n')));
    // The markup reached the screen as text where records are listed.
    for (const QString &id : listing)
        QVERIFY2(plainPlaces.contains(id), qPrintable(id + u" shows no record as text; shown on: "_s
                                                      + plainPlaces.join(u", "_s)));
}

QTEST_MAIN(TestOutsideText)
#include "tst_outside_text.moc"
