// The shared kit: every element rendered in both themes, and the behaviour
// that screens rely on.
#include "theme/app_theme.h"
#include "widgets/common/app_card.h"
#include "widgets/common/brand_mark.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/centered_panel.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/icon_chip.h"
#include "widgets/common/link_text.h"
#include "widgets/common/open_url.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/spinner.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "widgets/common/workspace_tile.h"

#include <ravosk/messenger.h>
#include <ravosk/plugins.h>

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QLineEdit>
#include <QListView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace kit;

namespace {

QStringList g_warnings;

void collectWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // The offscreen platform says it cannot pass size hints to a window
    // manager; that is the platform's, not the kit's.
    if (message.contains(u"propagateSizeHints"_s))
        return;
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_warnings.append(message);
}

void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

models::WorkspaceRef ws(const QString &id, const QString &shop, const QString &role, const QString &owner = {})
{
    models::WorkspaceRef w;
    w.id = id;
    w.shopName = shop;
    w.role = role;
    w.ownerName = owner;
    return w;
}

// Every element of the kit with typical parameters, in one window.
QWidget *buildGallery()
{
    auto *window = new QWidget;
    window->setObjectName(u"gallery"_s);
    window->setAutoFillBackground(true);
    auto *grid = new QGridLayout(window);
    grid->setContentsMargins(24, 24, 24, 24);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(16);

    auto *left = new QVBoxLayout;
    left->setSpacing(12);
    auto *pills = new QHBoxLayout;
    pills->addWidget(new StatusPill(u"中性"_s, StatusTone::neutral));
    pills->addWidget(new StatusPill(u"品牌"_s, StatusTone::brand, Icon::sparkle));
    pills->addWidget(new StatusPill(u"已部署"_s, StatusTone::success, std::nullopt, true));
    pills->addWidget(new StatusPill(u"即將到期"_s, StatusTone::warning, std::nullopt, true));
    pills->addWidget(new StatusPill(u"失敗"_s, StatusTone::danger, Icon::error));
    pills->addWidget(new StatusPill(u"資訊"_s, StatusTone::info, std::nullopt, false, u"說明"_s));
    pills->addStretch(1);
    left->addLayout(pills);
    auto *roles = new QHBoxLayout;
    for (const QString &role : {u"owner"_s, u"manager"_s, u"frontdesk"_s, u"staff"_s, u"guest"_s})
        roles->addWidget(new RolePill(role));
    roles->addStretch(1);
    left->addLayout(roles);
    left->addWidget(new Callout(u"帳號或密碼錯誤，請再試一次"_s, StatusTone::danger, Icon::error));
    left->addWidget(new Callout(u"已重新寄出驗證碼，請到信箱查看。"_s, StatusTone::success, Icon::mailRead, u"已寄出"_s));
    left->addWidget(new Callout(u"部署需要幾分鐘，完成前請勿關閉視窗。"_s, StatusTone::warning, Icon::warning, {},
                                new Button(u"了解"_s, Button::Variant::text)));
    auto *field = new TextField;
    field->setLeadingIcon(Icon::mail);
    field->setPlaceholder(u"name@example.com"_s);
    left->addWidget(field);
    auto *errorField = new TextField;
    errorField->setLeadingIcon(Icon::lock);
    errorField->setText(u"secret"_s);
    errorField->editor()->setEchoMode(QLineEdit::Password);
    errorField->addTrailingWidget(new IconButton(Icon::eye, u"顯示密碼"_s));
    errorField->setError(true);
    left->addWidget(errorField);
    auto *disabledField = new TextField;
    disabledField->setText(u"停用的欄位"_s);
    disabledField->setEnabled(false);
    left->addWidget(disabledField);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(new Button(u"登入"_s, Button::Variant::filled));
    auto *busy = new Button(u"登入"_s, Button::Variant::filled);
    busy->setBusy(true);
    buttons->addWidget(busy);
    buttons->addWidget(new Button(u"重新檢查"_s, Button::Variant::outlined, Icon::refresh));
    auto *busyOutlined = new Button(u"重新檢查"_s, Button::Variant::outlined, Icon::refresh);
    busyOutlined->setBusy(true);
    buttons->addWidget(busyOutlined);
    auto *disabled = new Button(u"停用"_s, Button::Variant::outlined);
    disabled->setEnabled(false);
    buttons->addWidget(disabled);
    buttons->addWidget(new Button(u"登出"_s, Button::Variant::text));
    buttons->addWidget(new LinkText(u"忘記密碼？"_s));
    buttons->addStretch(1);
    left->addLayout(buttons);
    auto *chips = new QHBoxLayout;
    for (const QString &group : {u"overview"_s, u"service"_s, u"customers"_s, u"bookings"_s, u"staff"_s, u"ai"_s,
                                 u"line"_s, u"settings"_s, u"reports"_s})
        chips->addWidget(new IconChip(Icon::store, 36, group));
    chips->addWidget(new IconChip(Icon::sparkle, 36, u"ai"_s, std::nullopt, true));
    chips->addWidget(new Spinner(20, theme::colorOf(theme::Role::primary)));
    chips->addStretch(1);
    left->addLayout(chips);
    auto *bar = new LinearProgress(theme::colorOf(theme::Role::primary), [] { return theme::AppTheme::tokens().fillMuted; });
    bar->setFixedWidth(160);
    left->addWidget(bar);
    left->addStretch(1);
    grid->addLayout(left, 0, 0);

    auto *right = new QVBoxLayout;
    right->setSpacing(12);
    auto *marks = new QHBoxLayout;
    marks->setSpacing(24);
    for (int size : {24, 36, 44, 64})
        marks->addWidget(new BrandMark(size), 0, Qt::AlignBottom);
    marks->addStretch(1);
    right->addLayout(marks);
    auto *cardBody = new Text(u"卡片內容：店家資料與設定"_s, theme::TextStyle::bodyMedium, theme::Role::onSurface);
    right->addWidget(new AppCard(cardBody, QMargins(20, 16, 20, 16)));
    right->addWidget(new AppCard(new Text(u"可點擊的卡片"_s, theme::TextStyle::bodyMedium, theme::Role::onSurface),
                                 QMargins(20, 16, 20, 16), [] {}));
    right->addWidget(new WorkspaceTile(ws(u"1"_s, u"晨光咖啡"_s, u"owner"_s), [] {}, true));
    right->addWidget(new WorkspaceTile(ws(u"2"_s, u"小森髮廊"_s, u"manager"_s, u"王大明"_s), [] {}));
    auto *panel = new CenteredPanel(new Text(u"置中面板"_s, theme::TextStyle::titleMedium, theme::Role::onSurface), 260);
    panel->setFixedHeight(200);
    right->addWidget(panel);
    right->addStretch(1);
    grid->addLayout(right, 0, 1);
    return window;
}

} // namespace

class TestKit : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void gallery_data();
    void gallery();
    void tones_data();
    void tones();
    void statusPill();
    void roleLabels_data();
    void roleLabels();
    void workspaceTileText_data();
    void workspaceTileText();
    void workspaceListModel();
    void brandMarkShadow();
    void iconChipTint();
    void buttonBusyAndKeyboard();
    void textFieldFocusAndError();
    void centeredPanelCentresAndScrolls();
    void openUrl_data();
    void openUrl();
    void openUrlAfterContextClosed();
};

void TestKit::initTestCase()
{
    qputenv("RAVOSK_THEME", "light");
    theme::AppTheme::instance()->setDark(false, false);
}

void TestKit::cleanup()
{
    theme::AppTheme::instance()->setDark(false, false);
    setUrlMessenger(nullptr);
}

void TestKit::gallery_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestKit::gallery()
{
    QFETCH(bool, dark);
    theme::AppTheme::instance()->setDark(dark, false);
    g_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    std::unique_ptr<QWidget> window(buildGallery());
    window->resize(1280, 760);
    window->show();
    settle();
    const QPixmap shot = window->grab();
    qInstallMessageHandler(previous);
    QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(u'\n')));
    QCOMPARE(shot.size(), QSize(1280, 760));
    // The window is painted in the variant's canvas colour.
    QCOMPARE(shot.toImage().pixelColor(2, 2), theme::AppTheme::tokens().canvas);
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        QVERIFY(shot.save(dir + u"/kit-gallery-"_s + (dark ? u"dark"_s : u"light"_s) + u".png"_s));
    }
}

void TestKit::tones_data()
{
    QTest::addColumn<StatusTone>("tone");
    QTest::addColumn<quint32>("solid");
    QTest::addColumn<quint32>("text");
    QTest::addColumn<quint32>("fill");
    QTest::newRow("neutral") << StatusTone::neutral << 0xFF878D88u << 0xFF6B716Du << 0xFFF2F0EAu;
    QTest::newRow("brand") << StatusTone::brand << 0xFF0E7A4Du << 0xFF08452Bu << 0xFFDCEFE4u;
    QTest::newRow("success") << StatusTone::success << 0xFF12804Fu << 0xFF0A4A2Eu << 0xFFE3F3EAu;
    QTest::newRow("warning") << StatusTone::warning << 0xFFB8690Au << 0xFF6E3D05u << 0xFFFCF0DCu;
    QTest::newRow("danger") << StatusTone::danger << 0xFFC8412Fu << 0xFF7A2216u << 0xFFFBEAE6u;
    QTest::newRow("info") << StatusTone::info << 0xFF2F6FEBu << 0xFF1C3E8Cu << 0xFFE8F0FDu;
}

void TestKit::tones()
{
    QFETCH(StatusTone, tone);
    QTEST(quint32(toneSolid(tone).rgba()), "solid");
    QTEST(quint32(toneColors(tone).text.rgba()), "text");
    QTEST(quint32(toneColors(tone).fill.rgba()), "fill");
}

void TestKit::statusPill()
{
    StatusPill both(u"已部署"_s, StatusTone::success, Icon::check, true);
    QVERIFY(!both.showsDot());  // the icon wins
    StatusPill dot(u"已部署"_s, StatusTone::success, std::nullopt, true);
    QVERIFY(dot.showsDot());
    StatusPill plain(u"已部署"_s, StatusTone::success);
    QVERIFY(dot.sizeHint().width() > plain.sizeHint().width());
    QCOMPARE(dot.sizeHint().height(), plain.sizeHint().height());
    StatusPill tip(u"x"_s, StatusTone::info, std::nullopt, false, u"說明"_s);
    QCOMPARE(tip.toolTip(), u"說明"_s);
    const int before = plain.sizeHint().width();
    plain.setLabel(u"已部署到 Cloudflare"_s);
    QVERIFY(plain.sizeHint().width() > before);
}

void TestKit::roleLabels_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("label");
    QTest::addColumn<StatusTone>("tone");
    QTest::newRow("owner") << u"owner"_s << u"店主"_s << StatusTone::brand;
    QTest::newRow("manager") << u"manager"_s << u"店長"_s << StatusTone::info;
    QTest::newRow("frontdesk") << u"frontdesk"_s << u"櫃台"_s << StatusTone::success;
    QTest::newRow("staff") << u"staff"_s << u"服務人員"_s << StatusTone::neutral;
    QTest::newRow("unknown") << u"guest"_s << u"店主"_s << StatusTone::neutral;
}

void TestKit::roleLabels()
{
    QFETCH(QString, role);
    RolePill pill(role);
    QTEST(pill.label(), "label");
    QTEST(pill.tone(), "tone");
    QVERIFY(!pill.icon());
    QVERIFY(!pill.dot());
}

void TestKit::workspaceTileText_data()
{
    QTest::addColumn<QString>("shop");
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("owner");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("relation");
    QTest::newRow("own shop") << u"晨光咖啡"_s << u"owner"_s << u"林美玲"_s << u"晨光咖啡"_s << u"你的店家"_s;
    QTest::newRow("unnamed") << QString() << u"owner"_s << QString() << u"（未命名店家）"_s << u"你的店家"_s;
    QTest::newRow("invited by") << u"小森髮廊"_s << u"manager"_s << u"王大明"_s << u"小森髮廊"_s << u"王大明 邀請你加入"_s;
    QTest::newRow("invited, owner unnamed") << u"小森髮廊"_s << u"staff"_s << QString() << u"小森髮廊"_s << u"受邀加入"_s;
}

void TestKit::workspaceTileText()
{
    QFETCH(QString, shop);
    QFETCH(QString, role);
    QFETCH(QString, owner);
    const WorkspaceTileText text = kit::workspaceTileText(ws(u"1"_s, shop, role, owner));
    QTEST(text.title, "title");
    QTEST(text.relation, "relation");
}

void TestKit::workspaceListModel()
{
    WorkspaceListModel model;
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.setWorkspaces({ws(u"1"_s, u"晨光咖啡"_s, u"owner"_s), ws(u"2"_s, QString(), u"staff"_s)});
    QCOMPARE(resets.size(), 1);
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.index(1).data().toString(), u"（未命名店家）"_s);
    QCOMPARE(model.index(1).data(WorkspaceListModel::IdRole).toString(), u"2"_s);
    QVERIFY(!model.index(0).data(WorkspaceListModel::SelectedRole).toBool());
    model.setSelectedId(u"1"_s);
    QVERIFY(model.index(0).data(WorkspaceListModel::SelectedRole).toBool());
    // Rows have one fixed height, whatever they hold.
    WorkspaceTileDelegate delegate;
    QCOMPARE(delegate.sizeHint({}, model.index(0)), delegate.sizeHint({}, model.index(1)));
}

void TestKit::brandMarkShadow()
{
    QCOMPARE(BrandMark::shadowMargins(39), QMargins());
    QVERIFY(BrandMark::shadowMargins(40).bottom() > BrandMark::shadowMargins(40).top());
    QWidget parent;
    parent.resize(300, 200);
    auto *small = new BrandMark(39, &parent);
    auto *large = new BrandMark(40, &parent);
    small->move(20, 20);
    large->move(120, 60);
    parent.show();
    settle();
    QVERIFY(!small->castsShadow());
    QVERIFY(large->castsShadow());
    // The shadow is drawn by a companion that reaches beyond the mark.
    QList<QWidget *> faces;
    for (QWidget *w : parent.findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        if (!qobject_cast<BrandMark *>(w))
            faces.append(w);
    QCOMPARE(faces.size(), 1);
    QCOMPARE(faces.first()->geometry(), large->geometry().marginsAdded(BrandMark::shadowMargins(40)));
    large->move(140, 70);
    QCOMPARE(faces.first()->geometry(), large->geometry().marginsAdded(BrandMark::shadowMargins(40)));
    // The square's corner beside the bubbles shows the green gradient.
    const QImage image = parent.grab().toImage();
    const QColor corner = image.pixelColor(small->geometry().topLeft() + QPoint(35, 4));
    QVERIFY(corner.green() > 2 * corner.red());
    delete large;
    QVERIFY(parent.findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size() == 1);
}

void TestKit::iconChipTint()
{
    const theme::AppTokens &t = theme::AppTheme::tokens();
    IconChip outside(Icon::store, 32);
    QCOMPARE(outside.tint().color, t.groupColor(u"overview"_s).color);
    QWidget scope;
    scope.setProperty(kShellScopeProperty, u"bookings.calendar"_s);
    auto *inside = new IconChip(Icon::store, 32, {}, std::nullopt, false, &scope);
    QCOMPARE(inside->tint().color, t.groupColor(u"bookings"_s).color);
    auto *grouped = new IconChip(Icon::store, 32, u"ai"_s, std::nullopt, false, &scope);
    QCOMPARE(grouped->tint().color, t.groupColor(u"ai"_s).color);
    IconChip coloured(Icon::store, 32, {}, QColor(Qt::red));
    QCOMPARE(coloured.tint().soft, theme::withAlpha(Qt::red, 0.10));
    theme::AppTheme::instance()->setDark(true, false);
    QCOMPARE(coloured.tint().soft, theme::withAlpha(Qt::red, 0.18));
}

void TestKit::buttonBusyAndKeyboard()
{
    QWidget window;
    auto *button = new Button(u"登入"_s, Button::Variant::filled, std::nullopt, &window);
    QSignalSpy clicks(button, &QAbstractButton::clicked);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Return);
    QTRY_COMPARE(clicks.size(), 1);
    button->setBusy(true);
    QVERIFY(!button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClick(button, Qt::Key_Space);
    QCOMPARE(clicks.size(), 1);
    button->setBusy(false);
    QVERIFY(button->isEnabled());
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(clicks.size(), 2);
    // A label with icons is wider than without; the height is fixed.
    Button plain(u"重新檢查"_s, Button::Variant::outlined);
    Button withIcon(u"重新檢查"_s, Button::Variant::outlined, Icon::refresh);
    QCOMPARE(withIcon.sizeHint().width(), plain.sizeHint().width() + Button::kIconSize + Button::kIconGap);
    QCOMPARE(withIcon.sizeHint().height(), Button::kHeight);
    QCOMPARE(Button(u"x"_s, Button::Variant::text).sizeHint().width(), 48);
}

void TestKit::textFieldFocusAndError()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *field = new TextField;
    layout->addWidget(field);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // A click anywhere on the box edits the text.
    QTest::mouseClick(field, Qt::LeftButton, {}, QPoint(4, field->height() / 2));
    QVERIFY(field->editor()->hasFocus());
    QTest::keyClicks(field->editor(), u"shop"_s);
    QCOMPARE(field->text(), u"shop"_s);
    field->setError(true);
    QVERIFY(field->hasError());
    QCOMPARE(field->sizeHint().height(), TextField::kHeight);
}

void TestKit::centeredPanelCentresAndScrolls()
{
    auto *column = new QWidget;
    column->setMinimumHeight(600);
    CenteredPanel panel(460);
    panel.column()->addWidget(column);
    panel.resize(1280, 820);
    panel.show();
    settle();
    QWidget *card = panel.card();
    QCOMPARE(card->width(), 460);
    const QRect inView(card->mapTo(&panel, QPoint()), card->size());
    QVERIFY(qAbs(inView.center().x() - 640) <= 1);
    QVERIFY(qAbs(inView.center().y() - 410) <= 1);
    QCOMPARE(panel.scrollArea()->verticalScrollBar()->maximum(), 0);
    // Narrow and low: the card shrinks to the window and the panel scrolls.
    panel.resize(420, 500);
    settle();
    QCOMPARE(card->width(), panel.scrollArea()->viewport()->width() - 2 * CenteredPanel::kOuterInset);
    QVERIFY(panel.scrollArea()->verticalScrollBar()->maximum() > 0);
}

void TestKit::openUrl_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("pluginFails");
    QTest::addColumn<bool>("reachesPlugin");
    QTest::addColumn<bool>("notice");
    QTest::newRow("opened") << u"https://example.com/register.php"_s << false << true << false;
    QTest::newRow("browser fails") << u"https://example.com/register.php"_s << true << true << true;
    QTest::newRow("not a web address") << u"file:///etc/passwd"_s << false << false << true;
}

void TestKit::openUrl()
{
    QFETCH(QString, address);
    QFETCH(bool, pluginFails);
    ravosk::Messenger messenger;
    QStringList launched;
    messenger.setMethodHandler(QStringLiteral(RAVOSK_CHANNEL_URL_LAUNCHER),
                               [&](const QString &, const QJsonValue &args, const ravosk::Messenger::Reply &reply) {
                                   launched.append(args.toObject().value(u"url"_s).toString());
                                   reply(pluginFails ? ravosk::MethodResult::error(u"failed"_s, u"no browser"_s)
                                                     : ravosk::MethodResult::success(true));
                               });
    setUrlMessenger(&messenger);
    QWidget window;
    window.resize(800, 600);
    auto *button = new QWidget(&window);
    window.show();
    kit::openUrl(button, QUrl(address));
    QFETCH(bool, reachesPlugin);
    QFETCH(bool, notice);
    const QString expected = notice ? u"無法開啟瀏覽器："_s + address : QString();
    QTRY_COMPARE(floatingNoticeText(&window), expected);
    QTest::qWait(20);
    QCOMPARE(launched.size(), reachesPlugin ? 1 : 0);
    QCOMPARE(floatingNoticeText(&window), expected);
}

void TestKit::openUrlAfterContextClosed()
{
    ravosk::Messenger messenger;
    ravosk::Messenger::Reply pending;
    messenger.setMethodHandler(QStringLiteral(RAVOSK_CHANNEL_URL_LAUNCHER),
                               [&](const QString &, const QJsonValue &, const ravosk::Messenger::Reply &reply) {
                                   pending = reply;
                               });
    setUrlMessenger(&messenger);
    QWidget window;
    window.show();
    auto *page = new QWidget(&window);
    kit::openUrl(page, QUrl(u"https://example.com/"_s));
    QTRY_VERIFY(pending);
    delete page;
    pending(ravosk::MethodResult::error(u"failed"_s, u"no browser"_s));
    QTest::qWait(20);
    QVERIFY(floatingNoticeText(&window).isEmpty());
}

QTEST_MAIN(TestKit)
#include "tst_kit.moc"
