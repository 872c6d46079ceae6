// Leaving a page in the home shell as a user does: a click that navigates
// from inside a page survives the page being replaced, and unsaved work is
// neither dropped without a question nor left unsaved by Ctrl+S.
#include "core/auth_controller.h"
#include "core/notification_watcher.h"
#include "features/customers/customers_page.h"
#include "features/dashboard/dashboard_page.h"
#include "features/richmenu/richmenu_page.h"
#include "screens/home_shell.h"
#include "shell_fixture.h"
#include "standin_process.h"
#include "theme/app_theme.h"
#include "user_input.h"
#include "features/ai/public/ai_prompt_tab.h"
#include "features/ai/public/ai_settings_tab.h"
#include "features/booking/rules/booking_form_tab.h"
#include "features/booking/hours/booking_hours_tab.h"
#include "features/booking/rules/booking_reminders_tab.h"
#include "features/booking/rules/booking_rules_tab.h"
#include "features/booking/rules/booking_web_block.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/message_field.h"
#include "widgets/common/page_frame.h"
#include "widgets/common/text_field.h"
#include "widgets/common/toggle_switch.h"
#include "widgets/common/unsaved_changes.h"
#include "features/customers/public/customer_detail.h"
#include "features/dashboard/dashboard_quota.h"
#include "features/dashboard/dashboard_status.h"
#include "features/dashboard/dashboard_today.h"
#include "features/richmenu/richmenu_page_layout.h"
#include "features/richmenu/richmenu_page_list.h"
#include "features/richmenu/richmenu_page_state.h"
#include "features/richmenu/richmenu_side_panels.h"
#include "features/settings/store_settings_section.h"
#include "widgets/shell/app_sidebar.h"
#include "features/webhook/webhook_forward_row.h"
#include "features/webhook/public/webhook_forwards_page.h"

#include <QAbstractButton>
#include <QApplication>
#include <QJsonArray>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace testsupport;

namespace {
// Upper bound for waits that depend on the server process replying and pages loading; the plain
// QTRY macros keep their shorter default.
constexpr int kWaitMs = 20000;

// Shown, perhaps below the fold: the edits scroll to it as a user does.
bool isShownIn(const QWidget *w)
{
    // Null gives false, so the waits below can pass a widget that may not have been created yet.
    return w && w->isVisible();
}
} // namespace

class TestLeave : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void dashboardClicksNavigate();
    void leavingAsks_data();
    void leavingAsks();
    void closingTheWindowAsks();
    void backToTheBroadcastListAsks();
    void askedOnceForSectionsSharingADraft();
    void questionLooks();

private:
    void open();
    // Valid only after open() has made m_home; cleanup() resets it after each case.
    screens::WorkspaceShell *shell() const { return m_home->shell(); }
    // The UnsavedChanges objects under the home window that report unsaved work. An empty list
    // means leaving would ask nothing.
    QList<kit::UnsavedChanges *> drafts() const
    {
        return kit::UnsavedChanges::dirtyUnder(m_home.get());
    }
    // The question opens as its own top-level window, so it is found by object name among the
    // visible top-level widgets. Null means no question is showing.
    kit::AppDialog *question() const
    {
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (top->isVisible() && top->objectName() == u"discardDialog"_s)
                return qobject_cast<kit::AppDialog *>(top);
        }
        return nullptr;
    }
    // Opens the section as the setup of a case, and makes one edit there as
    // a user does.
    bool edit(const QString &what);
    // The sidebar row of a group, found by what it shows.
    QWidget *sidebarRow(const QString &label) const { return byText(shell()->sidebar(), label); }

    std::unique_ptr<StandinProcess> m_standin;
    std::unique_ptr<Session> m_session;
    std::unique_ptr<screens::HomeShell> m_home;
};

// The light theme is fixed so that the look checks start from a known state. One server process
// serves every case, and start() returns an error text, empty on success.
void TestLeave::initTestCase()
{
    theme::AppTheme::instance()->setDark(false, false);
    m_standin = std::make_unique<StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    QCOMPARE(m_standin->start(), QString());
}

void TestLeave::cleanupTestCase()
{
    // The shell is built on the session's auth controller, so it goes first, then the session,
    // then the process the session talks to.
    m_home.reset();
    m_session.reset();
    m_standin.reset();
}

void TestLeave::cleanup()
{
    // Nothing left to ask about, so the shell closes quietly.
    for (kit::UnsavedChanges *d : m_home ? drafts() : QList<kit::UnsavedChanges *>())
        d->discard();
    m_home.reset();
    // Lets posted events, deferred deletions included, run, so widgets of the old shell are gone
    // before the next case opens its own.
    QTest::qWait(0);
}

// Each case signs in afresh as the owner on shop "1". The window must be exposed and active before
// key presses and focus checks reach it, and the controller must have loaded before any page is
// opened.
void TestLeave::open()
{
    m_home = openHomeShell(m_session, *m_standin, u"owner@example.com"_s, u"1"_s);
    QVERIFY(QTest::qWaitForWindowExposed(m_home.get()));
    m_home->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_home.get()));
    QTRY_VERIFY_WITH_TIMEOUT(shell()->controller()->loaded(), kWaitMs);
}

// Every row and card of the dashboard that leads elsewhere, clicked through
// the window: the dashboard is replaced while its view is still inside its
// own mouse handler.
void TestLeave::dashboardClicksNavigate()
{
    open();
    shell()->notifier()->applyReply(QJsonObject{{u"items"_s, QJsonArray()}});  // the silent first read
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QJsonArray items;
    qint64 id = 500;
    for (const QString &type : {u"booking_new"_s, u"booking_cancel"_s, u"handoff"_s, u"ai_alert"_s})
        items.append(QJsonObject{{u"id"_s, ++id}, {u"type"_s, type}, {u"created_at"_s, now - 60 * id % 7},
                                 {u"body"_s, u"王先生"_s}});
    shell()->notifier()->applyReply(QJsonObject{{u"items"_s, items}});

    const auto dashboard = [this] { return qobject_cast<pages::DashboardPage *>(shell()->pageElement()); };
    int recentRows = 0;
    int tiles = 0;
    int cardButtons = 0;
    // Each round reopens the dashboard and counts its targets again, because the last click
    // replaced the page. Round r then clicks recent row r, then each tile, then each enabled card
    // button in turn. The loop ends once r reaches the total count.
    for (int round = 0;; ++round) {
        shell()->go(u"dashboard.home"_s);
        shell()->finishFade();
        pages::DashboardPage *page = dashboard();
        QVERIFY(page);
        QTRY_VERIFY(page->recentCard()->view()->isVisible());
        QListView *recent = page->recentCard()->view();
        // Laid out at the window's width before anything is clicked.
        QTRY_VERIFY(recent->width() > 0 && recent->mapTo(m_home.get(), QPoint(recent->width(), 0)).x() <= m_home->width());
        recentRows = recent->model()->rowCount();
        QVERIFY(recentRows >= 4);
        QList<QWidget *> tileList;
        for (QWidget *w : page->findChildren<QWidget *>()) {
            if (w->objectName().startsWith(u"tile-"_s) && w->isVisible())
                tileList.append(w);
        }
        tiles = int(tileList.size());
        QList<QAbstractButton *> buttons;
        for (QWidget *card : {static_cast<QWidget *>(page->findChild<dashboard::TodayCard *>()),
                              static_cast<QWidget *>(page->findChild<dashboard::QuotaCard *>())}) {
            for (QAbstractButton *b : card ? card->findChildren<QAbstractButton *>() : QList<QAbstractButton *>()) {
                if (userCanSee(b) && b->isEnabled())
                    buttons.append(b);
            }
        }
        cardButtons = int(buttons.size());
        if (round >= recentRows + tiles + cardButtons)
            break;
        const QString before = shell()->currentId();
        // Guarded pointer, so the old page's deletion can be seen without touching freed memory.
        QPointer<QWidget> gone(page);
        if (round < recentRows) {
            clickIndex(recent, recent->model()->index(round, 0));
        } else if (round < recentRows + tiles) {
            scrollIntoView(tileList.at(round - recentRows));
            click(tileList.at(round - recentRows));
        } else {
            scrollIntoView(buttons.at(round - recentRows - tiles));
            click(buttons.at(round - recentRows - tiles));
        }
        // Any change of entry counts; the test does not check where each click leads, only that it
        // leads somewhere.
        QTRY_VERIFY2(shell()->currentId() != before, qPrintable(u"click %1 opened nothing"_s.arg(round)));
        // The replaced page goes once the click has returned.
        QTRY_VERIFY(gone.isNull());
    }
    // Proves the loop reached past the recent list, so tiles and card buttons were clicked as
    // well.
    QVERIFY(tiles > 0);
    QVERIFY(cardButtons > 0);
}

// Returns false for an unknown name, or when the section or its control is not ready within
// kWaitMs. Otherwise it makes the edit and then waits until some draft reports unsaved work, so a
// true result means there is something to ask about.
bool TestLeave::edit(const QString &what)
{
    QWidget *page = shell()->pageElement();
    const auto wait = [](const std::function<bool()> &ready) { return QTest::qWaitFor(ready, kWaitMs); };
    // Scrolled to first, as a user does.
    const auto tap = [](QWidget *w, QPoint at = {}) {
        scrollIntoView(w, at.isNull() ? QRect() : QRect(at, QSize(1, 1)));
        click(w, at);
    };
    const auto typeIn = [](QWidget *w, const QString &text) {
        scrollIntoView(w);
        typeInto(w, text);
    };
    if (what == u"store"_s) {
        auto *s = page->findChild<settings::StoreSettingsSection *>();
        // applied() having a value means the read settings have reached the form, so typing is not
        // lost to a later load. The text is appended to the name as read.
        if (!s || !wait([s] { return s->applied().has_value() && isShownIn(s->nameField()->editor()); }))
            return false;
        typeIn(s->nameField()->editor(), u" B"_s);
    } else if (what == u"hours"_s) {
        auto *tab = page->findChild<booking::BookingHoursTab *>();
        if (!tab || !wait([tab] { return tab->shopLoaded(); }))
            return false;
        QWidget *day = nullptr;
        // The first shown day switch is used; tapping it flips that day, whichever way it was set.
        for (QWidget *w : tab->findChildren<QWidget *>(u"scheduleDaySwitch"_s)) {
            if (isShownIn(w)) {
                day = w;
                break;
            }
        }
        if (!day)
            return false;
        tap(day);
    } else if (what == u"rules"_s) {
        auto *tab = page->findChild<booking::BookingRulesTab *>();
        if (!tab || !wait([tab] { return isShownIn(tab->autoConfirmSwitch()) && tab->autoConfirmSwitch()->isEnabled(); }))
            return false;
        tap(tab->autoConfirmSwitch());
    } else if (what == u"web"_s) {
        auto *block = page->findChild<booking::BookingWebBlock *>();
        auto *notice = block ? block->findChild<QPlainTextEdit *>(u"webNotice"_s) : nullptr;
        if (!notice || !wait([notice] { return isShownIn(notice) && !notice->isReadOnly() && notice->isEnabled(); }))
            return false;
        typeIn(notice, u"Closed Monday"_s);
    } else if (what == u"form"_s) {
        auto *tab = page->findChild<booking::BookingFormTab *>();
        if (!tab || !wait([tab] { return !tab->draft().isEmpty() && isShownIn(tab->list()); }))
            return false;
        booking::FormFieldListView *list = tab->list();
        // A tap at the centre of row 0's delete area opens a confirmation in its own top-level
        // window. Its OK button is looked up by name, and the row is deleted only once that button
        // is tapped.
        tap(list->viewport(), list->deleteRect(list->rowRect(0)).center());
        QAbstractButton *ok = nullptr;
        if (!wait([&ok] {
                for (QWidget *top : QApplication::topLevelWidgets()) {
                    if (top->isVisible() && top->objectName() == u"bookingConfirmDialog"_s)
                        ok = top->findChild<QAbstractButton *>(u"bookingConfirmOk"_s);
                }
                return ok != nullptr;
            }))
            return false;
        tap(ok);
    } else if (what == u"reminders"_s) {
        auto *tab = page->findChild<booking::BookingRemindersTab *>();
        if (!tab || !wait([tab] { return isShownIn(tab->reminderMessage()->editor()) && tab->reminderMessage()->editor()->isEnabled(); }))
            return false;
        typeIn(tab->reminderMessage()->editor(), u" See you"_s);
    } else if (what == u"webhooks"_s) {
        auto *p = page->findChild<pages::WebhookForwardsPage *>();
        if (!p || !wait([p] { return p->addButton() && isShownIn(p->addButton()) && p->addButton()->isEnabled(); }))
            return false;
        int n = 0;
        // n counts the rows already shown, so the row the add button makes is expected at index n.
        // The URL carries n so that each added row differs.
        while (p->rowView(n))
            ++n;
        tap(p->addButton());
        if (!wait([p, n] { return p->rowView(n) != nullptr && isShownIn(p->rowView(n)); }))
            return false;
        typeIn(p->rowView(n)->nameField()->editor(), u"Legacy"_s);
        typeIn(p->rowView(n)->urlField()->editor(), u"https://example.com/hook%1"_s.arg(n));
    } else if (what == u"aiSettings"_s) {
        auto *form = page->findChild<widgets::AiSettingsForm *>();
        if (!form || !wait([form] { return form->draft().current().has_value() && isShownIn(form->limitField()); }))
            return false;
        QLineEdit *limit = form->limitField()->editor();
        // Selecting everything first makes the typed 321 replace the limit rather than add to it.
        tap(limit);
        limit->selectAll();
        QTest::keyClicks(limit, u"321"_s);
    } else if (what == u"aiPrompt"_s) {
        auto *tab = page->findChild<widgets::AiPromptTab *>();
        if (!tab || !wait([tab] { return isShownIn(tab->editor()) && !tab->editor()->isReadOnly(); }))
            return false;
        typeIn(tab->editor(), u" Be polite."_s);
    } else if (what == u"customer"_s) {
        auto *roster = page->findChild<pages::CustomerRosterView *>();
        if (!roster || !wait([roster] { return roster->listView()->model()->rowCount() > 0 && isShownIn(roster->listView()); }))
            return false;
        clickIndex(roster->listView(), roster->listView()->model()->index(0, 0));
        if (!wait([roster] {
                return roster->detailView() && roster->detailView()->detail() && isShownIn(roster->detailView()->nameField());
            }))
            return false;
        typeIn(roster->detailView()->nameField()->editor(), u" Jr"_s);
    } else if (what == u"richmenu"_s) {
        // The seed's small draft, whose one page has its picture, opened from
        // its tile; its page renamed.
        auto *rm = page->findChild<pages::RichMenuPage *>();
        // The rich-menu page may sit inside the page element or be the page element itself.
        if (!rm)
            rm = qobject_cast<pages::RichMenuPage *>(page);
        if (!rm)
            return false;
        QWidget *window = rm->window();
        // Wide enough that the group list shows beside the editor.
        if (!showAt(window, 1440))
            return false;
        richmenu::RmGroupListPane *pane = rm->layoutView()->listPane();
        const auto tileOf = [pane] {
            QModelIndex found;
            for (int row = 0; row < pane->model()->rowCount(); ++row) {
                const QModelIndex i = pane->model()->index(row, 0);
                if (i.data().toString() == u"快速預約（小版）"_s)
                    found = i;
            }
            return found;
        };
        // A busy view could drop a click, so the wait also needs the named tile listed and the
        // view idle.
        if (!wait([&] { return tileOf().isValid() && isShownIn(pane->view()) && !pane->view()->busy(); }))
            return false;
        clickIndex(pane->view(), tileOf());
        auto *props = rm->findChild<richmenu::RmPropsPanel *>();
        // The properties panel is looked up again on each try, since it may only exist once the
        // group has opened.
        if (!wait([&] {
                return rm->state()->group() && rm->state()->group()->name == u"快速預約（小版）"_s &&
                       (props = rm->findChild<richmenu::RmPropsPanel *>()) && props->pageNameEdit() &&
                       isShownIn(props->pageNameEdit()) && props->pageNameEdit()->isEnabled();
            }))
            return false;
        typeIn(props->pageNameEdit(), u"2"_s);
    } else if (what == u"broadcast"_s) {
        QAbstractButton *add = nullptr;
        if (!wait([&] {
                // The list shows one add button or the other depending on whether it has entries;
                // the last shown, enabled one is used.
                for (const QString &name : {u"broadcastAdd"_s, u"broadcastEmptyAdd"_s}) {
                    auto *b = page->findChild<QAbstractButton *>(name);
                    if (b && isShownIn(b) && b->isEnabled())
                        add = b;
                }
                return add != nullptr;
            }))
            return false;
        tap(add);
        // The editor opened over the list; its first message is a text.
        QPlainTextEdit *body = nullptr;
        if (!wait([&] {
                body = page->findChild<QPlainTextEdit *>(u"broadcastMessageBody"_s);
                return body && isShownIn(body) && !body->isReadOnly();
            }))
            return false;
        typeIn(body, u"Spring offer"_s);
    } else {
        return false;
    }
    return QTest::qWaitFor([this] { return !drafts().isEmpty(); }, kWaitMs);
}

// Each editing page or section: a sidebar click, another shop and signing
// out ask first and "取消" keeps the edit and the entry; Ctrl+S saves from
// wherever the focus is; "放棄變更" drops the edit and goes on.
void TestLeave::leavingAsks_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("focus");  // where the focus is for Ctrl+S
    QTest::addColumn<QString>("away");   // the sidebar row clicked to leave
    QTest::newRow("store settings, blank") << u"settings.shop"_s << u"store"_s << u"blank"_s << u"總覽"_s;
    QTest::newRow("store settings, pill") << u"settings.shop"_s << u"store"_s << u"pill"_s << u"總覽"_s;
    QTest::newRow("rules") << u"bookings.rules"_s << u"rules"_s << u"blank"_s << u"設定"_s;
    QTest::newRow("form, deleted row") << u"bookings.form"_s << u"form"_s << u"same"_s << u"設定"_s;
    QTest::newRow("system prompt") << u"ai.prompt"_s << u"aiPrompt"_s << u"blank"_s << u"設定"_s;
    QTest::newRow("customer detail") << u"customers.list"_s << u"customer"_s << u"blank"_s << u"設定"_s;
    QTest::newRow("rich menu, group list") << u"line.richmenu"_s << u"richmenu"_s << u"list"_s << u"設定"_s;
    QTest::newRow("broadcast editor") << u"customers.broadcast"_s << u"broadcast"_s << u"none"_s << u"設定"_s;
    QTest::newRow("webhook forwards") << u"settings.webhooks"_s << u"webhooks"_s << u"blank"_s << u"總覽"_s;
}

// The flow makes one edit, then tries three ways to leave, each cancelled. It saves with Ctrl+S,
// edits again, and finally leaves by discarding.
void TestLeave::leavingAsks()
{
    QFETCH(QString, id);
    QFETCH(QString, what);
    QFETCH(QString, focus);
    QFETCH(QString, away);
    open();
    shell()->go(id);
    shell()->finishFade();
    QVERIFY2(edit(what), "the edit could not be made");
    QPointer<QWidget> page = shell()->pageElement();
    const QString group = shell()->sidebar()->selectedGroup();

    // The sidebar asks; cancelling keeps the page, the entry, the row and the edit.
    QWidget *row = sidebarRow(away);
    QVERIFY(row);
    click(row);
    QTRY_VERIFY(question());
    QCOMPARE(shell()->currentId(), id);
    QVERIFY(byText(question(), kit::UnsavedChanges::kQuestion));
    click(byText(question(), u"取消"_s));
    QTRY_VERIFY(!question());
    QCOMPARE(shell()->currentId(), id);
    QCOMPARE(shell()->pageElement(), page.data());
    QCOMPARE(shell()->sidebar()->selectedGroup(), group);
    // The clicked row was not selected, since the click was refused.
    QVERIFY(!qobject_cast<QAbstractButton *>(row)->isChecked());
    QVERIFY(!drafts().isEmpty());

    // Another shop and signing out ask too; cancelling stays.
    const QString shellKey = m_home->shellKey();
    // Choosing shop "2" asks first; after a cancel, shellKey is unchanged, so the shell was not
    // rebuilt for the other shop.
    m_session->auth().selectWorkspace(u"2"_s);
    QTRY_VERIFY(question());
    click(byText(question(), u"取消"_s));
    QTRY_VERIFY(!question());
    QCOMPARE(m_home->shellKey(), shellKey);
    m_session->auth().logout();
    QTRY_VERIFY(question());
    click(byText(question(), u"取消"_s));
    QTRY_VERIFY(!question());
    // The token is still there, so the logout stopped at the question.
    QVERIFY(m_session->auth().token().has_value());
    QVERIFY(!drafts().isEmpty());
    // The window is active again once the question has closed, as on a desktop
    // (the offscreen platform leaves that to the test).
    m_home->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_home.get()));

    // Ctrl+S saves wherever the focus is in the window.
    if (focus == u"blank"_s) {
        if (QWidget *f = QApplication::focusWidget())
            f->clearFocus();
    } else if (focus == u"pill"_s) {
        QWidget *pill = nullptr;
        for (QWidget *w : m_home->findChildren<QWidget *>()) {
            if (w->inherits("kit::SubNav") && userCanSee(w)) {
                for (QWidget *c : w->findChildren<QWidget *>()) {
                    if (c->focusPolicy() & Qt::TabFocus && userCanSee(c)) {
                        pill = c;
                        break;
                    }
                }
            }
            if (pill)
                break;
        }
        QVERIFY(pill);
        pill->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), pill);
    } else if (focus == u"list"_s) {
        auto *rm = qobject_cast<pages::RichMenuPage *>(shell()->pageElement()->findChild<pages::RichMenuPage *>()
                                                           ? shell()->pageElement()->findChild<pages::RichMenuPage *>()
                                                           : shell()->pageElement());
        QVERIFY(rm);
        QWidget *list = rm->layoutView()->listPane()->view();
        QVERIFY(userCanSee(list));
        list->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), list);
    }
    if (focus != u"none"_s) {
        key(Qt::Key_S, Qt::ControlModifier);
        // Saving empties every draft. A second edit then gives the discard step below unsaved work
        // to drop.
        QTRY_VERIFY_WITH_TIMEOUT(drafts().isEmpty(), kWaitMs);
        QVERIFY2(edit(what), "the second edit could not be made");
    }

    // "放棄變更" drops the edit and opens the row clicked.
    click(sidebarRow(away));
    QTRY_VERIFY(question());
    click(byText(question(), kit::UnsavedChanges::kDiscard));
    QTRY_VERIFY(!question());
    QTRY_VERIFY(shell()->currentId() != id);
    QTRY_VERIFY(page.isNull() || !page->isVisible());
    QVERIFY(drafts().isEmpty());
    // Back there, nothing of the dropped edit is left.
    shell()->go(id);
    shell()->finishFade();
    // Gives the page time to load, so any draft left over from the discarded edit would show as
    // dirty before the check.
    QTest::qWait(50);
    QVERIFY(drafts().isEmpty());
}

// Closing the window with unsaved work asks; "取消" keeps it open.
void TestLeave::closingTheWindowAsks()
{
    open();
    shell()->go(u"settings.shop"_s);
    shell()->finishFade();
    QVERIFY(edit(u"store"_s));
    m_home->close();
    QTRY_VERIFY(question());
    QVERIFY(m_home->isVisible());
    click(byText(question(), u"取消"_s));
    QTRY_VERIFY(!question());
    QVERIFY(m_home->isVisible());
    QVERIFY(!drafts().isEmpty());
    m_home->close();
    QTRY_VERIFY(question());
    click(byText(question(), kit::UnsavedChanges::kDiscard));
    QTRY_VERIFY(!m_home->isVisible());
}

// "返回列表" from a composed broadcast asks as leaving the page does.
void TestLeave::backToTheBroadcastListAsks()
{
    open();
    shell()->go(u"customers.broadcast"_s);
    shell()->finishFade();
    QVERIFY(edit(u"broadcast"_s));
    QPointer<QWidget> body = shell()->pageElement()->findChild<QPlainTextEdit *>(u"broadcastMessageBody"_s);
    QVERIFY(body);
    click(byText(shell()->pageElement(), u"返回列表"_s));
    QTRY_VERIFY(question());
    click(byText(question(), u"取消"_s));
    QTRY_VERIFY(!question());
    QVERIFY(body && body->isVisible());
    QVERIFY(!drafts().isEmpty());
    click(byText(shell()->pageElement(), u"返回列表"_s));
    QTRY_VERIFY(question());
    click(byText(question(), kit::UnsavedChanges::kDiscard));
    QTRY_VERIFY(!question());
    QTRY_VERIFY(body.isNull() || !body->isVisible());
    QCOMPARE(shell()->currentId(), u"customers.broadcast"_s);
    QVERIFY(drafts().isEmpty());
}

// The four store entries show one editor and its draft: moving among them
// loses nothing and asks nothing.
void TestLeave::askedOnceForSectionsSharingADraft()
{
    open();
    shell()->go(u"settings.shop"_s);
    shell()->finishFade();
    QVERIFY(edit(u"store"_s));
    shell()->go(u"settings.notify"_s);
    QCOMPARE(shell()->currentId(), u"settings.notify"_s);
    QVERIFY(!question());
    QVERIFY(!drafts().isEmpty());
    // The members page is another element: leaving asks.
    shell()->go(u"settings.members"_s);
    QTRY_VERIFY(question());
    QCOMPARE(shell()->currentId(), u"settings.notify"_s);
    click(byText(question(), u"取消"_s));
    QTRY_VERIFY(!question());
}

// The question in both themes: Enter keeps the draft; with RAVOSK_SHOTS set
// the window is saved there as a picture to look at.
void TestLeave::questionLooks()
{
    open();
    shell()->go(u"settings.shop"_s);
    shell()->finishFade();
    QVERIFY(edit(u"store"_s));
    for (const bool dark : {false, true}) {
        theme::AppTheme::instance()->setDark(dark, false);
        click(sidebarRow(u"總覽"_s));
        QTRY_VERIFY(question());
        kit::AppDialog *q = question();
        QVERIFY(byText(q, kit::UnsavedChanges::kMessage));
        QCOMPARE(q->primaryAction(), byText<QAbstractButton>(q, u"取消"_s));
        QTest::qWait(300);  // the scrim and the dialog have faded in
        if (const QByteArray dir = qgetenv("RAVOSK_SHOTS"); !dir.isEmpty()) {
            const QPixmap shot = q->grab();
            shot.save(QString::fromLocal8Bit(dir) + (dark ? u"/leave_question_dark.png"_s : u"/leave_question_light.png"_s));
        }
        key(Qt::Key_Return);
        QTRY_VERIFY(!question());
        QCOMPARE(shell()->currentId(), u"settings.shop"_s);
    }
    // Back to the light theme set in initTestCase, so later cases do not start dark.
    theme::AppTheme::instance()->setDark(false, false);
    QVERIFY(!drafts().isEmpty());
}

QTEST_MAIN(TestLeave)
#include "tst_leave.moc"
