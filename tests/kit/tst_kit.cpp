// The shared kit: every element rendered in both themes, and the behaviour
// that screens rely on.
#include "theme/app_theme.h"
#include "theme/fixed_colors.h"
#include "widgets/common/app_card.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/brand_mark.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/centered_panel.h"
#include "widgets/common/copy_field.h"
#include "widgets/common/empty_state.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/format.h"
#include "widgets/common/marks.h"
#include "widgets/common/icon_chip.h"
#include "widgets/common/link_text.h"
#include "widgets/common/list_row.h"
#include "widgets/common/meters.h"
#include "widgets/common/open_url.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/section_card.h"
#include "widgets/common/settings_layout.h"
#include "widgets/common/shadow.h"
#include "widgets/common/spinner.h"
#include "widgets/common/stat_tile.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "widgets/common/toolbar.h"
#include "features/shared/workspace_tile.h"

#include <ravosk/messenger.h>
#include <ravosk/plugins.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QGridLayout>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace kit;

namespace {

// Messages gathered by collectWarnings while a gallery is built, shown and grabbed. Each gallery
// test clears it before installing the handler and reads it only after the previous handler is
// back in place.
QStringList g_warnings;

// Installed with qInstallMessageHandler around gallery construction, so every non-debug, non-info
// message raised while the kit builds or paints is recorded rather than printed. Any recorded
// message fails the gallery.
void collectWarnings(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    // The offscreen platform says it cannot pass size hints to a window
    // manager; that is the platform's, not the kit's.
    if (message.contains(u"propagateSizeHints"_s))
        return;
    // Only debug and info messages are dropped. Warnings, criticals and fatals all land in
    // g_warnings, so a single layout or painter complaint makes the gallery fail.
    if (type != QtDebugMsg && type != QtInfoMsg)
        g_warnings.append(message);
}

// Pumps the event loop a fixed five times without waiting on timers. One pass can post further
// layout, polish or paint events that only a later pass handles, so a single call can leave a
// window half laid out when it is grabbed.
void settle()
{
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
}

// Builds a WorkspaceRef with only id, shop name, role and owner set. The owner defaults to an
// empty QString, which the tile-text rows use for the case where the inviting owner has no name.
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
    // The caller owns the returned window; the gallery test wraps it in a unique_ptr. Auto-fill
    // makes the palette's window colour paint the background, so the test can compare the pixel at
    // (2, 2) against the theme's canvas token.
    auto *window = new QWidget;
    window->setObjectName(u"gallery"_s);
    window->setAutoFillBackground(true);
    // Two columns: small controls stacked on the left at (0, 0), and marks, cards and tiles on the
    // right at (0, 1).
    auto *grid = new QGridLayout(window);
    grid->setContentsMargins(24, 24, 24, 24);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(16);

    auto *left = new QVBoxLayout;
    left->setSpacing(12);
    auto *pills = new QHBoxLayout;
    // StatusPill takes text, tone, an optional icon, a dot flag and an optional tooltip. The six
    // pills cover all six tones and each combination: plain, icon only, dot only, and tooltip.
    pills->addWidget(new StatusPill(u"中性"_s, StatusTone::neutral));
    pills->addWidget(new StatusPill(u"品牌"_s, StatusTone::brand, Icon::sparkle));
    // Dot without an icon. The statusPill test shows the dot is only drawn when no icon is given.
    pills->addWidget(new StatusPill(u"已部署"_s, StatusTone::success, std::nullopt, true));
    pills->addWidget(new StatusPill(u"即將到期"_s, StatusTone::warning, std::nullopt, true));
    pills->addWidget(new StatusPill(u"失敗"_s, StatusTone::danger, Icon::error));
    pills->addWidget(new StatusPill(u"資訊"_s, StatusTone::info, std::nullopt, false, u"說明"_s));
    pills->addStretch(1);
    left->addLayout(pills);
    auto *roles = new QHBoxLayout;
    // Four recognised roles plus "guest". roleLabels shows that an unrecognised role still
    // renders, in the neutral tone.
    for (const QString &role : {u"owner"_s, u"manager"_s, u"frontdesk"_s, u"staff"_s, u"guest"_s})
        roles->addWidget(new RolePill(role));
    roles->addStretch(1);
    left->addLayout(roles);
    // Callouts in three tones. The second also passes a title, and the third passes an empty title
    // together with a trailing action button, so the button is the fifth argument.
    left->addWidget(new Callout(u"帳號或密碼錯誤，請再試一次"_s, StatusTone::danger, Icon::error));
    left->addWidget(new Callout(u"已重新寄出驗證碼，請到信箱查看。"_s, StatusTone::success, Icon::mailRead, u"已寄出"_s));
    left->addWidget(new Callout(u"部署需要幾分鐘，完成前請勿關閉視窗。"_s, StatusTone::warning, Icon::warning, {},
                                new Button(u"了解"_s, Button::Variant::text)));
    // Three TextField states side by side: a plain field with a leading icon and placeholder, an
    // error field holding a password with a trailing toggle, and a disabled field.
    auto *field = new TextField;
    field->setLeadingIcon(Icon::mail);
    field->setPlaceholder(u"name@example.com"_s);
    left->addWidget(field);
    auto *errorField = new TextField;
    errorField->setLeadingIcon(Icon::lock);
    errorField->setText(u"secret"_s);
    // editor() exposes the inner QLineEdit, so echo mode is set on it directly rather than through
    // TextField.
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
    // A busy button. buttonBusyAndKeyboard shows that busy also disables it, so this shows the
    // busy look on a button that cannot be pressed.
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
    // Filled icon buttons, enabled and disabled. filledIconButton checks the disc colours these
    // two should show.
    auto *filledIcon = new IconButton(Icon::person, u"接手"_s);
    filledIcon->setFilled(true);
    buttons->addWidget(filledIcon);
    auto *filledIconOff = new IconButton(Icon::person, u"接手"_s);
    filledIconOff->setFilled(true);
    filledIconOff->setEnabled(false);
    buttons->addWidget(filledIconOff);
    buttons->addWidget(new LinkText(u"忘記密碼？"_s));
    buttons->addStretch(1);
    left->addLayout(buttons);
    auto *chips = new QHBoxLayout;
    // One chip per group key, so each group's tint from the tokens appears once. The number is the
    // chip size in pixels.
    for (const QString &group : {u"overview"_s, u"service"_s, u"customers"_s, u"bookings"_s, u"staff"_s, u"ai"_s,
                                 u"line"_s, u"settings"_s, u"reports"_s})
        chips->addWidget(new IconChip(Icon::store, 36, group));
    chips->addWidget(new IconChip(Icon::sparkle, 36, u"ai"_s, std::nullopt, true));
    // The spinner takes its size and a colour that is resolved once, at build time, from the
    // current theme.
    chips->addWidget(new Spinner(20, theme::colorOf(theme::Role::primary)));
    chips->addStretch(1);
    left->addLayout(chips);
    // The track colour is passed as a callable that reads the current tokens each time it runs,
    // while the bar colour is a fixed value taken now.
    auto *bar = new LinearProgress(theme::colorOf(theme::Role::primary), [] { return theme::AppTheme::tokens().fillMuted; });
    bar->setFixedWidth(160);
    left->addWidget(bar);
    left->addStretch(1);
    grid->addLayout(left, 0, 0);

    auto *right = new QVBoxLayout;
    right->setSpacing(12);
    auto *marks = new QHBoxLayout;
    marks->setSpacing(24);
    // These sizes straddle the shadow threshold that brandMarkShadow pins at 40: 24 and 36 cast no
    // shadow, 44 and 64 do. Bottom alignment lines the marks up on one baseline.
    for (int size : {24, 36, 44, 64})
        marks->addWidget(new BrandMark(size), 0, Qt::AlignBottom);
    marks->addStretch(1);
    right->addLayout(marks);
    auto *cardBody = new Text(u"卡片內容：店家資料與設定"_s, theme::TextStyle::bodyMedium, theme::Role::onSurface);
    // The same padding is used for both cards. The second also passes a callable, which is what
    // distinguishes it from the first.
    right->addWidget(new AppCard(cardBody, QMargins(20, 16, 20, 16)));
    right->addWidget(new AppCard(new Text(u"可點擊的卡片"_s, theme::TextStyle::bodyMedium, theme::Role::onSurface),
                                 QMargins(20, 16, 20, 16), [] {}));
    // An owned shop shown with the trailing true, and a shop the user was invited to, where the
    // owner's name feeds the relation line that workspaceTileText builds.
    right->addWidget(new WorkspaceTile(ws(u"1"_s, u"晨光咖啡"_s, u"owner"_s), [] {}, true));
    right->addWidget(new WorkspaceTile(ws(u"2"_s, u"小森髮廊"_s, u"manager"_s, u"王大明"_s), [] {}));
    // A centred panel 260 wide. The fixed height keeps it from taking up the stretch below it.
    auto *panel = new CenteredPanel(new Text(u"置中面板"_s, theme::TextStyle::titleMedium, theme::Role::onSurface), 260);
    panel->setFixedHeight(200);
    right->addWidget(panel);
    right->addStretch(1);
    grid->addLayout(right, 0, 1);
    return window;
}

// Wrapped bodyMedium text used as dialog and block bodies. Word wrap lets its height depend on its
// width, which appDialogGrowsWithItsBody relies on when the text later grows.
Text *body(const QString &text)
{
    auto *t = new Text(text, theme::TextStyle::bodyMedium, theme::Role::onSurface);
    t->setWordWrap(true);
    return t;
}

// The cards, rows, states and meters, in a second window.
QWidget *buildGallery2()
{
    // Same window setup as the first gallery: the object name, auto-filled canvas and 24-pixel
    // insets match, and the canvas pixel is checked the same way.
    auto *window = new QWidget;
    window->setObjectName(u"gallery2"_s);
    window->setAutoFillBackground(true);
    auto *grid = new QGridLayout(window);
    grid->setContentsMargins(24, 24, 24, 24);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(16);

    auto *a = new QVBoxLayout;
    a->setSpacing(14);
    // Toolbar takes a search box, the widgets beside it, and the action buttons.
    a->addWidget(new Toolbar(new ToolbarSearch(u"搜尋顧客"_s),
                             {new StatusPill(u"本週"_s, StatusTone::brand, std::nullopt, true)},
                             {new Button(u"匯出"_s, Button::Variant::outlined), new Button(u"新增顧客"_s, Button::Variant::filled)}));
    auto *tiles = new QHBoxLayout;
    tiles->setSpacing(12);
    // The fourth argument is a brace-initialised options struct filled positionally, so the order
    // of its fields must match its declaration. The rows differ in which slots are set: a callable
    // in the first, a unit string in the second, and no note in the third.
    tiles->addWidget(new StatTile(u"今日對話"_s, u"128"_s, Icon::forum, {u"比昨天多 12"_s, [] {}, false, u"service"_s, {}, {}}));
    tiles->addWidget(new StatTile(u"待確認預約"_s, u"6"_s, Icon::event, {u"2 筆今天到期"_s, {}, true, u"bookings"_s, {}, u"筆"_s}));
    // The value comes from fmtMoney, so the tile shows the kit's money formatting of a seven-digit
    // amount.
    tiles->addWidget(new StatTile(u"本月營收"_s, fmtMoney(1234567), Icon::barChart, {{}, {}, false, u"reports"_s, {}, {}}));
    a->addLayout(tiles);
    // A fact may carry a widget instead of text. Here it is a MeterBar at 62 percent with
    // thickness 6 and a warning point of 80, so per meterBar it draws in the primary colour.
    auto *facts = new HeroFacts({new HeroFact(u"方案"_s, u"專業版"_s), new HeroFact(u"到期日"_s, u"2027/01/31"_s),
                                 new HeroFact(u"AI 額度"_s, {}, new MeterBar(62, 6, 80)),
                                 new HeroFact(u"成員"_s, u"4 / 10"_s)});
    // StatusHero takes a leading chip, title, subtitle, pills, actions, an optional accent colour
    // (none here) and the facts widget.
    a->addWidget(new StatusHero(new IconChip(Icon::store, 48, u"line"_s, std::nullopt, true), u"晨光咖啡 LINE 官方帳號"_s,
                                u"已連線，Webhook 正常運作中。最後同步：2026/12/14 14:58"_s,
                                {new StatusPill(u"已部署"_s, StatusTone::success, std::nullopt, true),
                                 new StatusPill(u"AI 助理開啟"_s, StatusTone::brand, Icon::sparkle)},
                                {new Button(u"重新部署"_s, Button::Variant::outlined, Icon::refresh)}, std::nullopt, facts));
    auto *keyValues = new QWidget;
    auto *kv = new QVBoxLayout(keyValues);
    kv->setContentsMargins(0, 0, 0, 0);
    kv->setSpacing(0);
    // Every row gives the same label width of 110, so the values line up in one column.
    kv->addWidget(new KeyValueRow(u"店家代號"_s, u"shop-2041"_s, Icon::store, 110));
    kv->addWidget(new KeyValueRow(u"Webhook"_s, {}, Icon::cloud, 110, new CopyField(u"https://example.com/v1/line/webhook"_s, u"Webhook 網址"_s)));
    // An empty value. The copyField test shows this renders a dash and a disabled copy button.
    kv->addWidget(new KeyValueRow(u"金鑰"_s, {}, Icon::lock, 110, new CopyField({}, u"金鑰"_s)));
    kv->addWidget(new AsideTip(Icon::info, u"把這個網址貼到 LINE Developers 的 Webhook 設定，並開啟「使用 Webhook」。"_s));
    // The trailing widget sits beside the title. The group key "line" and the final true are
    // passed the same way as on the other section cards.
    auto *card = new SectionCard(u"連線資訊"_s, u"LINE 官方帳號與伺服器的連線"_s, Icon::cloud, keyValues, QMargins(20, 8, 20, 12),
                                 new InlineHelp(u"這些值由系統產生"_s), u"line"_s, true);
    a->addWidget(card);
    auto *footerCard = new QWidget;
    auto *fc = new QVBoxLayout(footerCard);
    fc->setContentsMargins(0, 0, 0, 0);
    fc->setSpacing(0);
    auto *meters = new QWidget;
    auto *ml = new QGridLayout(meters);
    ml->setContentsMargins(0, 0, 0, 0);
    ml->setHorizontalSpacing(12);
    int r = 0;
    // With a warning point of 80, 35 draws in primary, 85 in warning, and 120 in error with its
    // fill clamped to the whole bar, matching the calm, warning and over rows of meterBar.
    for (double pct : {35.0, 85.0, 120.0}) {
        ml->addWidget(new Text(fmtInt(pct) + u"%"_s, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant), r, 0);
        // The post-increment puts each bar on its own grid row, so after the loop r is 3 and the
        // rings take the next free row.
        ml->addWidget(new MeterBar(pct, 8, 80), r++, 1);
    }
    auto *rings = new QHBoxLayout;
    rings->setSpacing(16);
    // RingMeter takes percent, diameter, stroke, optional arc colour, optional track colour and an
    // optional centre widget. The full ring gets the warning token as its arc colour.
    rings->addWidget(new RingMeter(0, 56, 6, std::nullopt, std::nullopt,
                                   new Text(u"0%"_s, theme::TextStyle::labelMedium, theme::Role::onSurface)));
    rings->addWidget(new RingMeter(72, 56, 6, std::nullopt, std::nullopt,
                                   new Text(u"72%"_s, theme::TextStyle::labelMedium, theme::Role::onSurface)));
    rings->addWidget(new RingMeter(100, 56, 6, theme::AppTheme::tokens().warning, std::nullopt,
                                   new Text(u"滿"_s, theme::TextStyle::labelMedium, theme::Role::onSurface)));
    rings->addWidget(new IconTile(Icon::sparkle));
    rings->addWidget(new IconTile(Icon::warning, theme::AppTheme::tokens().warning));
    rings->addStretch(1);
    // The rings span both columns of the row after the last bar.
    ml->addLayout(rings, r, 0, 1, 2);
    // Only the bar column stretches, so the percentage labels stay as narrow as their text.
    ml->setColumnStretch(1, 1);
    // The card itself gets empty margins below, so the meters carry their own padding while the
    // footer can run edge to edge.
    auto *meterPad = new QVBoxLayout;
    meterPad->setContentsMargins(20, 12, 20, 16);
    meterPad->addWidget(meters);
    fc->addLayout(meterPad);
    fc->addWidget(new CardFooter(u"額度每月 1 日重置"_s, {new Button(u"升級方案"_s, Button::Variant::text)}));
    a->addWidget(new SectionCard(u"用量"_s, {}, Icon::barChart, footerCard, QMargins(), nullptr, u"reports"_s, true));
    a->addStretch(1);
    grid->addLayout(a, 0, 0);

    auto *b = new QVBoxLayout;
    b->setSpacing(14);
    auto *rowsBox = new QWidget;
    auto *rb = new QVBoxLayout(rowsBox);
    rb->setContentsMargins(0, 0, 0, 8);
    rb->setSpacing(0);
    // ListRow takes a title, a leading widget, a subtitle, a trailing widget, a selected flag and
    // a tap callback. The three rows cover selected with a badge, unselected with a pill, and
    // title only.
    rb->addWidget(new ListRow(u"林美玲"_s, new IconChip(Icon::person, 36, u"customers"_s), u"上次來店：12/10 · 剪髮"_s,
                              new CountBadge(3), true, [] {}));
    rb->addWidget(new ListRow(u"王大明"_s, new IconChip(Icon::person, 36, u"customers"_s), u"預約：12/16 14:00"_s,
                              new StatusPill(u"VIP"_s, StatusTone::warning), false, [] {}));
    rb->addWidget(new ListRow(u"陳小華（沒有副標）"_s, new IconChip(Icon::person, 36, u"customers"_s)));
    b->addWidget(new SectionCard(u"最近顧客"_s, {}, Icon::people, rowsBox, QMargins(), new Button(u"全部"_s, Button::Variant::text),
                                 u"customers"_s, true));
    // A plain button standing in as a trailing control of a settings row.
    auto *switchLike = new Button(u"變更"_s, Button::Variant::outlined);
    // Rows of different kinds in one group. settingsGroupRules shows that the divider inset above
    // a row depends on the row's kind.
    auto *group = new SettingsGroup({new SettingsRow(u"營業時間"_s, Icon::event, u"顧客在 LINE 看到的時間"_s, u"週二至週日 10:00–20:00"_s),
                                     new SettingsRow(u"店家電話"_s, Icon::chat, {}, u"02-2345-6789"_s),
                                     new SettingsRow(u"通知"_s, Icon::mail, u"新預約時寄信給我"_s, {}, switchLike),
                                     new FieldBlock(u"歡迎訊息"_s, new TextField, u"加入好友時送出的第一句話"_s, Icon::chat,
                                                    new StatusPill(u"已啟用"_s, StatusTone::success))});
    auto *groupCard = new AppCard(group, QMargins());
    // SettingsBlock takes a title, a description, the content, an aside tip, a pill and a final
    // flag. layoutsByWidth shows the pill moves beside the title when the block is narrow.
    auto *block = new SettingsBlock(u"店家資料"_s, u"顯示在預約頁與 LINE 回覆中的基本資料。"_s, groupCard,
                                    new AsideTip(Icon::info, u"變更會在幾分鐘內生效。"_s),
                                    new StatusPill(u"必填"_s, StatusTone::warning), true);
    b->addWidget(block);
    // EmptyState's options hold the points list, primary and secondary buttons, a group key, an
    // empty slot and a flag. emptyStateParts shows the points list produces the points card.
    b->addWidget(new EmptyState(Icon::forum, u"還沒有對話"_s, u"顧客傳訊息給你的 LINE 官方帳號後，會出現在這裡。"_s,
                                {{u"確認 Webhook 已開啟"_s, u"在 LINE 加入自己的官方帳號傳一句話試試"_s},
                                 new Button(u"查看設定"_s, Button::Variant::filled),
                                 new Button(u"稍後再說"_s, Button::Variant::outlined), u"service"_s, {}, true}));
    // The minimum height keeps the forbidden state from being squeezed by the stretch in this
    // column.
    auto *forbidden = new ForbiddenState(u"請向店主申請「報表」權限。"_s);
    forbidden->setMinimumHeight(330);
    b->addWidget(forbidden);
    b->addStretch(1);
    grid->addLayout(b, 0, 1);
    // Equal stretch gives both columns the same share of the 1280-pixel width.
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    return window;
}

// The wide arrangements: toolbar with actions beside, a two-column settings
// block, a hero with five facts in one row.
QWidget *buildWideGallery()
{
    // The window is 1100 wide when shown, which is past the toolbar's 640 and the hero's 600
    // breakpoints from layoutsByWidth, so actions sit beside and the facts share one row.
    auto *window = new QWidget;
    window->setAutoFillBackground(true);
    auto *col = new QVBoxLayout(window);
    col->setContentsMargins(24, 24, 24, 24);
    col->setSpacing(16);
    col->addWidget(new Toolbar(new ToolbarSearch(u"搜尋預約"_s),
                               {new StatusPill(u"今天"_s, StatusTone::info, Icon::event), new StatusPill(u"待確認"_s, StatusTone::warning, std::nullopt, true)},
                               {new Button(u"匯出"_s, Button::Variant::outlined), new Button(u"新增預約"_s, Button::Variant::filled, Icon::personAdd)}));
    // Five facts. The last has an empty value and a pill instead. At this width
    // HeroFacts::columnsFor gives five columns, so all five share one row.
    QList<QWidget *> facts;
    const QStringList labels{u"方案"_s, u"到期日"_s, u"成員"_s, u"本月訊息"_s, u"狀態"_s};
    const QStringList values{u"專業版"_s, u"2027/01/31"_s, u"4 / 10"_s, fmtInt(18234), {}};
    for (int i = 0; i < 5; ++i)
        facts.append(new HeroFact(labels[i], values[i], i == 4 ? new StatusPill(u"正常"_s, StatusTone::success, std::nullopt, true) : nullptr));
    col->addWidget(new StatusHero(new IconChip(Icon::rocket, 48, u"ai"_s, std::nullopt, true), u"AI 助理"_s,
                                  u"回覆顧客問題、協助預約。"_s, {new StatusPill(u"運作中"_s, StatusTone::success, std::nullopt, true)},
                                  {new Button(u"測試對話"_s, Button::Variant::outlined), new Button(u"調整設定"_s, Button::Variant::filled)},
                                  theme::AppTheme::tokens().groupColor(u"ai"_s).color, new HeroFacts(facts)));
    auto *group = new SettingsGroup({new SettingsRow(u"語氣"_s, Icon::chat, u"AI 回覆顧客時的口吻"_s, u"親切、簡短"_s),
                                     new SettingsRow(u"轉真人"_s, Icon::person, u"顧客要求時交給店員"_s, u"開啟"_s)});
    col->addWidget(new SettingsBlock(u"回覆方式"_s, u"AI 助理如何跟顧客說話。變更後下一則訊息起生效。"_s, new AppCard(group, QMargins()),
                                     new AsideTip(Icon::info, u"可隨時改回預設值。"_s), new StatusPill(u"建議檢查"_s, StatusTone::info), false));
    col->addStretch(1);
    return window;
}

// Builds the delete-confirmation dialog used by gallery2 and appDialogKeys. Only a filled button
// counts as the primary action (appDialogFrame), so the filled "delete" button becomes it even
// though it is listed after cancel.
AppDialog *buildDialog(QAbstractButton **primary = nullptr)
{
    auto *ok = new Button(u"刪除"_s, Button::Variant::filled);
    auto *cancel = new Button(u"取消"_s, Button::Variant::outlined);
    auto *text = body(u"刪除後，這位顧客的對話與預約紀錄會一併移除，且無法復原。"_s);
    // The options struct gives a subtitle line, the buttons in display order, a width of 480 and
    // two trailing true flags. appDialogFrame shows the last flag controls the close button.
    auto *dialog = new AppDialog(u"刪除顧客？"_s, Icon::warning, text,
                                 {u"林美玲 · 加入於 2025/03/02"_s, {}, true, {cancel, ok}, 480, true, true});
    // The out-pointer is optional, so gallery2 can build the dialog without asking for its button.
    if (primary)
        *primary = ok;
    return dialog;
}

// Writes a screenshot only when RAVOSK_SHOTS_DIR is set, as name-light.png or name-dark.png, for
// example kit-dialog-dark.png. A failing QVERIFY here returns from this helper only; the calling
// test records the failure but carries on with its next save.
void saveShot(const QPixmap &shot, const QString &name, bool dark)
{
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (dir.isEmpty())
        return;
    // mkpath creates any missing parent directories and succeeds when the directory already
    // exists.
    QDir().mkpath(dir);
    QVERIFY(shot.save(dir + u"/"_s + name + u"-"_s + (dark ? u"dark"_s : u"light"_s) + u".png"_s));
}

// Counts one kind of event a widget receives.
class EventCounter : public QObject
{
public:
    // Installs itself as an event filter on the target and bumps the caller's counter for each
    // event of the chosen type. The counter must stay alive as long as this object does.
    EventCounter(QObject *target, QEvent::Type type, int *count) : m_type(type), m_count(count)
    {
        target->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == m_type)
            ++*m_count;
        // Returning false lets every event through untouched, so counting never changes how the
        // widget behaves.
        return false;
    }

private:
    QEvent::Type m_type;
    int *m_count;
};

} // namespace

// QTest runs the private slots in declaration order. Each name_data slot supplies rows to the slot
// of the same name, initTestCase runs once first, and cleanup runs after each test function.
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
    void coveredShadow_data();
    void coveredShadow();
    void iconChipTint();
    void buttonBusyAndKeyboard();
    void filledIconButton_data();
    void filledIconButton();
    void textFieldFocusAndError();
    void textFieldReadOnlyLook_data();
    void textFieldReadOnlyLook();
    void centeredPanelCentresAndScrolls();
    void openUrl_data();
    void openUrl();
    void openUrlAfterContextClosed();
    void gallery2_data();
    void gallery2();
    void meterBar_data();
    void meterBar();
    void ringMeter_data();
    void ringMeter();
    void copyField();
    void toolbarSearch();
    void appDialogKeys();
    void appDialogFrame();
    void appDialogDimsItsWindow();
    void appDialogGrowsWithItsBody();
    void layoutsByWidth();
    void settingsGroupRules();
    void emptyStateParts();
    void listRow();
    void textMeasuresAsLabel_data();
    void textMeasuresAsLabel();
};

void TestKit::initTestCase()
{
    // The environment variable and the explicit light switch both run before any test, so every
    // test starts from the light theme. Rows that want dark switch on their own.
    qputenv("RAVOSK_THEME", "light");
    theme::AppTheme::instance()->setDark(false, false);
}

void TestKit::cleanup()
{
    // Restores light after tests that switched themes. It also clears the URL messenger, because
    // openUrl tests register a stack-local Messenger that is destroyed when the test returns.
    theme::AppTheme::instance()->setDark(false, false);
    setUrlMessenger(nullptr);
}

void TestKit::gallery_data()
{
    // A single boolean column, one row per theme. gallery2_data reuses it.
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

void TestKit::gallery()
{
    QFETCH(bool, dark);
    // The theme is switched before the gallery is built, because several widgets read colours from
    // the tokens at construction time.
    theme::AppTheme::instance()->setDark(dark, false);
    g_warnings.clear();
    // The handler covers building, showing, settling and grabbing. It is restored before QVERIFY2,
    // because a failed check returns immediately and would otherwise leave the collector installed
    // for later tests.
    const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    std::unique_ptr<QWidget> window(buildGallery());
    window->resize(1280, 760);
    window->show();
    settle();
    const QPixmap shot = window->grab();
    qInstallMessageHandler(previous);
    QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(u'\n')));
    // The grab matches the window's 1280 by 760 size, so the corner pixel read next lies inside
    // the window.
    QCOMPARE(shot.size(), QSize(1280, 760));
    // The window is painted in the variant's canvas colour.
    QCOMPARE(shot.toImage().pixelColor(2, 2), theme::AppTheme::tokens().canvas);
    // The same naming as saveShot, written inline: kit-gallery-light.png or kit-gallery-dark.png,
    // only when the directory variable is set.
    const QString dir = qEnvironmentVariable("RAVOSK_SHOTS_DIR");
    if (!dir.isEmpty()) {
        QDir().mkpath(dir);
        QVERIFY(shot.save(dir + u"/kit-gallery-"_s + (dark ? u"dark"_s : u"light"_s) + u".png"_s));
    }
}

// Expected ARGB values for each tone's solid colour, text colour and fill in the light theme,
// which initTestCase and cleanup guarantee.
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
    // The colours are compared as whole ARGB words, so alpha must match as well as the channels.
    QTEST(quint32(toneSolid(tone).rgba()), "solid");
    QTEST(quint32(toneColors(tone).text.rgba()), "text");
    QTEST(quint32(toneColors(tone).fill.rgba()), "fill");
}

// Pins the pill rules: an icon suppresses the dot, the dot adds width but no height, the tooltip
// is passed through, and changing the label updates the size hint.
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
    // The size hint follows the new label, which is only possible if setLabel refreshes whatever
    // the hint is measured from.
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
    // An unrecognised role gets the same label text as owner but the neutral tone rather than
    // brand.
    QTest::newRow("unknown") << u"guest"_s << u"店主"_s << StatusTone::neutral;
}

void TestKit::roleLabels()
{
    QFETCH(QString, role);
    RolePill pill(role);
    QTEST(pill.label(), "label");
    QTEST(pill.tone(), "tone");
    // Role pills carry neither an icon nor a dot, whatever the role.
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
    // Four cases: an owned shop ignores the owner name, an empty shop name becomes a placeholder
    // title, an invitation names the owner, and an invitation without an owner name falls back to
    // generic text.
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

// Pins the list model's behaviour. setWorkspaces resets once for the whole list, the display role
// uses the same title rule as the tiles, and selection follows setSelectedId by id.
void TestKit::workspaceListModel()
{
    WorkspaceListModel model;
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    model.setWorkspaces({ws(u"1"_s, u"晨光咖啡"_s, u"owner"_s), ws(u"2"_s, QString(), u"staff"_s)});
    QCOMPARE(resets.size(), 1);
    QCOMPARE(model.rowCount(), 2);
    // The second workspace has no shop name, so its display text is the placeholder title from
    // workspaceTileText.
    QCOMPARE(model.index(1).data().toString(), u"（未命名店家）"_s);
    QCOMPARE(model.index(1).data(WorkspaceListModel::IdRole).toString(), u"2"_s);
    QVERIFY(!model.index(0).data(WorkspaceListModel::SelectedRole).toBool());
    model.setSelectedId(u"1"_s);
    QVERIFY(model.index(0).data(WorkspaceListModel::SelectedRole).toBool());
    // Rows have one fixed height, whatever they hold.
    WorkspaceTileDelegate delegate;
    // The delegate is asked with a default style option. A named row and an unnamed row must still
    // give the same size hint.
    QCOMPARE(delegate.sizeHint({}, model.index(0)), delegate.sizeHint({}, model.index(1)));
}

// A mark smaller than 40 gets no shadow margins; at 40 it does, reaching further down than up.
void TestKit::brandMarkShadow()
{
    QCOMPARE(BrandMark::shadowMargins(39), QMargins());
    QVERIFY(BrandMark::shadowMargins(40).bottom() > BrandMark::shadowMargins(40).top());
    // Two marks on either side of the threshold in one parent, so the parent's direct children
    // show which ones got a shadow companion.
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
    // Only the 40-pixel mark adds a sibling, so exactly one direct child is not a BrandMark.
    QCOMPARE(faces.size(), 1);
    QCOMPARE(faces.first()->geometry(), large->geometry().marginsAdded(BrandMark::shadowMargins(40)));
    // Checked right after move with no events processed, so the companion must follow within the
    // move itself.
    large->move(140, 70);
    QCOMPARE(faces.first()->geometry(), large->geometry().marginsAdded(BrandMark::shadowMargins(40)));
    // The square's corner beside the bubbles shows the green gradient.
    const QImage image = parent.grab().toImage();
    // A point 35 pixels across and 4 down inside the 39-pixel mark, sampled from the whole
    // parent's grab.
    const QColor corner = image.pixelColor(small->geometry().topLeft() + QPoint(35, 4));
    QVERIFY(corner.green() > 2 * corner.red());
    delete large;
    // Deleting the large mark also removes its companion, leaving only the small mark as a direct
    // child.
    QVERIFY(parent.findChildren<QWidget *>(Qt::FindDirectChildrenOnly).size() == 1);
}

// Shadow cases with varied size, alpha, offset and blur. The last box is smaller than two radii in
// both directions (30 by 18 with radius 12), so its rounded corners overlap.
void TestKit::coveredShadow_data()
{
    QTest::addColumn<QRectF>("box");
    QTest::addColumn<double>("radius");
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QPointF>("offset");
    QTest::addColumn<double>("blur");
    QTest::newRow("a wide card, light") << QRectF(20, 20, 600, 60) << 12.0 << QColor(0, 0, 0, 10) << QPointF(0, 1)
                                        << 2.0;
    QTest::newRow("a tall card, dark") << QRectF(20, 20, 200, 700) << 12.0 << QColor(0, 0, 0, 64) << QPointF(0, 1)
                                       << 2.0;
    QTest::newRow("a far-reaching layer") << QRectF(40, 30, 300, 400) << 16.0 << QColor(20, 30, 60, 90)
                                          << QPointF(0, 8) << 18.0;
    QTest::newRow("half-pixel edges") << QRectF(20.5, 20.5, 301, 151) << 10.0 << QColor(0, 0, 0, 40)
                                      << QPointF(0, 1) << 3.0;
    QTest::newRow("smaller than its corners") << QRectF(20, 20, 30, 18) << 12.0 << QColor(0, 0, 0, 60)
                                              << QPointF(0, 1) << 4.0;
}

// A shadow told its box will be filled opaquely skips what the box hides,
// and the finished picture is the same as with the whole shadow drawn.
void TestKit::coveredShadow()
{
    QFETCH(QRectF, box);
    QFETCH(double, radius);
    QFETCH(QColor, color);
    QFETCH(QPointF, offset);
    QFETCH(double, blur);
    // A one-layer shadow recipe: colour, offset and blur radius.
    const theme::ShadowRecipe recipe{{color, offset, blur}};
    const auto draw = [&](bool covered) {
        // The canvas runs 60 pixels past the box's right and bottom edges, so the blur and
        // downward offset fit inside it. The box's own position leaves room above and to the left.
        QImage image(int(box.right()) + 60, int(box.bottom()) + 60, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(0xF3, 0xF4, 0xF6));
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        // The shadow is painted first and the box is filled opaque white over it, as a card would
        // do. The covered flag lets paintShadow skip the area the fill will hide.
        kit::paintShadow(&p, box, radius, recipe, covered);
        QPainterPath shape;
        shape.addRoundedRect(box, radius, radius);
        p.fillPath(shape, Qt::white);
        return image;
    };
    const QImage whole = draw(false);
    const QImage covered = draw(true);
    // The shadow shows at all: the row above the box is darker than the page.
    QVERIFY(qGray(whole.pixel(int(box.center().x()), int(box.top()) - 1 + int(offset.y()))) < 0xF3
            || qGray(whole.pixel(int(box.center().x()), int(box.bottom()) + 1)) < 0xF3);
    // Every pixel must match exactly; the first difference fails with its coordinates.
    for (int y = 0; y < whole.height(); ++y)
        for (int x = 0; x < whole.width(); ++x)
            if (whole.pixel(x, y) != covered.pixel(x, y))
                QFAIL(qPrintable(u"the pictures differ at %1,%2"_s.arg(x).arg(y)));
}

// Tint resolution order: with no group and no scope, a chip takes the overview colour; inside a
// scope it takes the scope's group; an explicit group beats the scope; and an explicit colour
// produces its own soft fill.
void TestKit::iconChipTint()
{
    const theme::AppTokens &t = theme::AppTheme::tokens();
    IconChip outside(Icon::store, 32);
    QCOMPARE(outside.tint().color, t.groupColor(u"overview"_s).color);
    QWidget scope;
    // The scope value "bookings.calendar" resolves to the bookings group, as the next check shows.
    scope.setProperty(kShellScopeProperty, u"bookings.calendar"_s);
    auto *inside = new IconChip(Icon::store, 32, {}, std::nullopt, false, &scope);
    QCOMPARE(inside->tint().color, t.groupColor(u"bookings"_s).color);
    auto *grouped = new IconChip(Icon::store, 32, u"ai"_s, std::nullopt, false, &scope);
    QCOMPARE(grouped->tint().color, t.groupColor(u"ai"_s).color);
    IconChip coloured(Icon::store, 32, {}, QColor(Qt::red));
    QCOMPARE(coloured.tint().soft, theme::withAlpha(Qt::red, 0.10));
    // The soft fill moves from 0.10 alpha in light to 0.18 in dark on the same chip without
    // rebuilding it, so tint() reads the current theme each time it is called. cleanup restores
    // light afterwards.
    theme::AppTheme::instance()->setDark(true, false);
    QCOMPARE(coloured.tint().soft, theme::withAlpha(Qt::red, 0.18));
}

void TestKit::buttonBusyAndKeyboard()
{
    QWidget window;
    auto *button = new Button(u"登入"_s, Button::Variant::filled, std::nullopt, &window);
    QSignalSpy clicks(button, &QAbstractButton::clicked);
    window.show();
    // Key events only reach a focused widget in an active window, so activation is awaited before
    // any key is sent.
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    button->setFocus(Qt::TabFocusReason);
    QTest::keyClick(button, Qt::Key_Return);
    // Polled, so the click from Return is counted even if it arrives through the event loop.
    QTRY_COMPARE(clicks.size(), 1);
    // setBusy disables the button, so neither the mouse click nor Space below adds a click; the
    // count stays 1 until busy is cleared.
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
    // The icon adds exactly its size plus the gap to the label's width, and the height stays fixed
    // whatever the content.
    QCOMPARE(withIcon.sizeHint().width(), plain.sizeHint().width() + Button::kIconSize + Button::kIconGap);
    QCOMPARE(withIcon.sizeHint().height(), Button::kHeight);
    // A one-character text button still measures 48 wide.
    QCOMPARE(Button(u"x"_s, Button::Variant::text).sizeHint().width(), 48);
}

// Ten rows: each theme combined with each state, named like "dark focused".
void TestKit::filledIconButton_data()
{
    QTest::addColumn<bool>("dark");
    QTest::addColumn<QString>("state");  // "rest", "pressed", "focused", "disabled", "plain"
    for (const bool dark : {false, true}) {
        const char *tone = dark ? "dark" : "light";
        for (const char *state : {"rest", "pressed", "focused", "disabled", "plain"})
            QTest::addRow("%s %s", tone, state) << dark << QString::fromLatin1(state);
    }
}

void TestKit::filledIconButton()
{
    QFETCH(bool, dark);
    QFETCH(QString, state);
    theme::AppTheme::instance()->setDark(dark, false);
    // The scheme is read after the theme switch, so s holds this row's colours.
    const theme::ColorScheme &s = theme::AppTheme::scheme();
    QWidget window;
    window.setAutoFillBackground(true);
    window.resize(120, 80);
    // A line edit elsewhere takes the focus, and the mouse is parked away from the button, so
    // neither a focus ring nor hover shading changes the rest colours.
    auto *elsewhere = new QLineEdit(&window);
    elsewhere->setGeometry(70, 20, 40, 30);
    auto *button = new IconButton(Icon::person, u"接手"_s, &window);
    button->move(20, 20);
    // Only the "plain" state leaves the button unfilled, giving the contrast case of no disc.
    button->setFilled(state != u"plain"_s);
    QSignalSpy clicks(button, &QAbstractButton::clicked);
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    elsewhere->setFocus();
    QTest::mouseMove(&window, QPoint(100, 70));
    if (state == u"pressed"_s)
        button->setDown(true);
    if (state == u"focused"_s)
        button->setFocus(Qt::TabFocusReason);
    if (state == u"disabled"_s)
        button->setEnabled(false);
    settle();
    const QImage img = window.grab().toImage();
    // Inside the disc, clear of the icon, and the icon's middle row.
    const QColor disc = img.pixelColor(button->geometry().topLeft() + QPoint(6, IconButton::kSize / 2));
    bool iconInk = false;
    // Scans row 12 between 9 pixels from each side; any pixel exactly in onPrimary shows that the
    // icon was drawn on the disc.
    for (int x = 9; x < IconButton::kSize - 9; ++x)
        iconInk = iconInk || img.pixelColor(button->geometry().topLeft() + QPoint(x, 12)) == s.onPrimary;
    // Sum of absolute RGB differences from primary. Zero is an exact match, 1 to 89 counts as a
    // shade of primary, and above 120 means no primary disc.
    const auto distance = [&s](const QColor &c) {
        return std::abs(c.red() - s.primary.red()) + std::abs(c.green() - s.primary.green())
               + std::abs(c.blue() - s.primary.blue());
    };
    if (state == u"rest"_s) {
        QCOMPARE(disc, s.primary);
        QVERIFY(iconInk);
    } else if (state == u"pressed"_s || state == u"focused"_s) {
        // A state layer over the primary disc: another shade, clearly it.
        QVERIFY2(distance(disc) > 0 && distance(disc) < 90, qPrintable(disc.name()));
    } else {
        // Disabled and plain: no primary disc.
        QVERIFY2(distance(disc) > 120, qPrintable(disc.name()));
    }
    if (state == u"focused"_s) {
        // The ring of keyboard focus sits on the disc's edge, and keys press it.
        const QColor edge = img.pixelColor(button->geometry().topLeft() + QPoint(IconButton::kSize / 2, 1));
        const QColor background = img.pixelColor(button->geometry().topLeft() + QPoint(IconButton::kSize / 2, -3));
        QVERIFY2(distance(edge) < distance(background) - 30, qPrintable(edge.name() + u" "_s + background.name()));
        QVERIFY(edge != disc);
        // The focused button takes Space as a press, giving exactly one click.
        QTest::keyClick(button, Qt::Key_Space);
        QCOMPARE(clicks.size(), 1);
    }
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
    // Setting the error flag leaves the fixed field height unchanged.
    QCOMPARE(field->sizeHint().height(), TextField::kHeight);
}

void TestKit::textFieldReadOnlyLook_data()
{
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// A read-only editor gives the box a muted ground and no focus ring, and switching back restores
// both. Checked in each theme.
void TestKit::textFieldReadOnlyLook()
{
    QFETCH(bool, dark);
    theme::AppTheme::instance()->setDark(dark, false);
    const auto &tk = theme::AppTheme::tokens();
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *editable = new TextField;
    auto *readOnly = new TextField;
    for (TextField *f : {editable, readOnly}) {
        f->setText(u"春季選單"_s);
        layout->addWidget(f);
    }
    window.show();
    QApplication::setActiveWindow(&window);
    QVERIFY(QTest::qWaitForWindowActive(&window));
    int paints = 0;
    // The filter counts paints on the box itself. Events are processed first and the count is then
    // reset, so paints from showing the window are not counted.
    EventCounter counter(readOnly, QEvent::Paint, &paints);
    QCoreApplication::processEvents();
    paints = 0;
    readOnly->editor()->setReadOnly(true);
    // The box repaints when its editor turns read-only.
    QVERIFY(QTest::qWaitFor([&] { return paints > 0; }, 2000));

    // Ground inside the box, left of the text; border at the left edge.
    const auto ground = [](TextField *f) { return f->grab().toImage().pixelColor(TextField::kPadX / 2, f->height() / 2); };
    const auto edge = [](TextField *f) { return f->grab().toImage().pixelColor(0, f->height() / 2); };
    // The editable ground is a fixed field colour in dark and the scheme's surface in light.
    // Read-only uses the fillMuted token in both themes.
    const QColor editableFill = dark ? QColor::fromRgba(theme::fixed::fieldDark) : theme::AppTheme::scheme().surface;
    QCOMPARE(ground(editable), editableFill);
    QCOMPARE(ground(readOnly), tk.fillMuted);
    QVERIFY(ground(readOnly) != ground(editable));
    // Focused: the editable one shows its ring, the read-only one does not.
    editable->editor()->setFocus();
    QVERIFY(QTest::qWaitFor([&] { return editable->editor()->hasFocus(); }, 2000));
    // The editable field's focused edge serves as the reference ring colour for the read-only
    // comparison and for the restore at the end.
    const QColor ring = edge(editable);
    readOnly->editor()->setFocus();
    QVERIFY(QTest::qWaitFor([&] { return readOnly->editor()->hasFocus(); }, 2000));
    QVERIFY2(edge(readOnly) != ring, qPrintable(edge(readOnly).name(QColor::HexArgb)));
    // Typing does nothing; back to editable it looks and works as before.
    QTest::keyClicks(readOnly->editor(), u"x"_s);
    // Typing into the read-only editor leaves the text unchanged.
    QCOMPARE(readOnly->text(), u"春季選單"_s);
    // The read-only field still has focus here, so its edge must now show the same ring as the
    // editable field did.
    readOnly->editor()->setReadOnly(false);
    QCOMPARE(ground(readOnly), editableFill);
    QCOMPARE(edge(readOnly), ring);
}

// In a 1280 by 820 panel the 460-wide card is centred to within a pixel, at (640, 410), and
// nothing scrolls. Shrunk to 420 by 500, the card narrows to the viewport less the two outer
// insets, and the 600-high column overflows, so a scroll range appears.
void TestKit::centeredPanelCentresAndScrolls()
{
    auto *column = new QWidget;
    column->setMinimumHeight(600);
    // Constructed with only a width; content goes into the layout returned by column().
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

// Three outcomes: a web address the plugin opens, a web address the plugin fails on, and a file
// address that never reaches the plugin. Both failures show a notice.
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
    // The local messenger answers the URL launcher channel: it records the requested url and
    // replies success or an error according to the row. setUrlMessenger routes openUrl to it, and
    // cleanup unhooks it.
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
    // A notice is the fixed prefix followed by the address; without one, floatingNoticeText must
    // be empty.
    const QString expected = notice ? u"無法開啟瀏覽器："_s + address : QString();
    // Polled because the reply can arrive later. The short wait and repeated check then confirm
    // that nothing late adds a second launch or changes the notice.
    QTRY_COMPARE(floatingNoticeText(&window), expected);
    QTest::qWait(20);
    QCOMPARE(launched.size(), reachesPlugin ? 1 : 0);
    QCOMPARE(floatingNoticeText(&window), expected);
}

// A launch whose requesting widget is deleted before the reply arrives must not show a notice,
// even when the reply is an error.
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
    // Waits until the request has actually reached the handler.
    QTRY_VERIFY(pending);
    delete page;
    // The error reply arrives only after the page is gone, and the short wait lets any queued
    // notice appear before the check.
    pending(ravosk::MethodResult::error(u"failed"_s, u"no browser"_s));
    QTest::qWait(20);
    QVERIFY(floatingNoticeText(&window).isEmpty());
}

// Reuses the light and dark rows of the first gallery.
void TestKit::gallery2_data()
{
    gallery_data();
}

// Three surfaces are built and grabbed under one message handler: the second gallery, a standalone
// dialog and the wide gallery. Any warning from any of them fails the row.
void TestKit::gallery2()
{
    QFETCH(bool, dark);
    theme::AppTheme::instance()->setDark(dark, false);
    g_warnings.clear();
    const QtMessageHandler previous = qInstallMessageHandler(collectWarnings);
    std::unique_ptr<QWidget> window(buildGallery2());
    window->resize(1280, 1640);
    window->show();
    settle();
    const QPixmap shot = window->grab();
    // This dialog has no parent window, so it opens without a scrim. All three owners are
    // destroyed in reverse order when the test returns.
    std::unique_ptr<AppDialog> dialog(buildDialog());
    dialog->resize(480, 260);
    dialog->show();
    settle();
    const QPixmap dialogShot = dialog->grab();
    std::unique_ptr<QWidget> wide(buildWideGallery());
    wide->resize(1100, 620);
    wide->show();
    settle();
    const QPixmap wideShot = wide->grab();
    qInstallMessageHandler(previous);
    QVERIFY2(g_warnings.isEmpty(), qPrintable(g_warnings.join(u'\n')));
    // Gallery2 must show the canvas at its corner, and the dialog the scheme's surface, so its
    // frame fills right to the corner. The wide shot is only saved.
    QCOMPARE(shot.toImage().pixelColor(2, 2), theme::AppTheme::tokens().canvas);
    QCOMPARE(dialogShot.toImage().pixelColor(2, 2), theme::AppTheme::scheme().surface);
    saveShot(shot, u"kit-gallery2"_s, dark);
    saveShot(dialogShot, u"kit-dialog"_s, dark);
    saveShot(wideShot, u"kit-wide"_s, dark);
}

// Rows pin the colour rules. The warning point is inclusive (80 at 80 warns), 100 and above is an
// error, the fraction is clamped to 0..1, a warning point above 100 never warns, and a custom
// colour wins even when over.
void TestKit::meterBar_data()
{
    QTest::addColumn<double>("percent");
    QTest::addColumn<double>("warnAt");
    QTest::addColumn<bool>("custom");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<double>("fraction");
    QTest::newRow("calm") << 50.0 << 80.0 << false << u"primary"_s << 0.5;
    QTest::newRow("at warnAt") << 80.0 << 80.0 << false << u"warning"_s << 0.8;
    QTest::newRow("warning") << 85.0 << 80.0 << false << u"warning"_s << 0.85;
    QTest::newRow("full") << 100.0 << 80.0 << false << u"error"_s << 1.0;
    QTest::newRow("over") << 150.0 << 80.0 << false << u"error"_s << 1.0;
    QTest::newRow("never warns") << 85.0 << 101.0 << false << u"primary"_s << 0.85;
    QTest::newRow("negative") << -20.0 << 80.0 << false << u"primary"_s << 0.0;
    QTest::newRow("colour wins") << 150.0 << 80.0 << true << u"custom"_s << 1.0;
}

void TestKit::meterBar()
{
    QFETCH(double, percent);
    QFETCH(double, warnAt);
    QFETCH(bool, custom);
    QFETCH(QString, expected);
    QFETCH(double, fraction);
    const QColor customColor(0x33, 0x66, 0x99);
    const auto &s = theme::AppTheme::scheme();
    const auto &t = theme::AppTheme::tokens();
    // Maps the expected name to the current theme's colour; the custom case uses the fixed test
    // colour.
    const QColor want = expected == u"primary"_s ? s.primary
                        : expected == u"warning"_s ? t.warning
                        : expected == u"error"_s ? s.error
                                                 : customColor;
    // MeterBar takes percent, thickness, warning point and an optional colour.
    MeterBar bar(percent, 10, warnAt, custom ? std::optional<QColor>(customColor) : std::nullopt);
    QCOMPARE(bar.fraction(), fraction);
    QCOMPARE(bar.fillColor(), want);
    // Drawn: the colour up to the fraction, the track after it.
    bar.resize(200, 10);
    const QImage img = bar.grab().toImage();
    // Samples 10 pixels either side of where the fill ends on the 200-wide bar. For example 0.5
    // gives fill at x 90 and track at x 110. Each sample is taken only when it lies inside the
    // bar.
    if (fraction >= 0.1)
        QCOMPARE(img.pixelColor(int(fraction * 200) - 10, 5), want);
    if (fraction <= 0.9)
        QCOMPARE(img.pixelColor(int(fraction * 200) + 10, 5), t.fillMuted);
}

// Whether the arc covers three, six and nine o'clock. The 33 row lights three o'clock but not six,
// and 80 lights all three, so the arc runs clockwise from twelve. Zero and negative show only
// track, and 250 is treated as full.
void TestKit::ringMeter_data()
{
    QTest::addColumn<double>("percent");
    QTest::addColumn<bool>("at3");
    QTest::addColumn<bool>("at6");
    QTest::addColumn<bool>("at9");
    QTest::newRow("empty") << 0.0 << false << false << false;
    QTest::newRow("negative") << -5.0 << false << false << false;
    QTest::newRow("a third, clockwise") << 33.0 << true << false << false;
    QTest::newRow("most") << 80.0 << true << true << true;
    QTest::newRow("full") << 100.0 << true << true << true;
    QTest::newRow("over") << 250.0 << true << true << true;
}

void TestKit::ringMeter()
{
    QFETCH(double, percent);
    const QColor arc(0xCC, 0x22, 0x22);
    const QColor track(0x22, 0x22, 0xCC);
    // Diameter 60 with an 8-pixel stroke, in colours distinct from any theme so that exact pixel
    // matches are meaningful.
    RingMeter ring(percent, 60, 8, arc, track);
    const QImage img = ring.grab().toImage();
    // Points in the middle of the stroke at three, six and nine o'clock.
    const auto colored = [&](QPoint p) { return img.pixelColor(p) == arc; };
    const auto tracked = [&](QPoint p) { return img.pixelColor(p) == track; };
    QFETCH(bool, at3);
    QFETCH(bool, at6);
    QFETCH(bool, at9);
    // The centre is at (30, 30). Each point sits 4 pixels in from the outer edge, in the middle of
    // the stroke.
    const QPoint p3(56, 30), p6(30, 56), p9(4, 30);
    QVERIFY(at3 ? colored(p3) : tracked(p3));
    QVERIFY(at6 ? colored(p6) : tracked(p6));
    QVERIFY(at9 ? colored(p9) : tracked(p9));
}

void TestKit::copyField()
{
    QWidget window;
    window.resize(600, 300);
    // The value includes a space and non-ASCII text, so the clipboard check proves it is copied
    // exactly as given.
    const QString value = u"https://example.com/v1/line/webhook?shop=晨光 咖啡"_s;
    auto *field = new CopyField(value, u"Webhook 網址"_s, &window);
    field->setGeometry(10, 10, 500, 44);
    auto *empty = new CopyField({}, u"金鑰"_s, &window);
    empty->setGeometry(10, 80, 500, 44);
    window.show();
    // The tooltip and the notice are fixed words prepended directly to the field's label, with no
    // space between.
    QCOMPARE(field->copyButton()->toolTip(), u"複製Webhook 網址"_s);
    // The clipboard is primed with a known value so that a change, or the lack of one, is visible.
    QGuiApplication::clipboard()->setText(u"before"_s);
    QTest::mouseClick(field->copyButton(), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), value);
    QCOMPARE(floatingNoticeText(&window), u"已複製Webhook 網址"_s);
    // Nothing to copy: a dash and a button that cannot be pressed.
    QCOMPARE(empty->shownText(), u"—"_s);
    QVERIFY(!empty->copyButton()->isEnabled());
    QTest::mouseClick(empty->copyButton(), Qt::LeftButton);
    // Clicking the disabled button leaves the previously copied value in place.
    QCOMPARE(QGuiApplication::clipboard()->text(), value);
}

void TestKit::toolbarSearch()
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    QStringList calls;
    // The callback gets the whole text after each keystroke, and the changed signal fires
    // alongside it, once per edit.
    auto *search = new ToolbarSearch(u"搜尋"_s, [&](const QString &text) { calls.append(text); });
    layout->addWidget(search);
    QSignalSpy changes(search, &ToolbarSearch::changed);
    window.show();
    // The search box has a fixed size, and the clear button stays hidden while the text is empty.
    QCOMPARE(search->size(), QSize(260, 40));
    QVERIFY(!search->clearButton()->isVisibleTo(&window));
    QTest::keyClicks(search->editor(), u"ab"_s);
    QCOMPARE(calls, (QStringList{u"a"_s, u"ab"_s}));
    QCOMPARE(changes.size(), 2);
    QVERIFY(search->clearButton()->isVisibleTo(&window));
    // Lets the just-shown clear button be laid out before it is clicked.
    settle();
    QTest::mouseClick(search->clearButton(), Qt::LeftButton);
    // Clearing reports one final empty string, fires changed once more and hides the button again.
    QCOMPARE(calls.last(), QString());
    QCOMPARE(changes.size(), 3);
    QVERIFY(search->text().isEmpty());
    QVERIFY(!search->clearButton()->isVisibleTo(&window));
}

void TestKit::appDialogKeys()
{
    QAbstractButton *primary = nullptr;
    std::unique_ptr<AppDialog> dialog(buildDialog(&primary));
    // The dialog hands back the filled button it chose as its primary action.
    QCOMPARE(dialog->primaryAction(), primary);
    QSignalSpy pressed(primary, &QAbstractButton::clicked);
    QSignalSpy rejected(dialog.get(), &QDialog::rejected);
    dialog->show();
    QApplication::setActiveWindow(dialog.get());
    QVERIFY(QTest::qWaitForWindowActive(dialog.get()));
    // Both Return and keypad Enter press the primary action.
    QTest::keyClick(dialog.get(), Qt::Key_Return);
    QCOMPARE(pressed.size(), 1);
    QTest::keyClick(dialog.get(), Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(pressed.size(), 2);
    // Enter in a line edit of the body also presses it.
    auto *edit = new QLineEdit;
    // A form dialog: no subtitle, a single filled button, width 420.
    AppDialog form(u"重新命名"_s, Icon::store, edit, {{}, {}, false, {new Button(u"儲存"_s, Button::Variant::filled)}, 420, false, true});
    QSignalSpy saved(form.primaryAction(), &QAbstractButton::clicked);
    form.show();
    QApplication::setActiveWindow(&form);
    QVERIFY(QTest::qWaitForWindowActive(&form));
    edit->setFocus();
    // Return inside a body line edit presses the dialog's primary action.
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(saved.size(), 1);
    // Pressing the primary action does not close the first dialog by itself.
    QVERIFY(dialog->isVisible());
    QApplication::setActiveWindow(dialog.get());
    // Escape rejects and hides the dialog without pressing the primary action, so the click count
    // stays 2.
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    QCOMPARE(rejected.size(), 1);
    QVERIFY(!dialog->isVisible());
    QCOMPARE(pressed.size(), 2);
}

// A body that grows after the dialog opened (an error line, an extra row)
// makes the dialog taller instead of scrolling its first lines away.
void TestKit::appDialogGrowsWithItsBody()
{
    auto *text = body(u"短"_s);
    AppDialog dialog(u"上傳背景圖"_s, Icon::image, text, {});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    settle();
    const int before = dialog.height();
    // The body sits inside a scroll area, which the checks below require never to scroll.
    auto *scroll = dialog.findChild<QScrollArea *>();
    QVERIFY(scroll);
    // Twelve lines replace the one-word body. The dialog must grow by more than 100 pixels, and
    // its scroll area must keep no range and stay at the top.
    text->setText(QStringList(12, u"圖片尺寸與選單大小不符，請重新選擇。"_s).join(u'\n'));
    settle();
    QVERIFY2(dialog.height() > before + 100, qPrintable(QString::number(dialog.height())));
    QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
    QCOMPARE(scroll->verticalScrollBar()->value(), 0);
}

// A dialog opens as the kit's own frame (no system title bar) over a scrim
// that dims the whole window it belongs to, and takes the scrim with it.
void TestKit::appDialogDimsItsWindow()
{
    theme::AppTheme::instance()->setDark(false, false);
    QWidget window;
    window.resize(900, 600);
    auto *content = new QWidget(&window);
    content->setAutoFillBackground(true);
    QPalette pal = content->palette();
    pal.setColor(QPalette::Window, Qt::white);
    content->setPalette(pal);
    // A white child fills the window, giving a known colour under the scrim.
    content->setGeometry(window.rect());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *dialog = new AppDialog(u"登出這台裝置？"_s, Icon::logout, body(u"內容"_s), {}, &window);
    // Deleted on close, and watched through a QPointer, so the test can see the dialog go away
    // after reject.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<AppDialog> guard(dialog);
    dialog->open();
    QTRY_VERIFY(dialog->isVisible());
    QVERIFY(dialog->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(dialog->isModal());
    // The scrim is a child of the parent window, covers its whole rect and follows a resize. The
    // resize check is polled because the scrim adjusts through the resize event.
    QPointer<QWidget> scrim = dialog->scrim();
    QVERIFY(scrim && scrim->isVisible());
    QCOMPARE(scrim->parentWidget(), &window);
    QCOMPARE(scrim->geometry(), window.rect());
    window.resize(1000, 700);
    QTRY_COMPARE(scrim->geometry(), window.rect());
    // What lies behind is dimmed (light theme: 0x0A120E at 0.38 over white).
    const QColor behind = window.grab().toImage().pixelColor(450, 300);
    // 0.62 × 255 + 0.38 × 10 is about 162, hence the band from 150 to 170.
    QVERIFY2(behind.red() < 170 && behind.red() > 150, qPrintable(behind.name()));
    // Rejecting closes the dialog, and the close deletes it later, hence the polled wait. The
    // scrim is destroyed with it.
    dialog->reject();
    QTRY_VERIFY(guard.isNull());
    QVERIFY(scrim.isNull());
}

void TestKit::appDialogFrame()
{
    // An explicit width of 300 fixes both the minimum and the maximum. With no buttons there is
    // neither an actions bar nor a primary action.
    AppDialog narrow(u"標題"_s, Icon::info, body(u"內容"_s), {{}, {}, false, {}, 300, true, true});
    QCOMPARE(narrow.minimumWidth(), 300);
    QCOMPARE(narrow.maximumWidth(), 300);
    QVERIFY(!narrow.actionsBar());
    QVERIFY(!narrow.primaryAction());
    AppDialog standard(u"標題"_s, Icon::info, body(u"內容"_s), {});
    QCOMPARE(standard.minimumWidth(), 480);  // short content does not shrink it
    QCOMPARE(standard.maximumWidth(), 480);
    // Over a narrow window it gives way, down to 360.
    QWidget window;
    window.resize(450, 600);
    AppDialog over(u"標題"_s, Icon::info, body(u"內容"_s), {}, &window);
    // 402 is 48 less than the window's 450. Over a 300-wide window the same rule would give 252,
    // so the floor of 360 applies.
    QCOMPARE(over.minimumWidth(), 402);
    window.resize(300, 600);
    AppDialog overTiny(u"標題"_s, Icon::info, body(u"內容"_s), {}, &window);
    QCOMPARE(overTiny.minimumWidth(), 360);
    QVERIFY(standard.closeButton());
    QCOMPARE(standard.closeButton()->toolTip(), u"關閉"_s);
    // The last option false removes the close button.
    AppDialog bare(u"標題"_s, Icon::info, body(u"內容"_s), {{}, {}, false, {}, 480, true, false});
    QVERIFY(!bare.closeButton());
    // Only a filled button is taken as the primary action.
    AppDialog outlinedOnly(u"標題"_s, Icon::info, body(u"內容"_s), {{}, {}, false, {new Button(u"好"_s, Button::Variant::outlined)}, 480, true, true});
    QVERIFY(outlinedOnly.actionsBar());
    QVERIFY(!outlinedOnly.primaryAction());
    QSignalSpy rejected(&standard, &QDialog::rejected);
    standard.show();
    // The close button rejects the dialog.
    QTest::mouseClick(standard.closeButton(), Qt::LeftButton);
    QCOMPARE(rejected.size(), 1);
}

// SettingsBlock breakpoints: below 760 it is narrow, with no text column and the pill beside the
// title. From 760 the text column is 240, and from 1000 it is 280. The pill stays visible at every
// width.
void TestKit::layoutsByWidth()
{
    auto *pill = new StatusPill(u"必填"_s, StatusTone::warning);
    SettingsBlock block(u"店家資料"_s, u"說明"_s, body(u"內容"_s), nullptr, pill);
    block.show();
    struct BlockCase {
        int width;
        bool wide;
        int column;
        bool pillBeside;
    };
    // The last case goes back down to 500, so the block must also return to narrow after being
    // wide.
    for (const BlockCase &c : {BlockCase{759, false, 0, true}, BlockCase{760, true, 240, false},
                               BlockCase{999, true, 240, false}, BlockCase{1000, true, 280, false},
                               BlockCase{500, false, 0, true}}) {
        block.resize(c.width, 300);
        settle();
        QCOMPARE(block.wide(), c.wide);
        QCOMPARE(block.textColumnWidth(), c.column);
        QCOMPARE(block.pillBesideTitle(), c.pillBeside);
        QVERIFY(pill->isVisible());
    }

    Toolbar toolbar(new ToolbarSearch(u"搜尋"_s), {}, {new Button(u"新增"_s, Button::Variant::filled)});
    toolbar.show();
    // The toolbar puts its actions beside the search box from 640 wide.
    toolbar.resize(639, 100);
    settle();
    QVERIFY(!toolbar.actionsBeside());
    toolbar.resize(640, 100);
    settle();
    QVERIFY(toolbar.actionsBeside());

    // Five facts need at least 640 to share one row; below that they fall to two columns. The
    // column count never exceeds the number of facts, as the two-fact cases show at 300 and 2000.
    QCOMPARE(HeroFacts::columnsFor(639, 5), 2);
    QCOMPARE(HeroFacts::columnsFor(640, 5), 5);
    QCOMPARE(HeroFacts::columnsFor(300, 2), 2);
    QCOMPARE(HeroFacts::columnsFor(2000, 2), 2);
    QList<QWidget *> facts;
    for (int i = 0; i < 5; ++i)
        facts.append(new HeroFact(u"項目"_s, QString::number(i)));
    HeroFacts row(facts);
    row.show();
    row.resize(639, 200);
    settle();
    QCOMPARE(row.columns(), 2);
    // Cells share the width inside the 24 insets equally.
    QCOMPARE(facts[1]->parentWidget()->width(), (639 - 48) / 2);
    // Two per row: 0 and 1, then 2 and 3, then 4 alone.
    QCOMPARE(facts[1]->parentWidget()->y(), facts[0]->parentWidget()->y());
    QCOMPARE(facts[3]->parentWidget()->y(), facts[2]->parentWidget()->y());
    QVERIFY(facts[2]->parentWidget()->y() > facts[0]->parentWidget()->y());
    QVERIFY(facts[4]->parentWidget()->y() > facts[2]->parentWidget()->y());
    QCOMPARE(facts[4]->parentWidget()->x(), facts[0]->parentWidget()->x());
    row.resize(640, 200);
    settle();
    QCOMPARE(row.columns(), 5);
    QCOMPARE(facts[4]->parentWidget()->y(), facts[0]->parentWidget()->y());

    StatusHero hero(new IconChip(Icon::store, 40), u"標題"_s, {}, {}, {new Button(u"動作"_s, Button::Variant::outlined)});
    hero.show();
    // The hero puts its actions beside from 600 wide.
    hero.resize(599, 200);
    settle();
    QVERIFY(!hero.actionsBeside());
    hero.resize(600, 200);
    settle();
    QVERIFY(hero.actionsBeside());
}

void TestKit::settingsGroupRules()
{
    // Rows of three kinds. The divider above a SettingsRow is inset 54, and the one above a
    // FieldBlock 20.
    SettingsGroup group({new KeyValueRow(u"代號"_s, u"a"_s), new SettingsRow(u"電話"_s, Icon::chat),
                         new FieldBlock(u"名稱"_s, new TextField)});
    QCOMPARE(group.ruleInset(1), 54);
    QCOMPARE(group.ruleInset(2), 20);
    group.resize(400, group.sizeHint().height());
    group.show();
    settle();
    const QImage img = group.grab().toImage();
    const QColor border = theme::AppTheme::tokens().border;
    const QList<QWidget *> rows = group.findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
    // The divider lies one pixel above each row's top. At the settings row, x 40 falls inside the
    // 54 inset and x 60 beyond it; at the field block, x 30 is past the 20 inset.
    const int y1 = rows[1]->y() - 1;
    const int y2 = rows[2]->y() - 1;
    QVERIFY(img.pixelColor(40, y1) != border);
    QCOMPARE(img.pixelColor(60, y1), border);
    QCOMPARE(img.pixelColor(30, y2), border);
}

void TestKit::emptyStateParts()
{
    // Without points or buttons there is neither a points card nor any button.
    EmptyState plain(Icon::forum, u"還沒有對話"_s, u"說明"_s);
    QVERIFY(!plain.pointsCard());
    QVERIFY(plain.findChildren<QAbstractButton *>().isEmpty());
    auto *later = new Button(u"稍後"_s, Button::Variant::outlined);
    EmptyState secondaryOnly(Icon::forum, u"標題"_s, u"說明"_s, {{}, nullptr, later, {}, {}, true});
    // With only a secondary button, that button is the only one created.
    QCOMPARE(secondaryOnly.findChildren<QAbstractButton *>(), QList<QAbstractButton *>{later});
    EmptyState withPoints(Icon::forum, u"標題"_s, u"說明"_s, {{u"一"_s, u"二"_s}, nullptr, nullptr, {}, {}, false});
    QVERIFY(withPoints.pointsCard());
    ForbiddenState forbidden(u"請向店主申請權限。"_s);
    // ForbiddenState supplies its own title, is not compact and adds no buttons.
    QCOMPARE(forbidden.title(), u"你的帳號沒有這個權限"_s);
    QVERIFY(!forbidden.compact());
    QVERIFY(forbidden.findChildren<QAbstractButton *>().isEmpty());
}

void TestKit::listRow()
{
    int taps = 0;
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    auto *tappable = new ListRow(u"林美玲"_s, new IconChip(Icon::person, 36), u"副標"_s, nullptr, false, [&] { ++taps; });
    auto *inert = new ListRow(u"王大明"_s, new IconChip(Icon::person, 36));
    layout->addWidget(tappable);
    layout->addWidget(inert);
    window.show();
    // The row with a subtitle is 64 tall, the title-only row 56.
    QCOMPARE(tappable->height(), 64);
    QCOMPARE(inert->height(), 56);
    // One enter event is sent directly to both rows. Only the row with a tap callback turns
    // hovered.
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QApplication::sendEvent(tappable, &enter);
    QApplication::sendEvent(inert, &enter);
    QVERIFY(tappable->hovered());
    QVERIFY(!inert->hovered());
    QTest::mouseClick(tappable, Qt::LeftButton);
    QCOMPARE(taps, 1);
    // A tap does not toggle the selection; the page decides it.
    QVERIFY(!tappable->selected());
    tappable->setSelected(true);
    QVERIFY(tappable->isChecked());
}

// QTEST_MAIN creates the application and runs the slots. The moc include is needed because the
// Q_OBJECT class lives in this .cpp file.
QTEST_MAIN(TestKit)
#include "tst_kit.moc"

// A text measures its words once for the process; each answer must still be
// the one a plain label gives, for its setup, its width and its text now.
void TestKit::textMeasuresAsLabel_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("wrap");
    QTest::addColumn<int>("align");
    QTest::addColumn<QMargins>("margins");
    QTest::addColumn<int>("margin");
    QTest::addColumn<int>("indent");
    QTest::addColumn<bool>("framed");
    QTest::addColumn<int>("minWidth");
    QTest::addColumn<int>("maxWidth");
    // A long Chinese paragraph that must wrap at the widths tried below.
    const QString longZh = u"預約和預約之間保留的準備／清潔時間，顧客看不到，但會佔用人員與名額。整段佔用 1 小時 10 分。"_s;
    const int left = int(Qt::AlignLeft | Qt::AlignVCenter);
    // Indent -1 is QLabel's own default. QWIDGETSIZE_MAX means no maximum width; a minimum width
    // of 0 leaves the minimum unset.
    QTest::newRow("one line") << u"服務名稱 *"_s << false << left << QMargins() << 0 << -1 << false << 0
                              << QWIDGETSIZE_MAX;
    QTest::newRow("wrapped") << longZh << true << left << QMargins() << 0 << -1 << false << 0 << QWIDGETSIZE_MAX;
    QTest::newRow("wrapped, lines") << longZh + u"\n例：10:00 開店、30 分鐘"_s << true << left << QMargins() << 0
                                    << -1 << false << 0 << QWIDGETSIZE_MAX;
    QTest::newRow("latin, right") << u"Long words wrap at spaces only, unbreakable-words-stay"_s << true
                                  << int(Qt::AlignRight | Qt::AlignTop) << QMargins() << 0 << -1 << false << 0
                                  << QWIDGETSIZE_MAX;
    QTest::newRow("margins, indent") << longZh << true << int(Qt::AlignLeft | Qt::AlignTop) << QMargins(3, 4, 5, 6)
                                     << 2 << 7 << false << 0 << QWIDGETSIZE_MAX;
    // A one-pixel margin plus a frame, so the frame width enters the measures.
    QTest::newRow("framed") << longZh << true << left << QMargins() << 1 << -1 << true << 0 << QWIDGETSIZE_MAX;
    QTest::newRow("narrow most") << longZh << true << left << QMargins() << 0 << -1 << false << 0 << 180;
    QTest::newRow("wide least") << longZh << true << int(Qt::AlignCenter) << QMargins() << 0 << -1 << false << 260
                                << QWIDGETSIZE_MAX;
    // An empty string must measure the same as an empty label.
    QTest::newRow("empty") << QString() << true << left << QMargins() << 0 << -1 << false << 0 << QWIDGETSIZE_MAX;
    QTest::newRow("right to left") << u"שלום עולם, טקסט ארוך שנשבר לשורות"_s << true << left << QMargins() << 0
                                   << -1 << false << 0 << QWIDGETSIZE_MAX;
}

void TestKit::textMeasuresAsLabel()
{
    QFETCH(QString, text);
    QFETCH(bool, wrap);
    QFETCH(int, align);
    QFETCH(QMargins, margins);
    QFETCH(int, margin);
    QFETCH(int, indent);
    QFETCH(bool, framed);
    QFETCH(int, minWidth);
    QFETCH(int, maxWidth);
    // The Text and a plain-text QLabel share a layout, a font and every setting, so any difference
    // in their measures comes from how Text measures.
    QWidget host;
    auto *box = new QVBoxLayout(&host);
    auto *ours = new Text(text, theme::TextStyle::bodyMedium, theme::Role::onSurface);
    auto *plain = new QLabel(text);
    plain->setTextFormat(Qt::PlainText);
    plain->setFont(ours->font());
    // Text is used through its QLabel base here, so exactly the same setters are applied to both
    // widgets.
    for (QLabel *l : {static_cast<QLabel *>(ours), plain}) {
        l->setWordWrap(wrap);
        l->setAlignment(Qt::Alignment(align));
        l->setContentsMargins(margins);
        l->setMargin(margin);
        l->setIndent(indent);
        if (framed)
            l->setFrameStyle(QFrame::Box | QFrame::Plain);
        // A minimum width is set only when the row gives one, since 0 means none.
        if (minWidth)
            l->setMinimumWidth(minWidth);
        l->setMaximumWidth(maxWidth);
        box->addWidget(l);
    }
    // Compares the size hint, the minimum size hint and the height for widths 0, 40, 120, 333 and
    // 2000. The message names the step and the width that differed.
    const auto same = [&](const char *step) {
        QCOMPARE(ours->sizeHint(), plain->sizeHint());
        QCOMPARE(ours->minimumSizeHint(), plain->minimumSizeHint());
        for (int w : {0, 40, 120, 333, 2000})
            QVERIFY2(ours->heightForWidth(w) == plain->heightForWidth(w),
                     qPrintable(u"%1 at %2: %3, a label %4"_s.arg(QLatin1StringView(step)).arg(w)
                                    .arg(ours->heightForWidth(w)).arg(plain->heightForWidth(w))));
    };
    same("first");
    // Asked again, then after each change: never the answer of before.
    same("again");
    // The height at 120 from before the change, so a longer wrapped text can be shown to need more
    // lines there.
    const int before = ours->heightForWidth(120);
    ours->setText(text + text + u" 再長一些"_s);
    plain->setText(ours->text());
    same("longer text");
    // Only a wrapping, non-empty text must grow; a single line keeps its height.
    if (wrap && !text.isEmpty())
        QVERIFY(ours->heightForWidth(120) > before);
    ours->setText(text);
    plain->setText(text);
    same("text back");
    // A new text style changes the Text's font, which is copied to the label so both measure with
    // the same face.
    ours->setTextStyle(theme::TextStyle::titleLarge);
    plain->setFont(ours->font());
    same("larger face");
    // Wrapping is flipped from the row's setting, so each row exercises both modes.
    ours->setWordWrap(!wrap);
    plain->setWordWrap(!wrap);
    same("wrapping switched");
    // Ten more pixels of contents margin on each side must change the measures of both widgets
    // equally.
    ours->setContentsMargins(margins + QMargins(10, 0, 10, 0));
    plain->setContentsMargins(margins + QMargins(10, 0, 10, 0));
    same("wider margins");
}
