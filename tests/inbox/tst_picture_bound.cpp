// The pictures kept in memory follow what the lists show: the inbox list,
// scrolled by wheel through a few hundred avatars served over loopback,
// keeps the program loader under the bound its visible rows set, and the
// rows on screen keep their pictures.
#include "core/net/picture_loader.h"
#include "core/workspace_controller.h"
#include "features/inbox/conversation_rows.h"
#include "features/inbox/inbox_page.h"
#include "hostile_http_server.h"
#include "session_fixture.h"
#include "standin_process.h"
#include "user_input.h"
#include "widgets/common/contact_avatar.h"

#include <QBuffer>
#include <QListView>
#include <QScrollBar>
#include <QTest>

using namespace Qt::StringLiterals;
using core::net::PictureLoader;

namespace {
// Shared timeout, in milliseconds, for every wait on the workspace load, the list filling and the
// pictures arriving.
constexpr int kWaitMs = 20000;
}

class TestPictureBound : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();

    void budgetFollowsShownRows();
    void scrolledListStaysUnderTheBound_data();
    void scrolledListStaysUnderTheBound();

private:
    std::unique_ptr<testsupport::StandinProcess> m_standin;
    std::unique_ptr<testsupport::Session> m_session;
    std::unique_ptr<core::WorkspaceController> m_controller;
    // Loopback HTTP server that answers every picture URL with the same PNG.
    testsupport::HostileHttpServer m_pictures;
};

void TestPictureBound::initTestCase()
{
    // Each served picture is a square PNG of PictureLoader::kMaxSide on each side, so every
    // request carries a full-size image.
    QImage face(PictureLoader::kMaxSide, PictureLoader::kMaxSide, QImage::Format_ARGB32);
    face.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    face.save(&buffer, "PNG");
    QVERIFY(m_pictures.listen());
    m_pictures.always(testsupport::HostileHttpServer::Plan::answer(200, png));

    m_standin = std::make_unique<testsupport::StandinProcess>(QStringLiteral(RAVOSK_STANDIN_BIN));
    QCOMPARE(m_standin->start({u"--test-routes"_s}), QString());
    // Every conversation with a picture of its own.
    QVERIFY(m_standin->sql(u"UPDATE conversations SET picture_url = '%1/p/' || id || '.png'"_s.arg(m_pictures.baseUrl())));
    m_session = std::make_unique<testsupport::Session>(m_standin->baseUrl(), nullptr);
    QCOMPARE(m_session->signIn(u"owner@example.com"_s, m_standin->demoPassword()), QString());
    QCOMPARE(m_session->select(u"1"_s), QString());
    m_controller = std::make_unique<core::WorkspaceController>(&m_session->auth());
    bool loaded = false;
    // load finishes through the callback, so the flag is polled until it turns true or kWaitMs
    // runs out.
    m_controller->load(nullptr, [&] { loaded = true; });
    QVERIFY(QTest::qWaitFor([&] { return loaded; }, kWaitMs));
}

void TestPictureBound::cleanupTestCase()
{
    // The controller goes first because it holds a pointer into the session's auth object.
    m_controller.reset();
    m_session.reset();
    m_standin.reset();
}

void TestPictureBound::budgetFollowsShownRows()
{
    // A fresh loader with no lists registered sits at the floor.
    PictureLoader loader;
    QCOMPARE(loader.pixelBudget(), PictureLoader::kFloorPixels);
    {
        // Plain QObjects stand in for lists; each is a key for its row count, and leaving the
        // block destroys both.
        QObject tall;
        QObject small;
        // Below the floor the floor holds; above it the lists' screens count.
        loader.setShown(&small, 4);
        QCOMPARE(loader.pixelBudget(), PictureLoader::kFloorPixels);
        // The budget sums the rows of all registered lists: 40 + 4 = 44 rows, times kScreensKept
        // screens, times kPixelsPerShown pixels per row.
        loader.setShown(&tall, 40);
        QCOMPARE(loader.pixelBudget(), PictureLoader::kScreensKept * 44 * PictureLoader::kPixelsPerShown);
        // setShown replaces a list's count rather than adding to it, so 30 + 4 = 34.
        loader.setShown(&tall, 30);
        QCOMPARE(loader.pixelBudget(), PictureLoader::kScreensKept * 34 * PictureLoader::kPixelsPerShown);
    }
    // A list's share goes with it.
    QCOMPARE(loader.pixelBudget(), PictureLoader::kFloorPixels);
}

void TestPictureBound::scrolledListStaysUnderTheBound_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("desk") << 1440 << 900;
    QTest::newRow("phone") << 390 << 760;
}

void TestPictureBound::scrolledListStaysUnderTheBound()
{
    QFETCH(int, width);
    QFETCH(int, height);
    pages::InboxPage page(m_controller.get(), u"all"_s);
    QVERIFY(testsupport::showAt(&page, width, height));
    QListView *view = nullptr;
    // Picks a visible list whose model has more than 100 conversations; if several match, the last
    // one found wins.
    const auto listShown = [&] {
        for (QListView *v : page.findChildren<QListView *>()) {
            auto *model = qobject_cast<widgets::ConversationListModel *>(v->model());
            if (model && model->rowCount() > 100 && v->isVisible())
                view = v;
        }
        return view != nullptr;
    };
    QTRY_VERIFY_WITH_TIMEOUT(listShown(), kWaitMs);
    auto *model = static_cast<widgets::ConversationListModel *>(view->model());
    auto &loader = PictureLoader::instance();
    // Picture states are kept per URL and rule, so every query must use the same small-picture
    // rule as the avatars.
    const auto rule = PictureLoader::smallPicture(kit::ContactAvatar::kMaxPictureBytes);
    // A row counts as shown if any part of it crosses the viewport, so partly visible rows at the
    // edges are included.
    const auto shownUrls = [&] {
        QStringList urls;
        for (int row = 0; row < model->rowCount(); ++row) {
            if (view->visualRect(model->index(row)).intersects(view->viewport()->rect()))
                urls << model->conversations().at(row).pictureUrl;
        }
        return urls;
    };
    const auto allShownReady = [&] {
        for (const QString &url : shownUrls()) {
            if (loader.state(url, rule) != PictureLoader::State::ready)
                return false;
        }
        return true;
    };
    const int visibleRows = int(shownUrls().size());
    QVERIFY(visibleRows > 3);
    // The inbox must have registered at least kScreensKept screens of its visible rows with the
    // loader.
    QVERIFY(loader.pixelBudget() >= PictureLoader::kScreensKept * visibleRows * PictureLoader::kPixelsPerShown);

    QScrollBar *bar = view->verticalScrollBar();
    int screens = 0;
    while (true) {
        // Each step waits until every on-screen picture is ready, then checks the held pixels
        // against the budget.
        QTRY_VERIFY_WITH_TIMEOUT(allShownReady(), kWaitMs);
        QVERIFY2(loader.heldPixels() <= loader.pixelBudget(),
                 qPrintable(u"%1 > %2"_s.arg(loader.heldPixels()).arg(loader.pixelBudget())));
        if (bar->value() == bar->maximum())
            break;
        // A negative wheel step scrolls down; the cap of 500 steps stops the loop if the bar never
        // reaches its maximum.
        testsupport::wheel(view->viewport(), -3);
        ++screens;
        QVERIFY(screens < 500);
    }
    // Far more pictures went by than are kept, and the last screen is whole.
    QVERIFY(m_pictures.requests().size() * PictureLoader::kPixelsPerShown > loader.pixelBudget());
    QVERIFY(allShownReady());
    // The rows on screen keep their pictures as the list is drawn again.
    view->viewport()->repaint();
    QVERIFY(allShownReady());
}

QTEST_MAIN(TestPictureBound)
#include "tst_picture_bound.moc"
