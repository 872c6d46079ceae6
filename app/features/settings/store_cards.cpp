// The shop profile, reply rule and automatic reply cards of the store editor.
#include "features/settings/store_settings_section.h"

#include "core/nav_registry.h"
#include "core/workspace_controller.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "features/booking/kit/booking_views.h"
#include "widgets/common/app_card.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/copy_field.h"
#include "widgets/common/elided_text.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/select.h"
#include "widgets/common/settings_layout.h"
#include "widgets/common/skeleton.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "widgets/common/toggle_switch.h"
#include "features/settings/store_cards_parts.h"
#include "features/settings/store_inputs.h"

#include <QComboBox>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using kit::Icon;
using kit::StatusTone;

namespace settings {

namespace {

// The choices the auto-close select offers, in hours; 0 means off. A stored value outside this
// list is shown through the select's placeholder by renderAutoReplyCard.
const QList<int> kCloseChoices{0, 2, 4, 8, 12, 24, 48, 72};

// Example: 0 gives the "off" label, and 24 gives "24" followed by the hours unit.
QString closeLabel(int hours)
{
    return hours == 0 ? u"關閉"_s : QString::number(hours) + u" 小時"_s;
}

} // namespace

// --- shared parts ---

StoreStateRow::StoreStateRow(const QString &title, Icon icon, QWidget *trailing, QWidget *parent) : QWidget(parent)
{
    // The row is never shorter than the theme's row height, even when the state line is hidden.
    setMinimumHeight(theme::size::rowHeight);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(theme::insets(theme::space::xl, theme::space::md));
    row->setSpacing(theme::space::mdLg);
    row->addWidget(new kit::IconView(icon, theme::size::icon, theme::colorOf(theme::Role::textFaint), this), 0,
                   Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *titleText = new kit::Text(title, theme::TextStyle::bodyMedium, theme::Role::onSurface, this);
    titleText->setTextStyle(theme::TextStyle::bodyMedium, 0, 500);
    titleText->setWordWrap(true);
    texts->addWidget(titleText);
    // The state line starts empty and stays hidden until setState gives it text.
    m_state = new kit::Text({}, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, this);
    m_state->setObjectName(u"storeRowState"_s);
    m_state->setWordWrap(true);
    texts->addWidget(m_state);
    row->addLayout(texts, 1);
    if (trailing)
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    // Assistive tools get the title as the row's name.
    setAccessibleName(title);
}

void StoreStateRow::setState(const QString &text)
{
    m_state->setText(text);
    // Empty text hides the line, so the row does not reserve space under the title.
    m_state->setVisible(!text.isEmpty());
}

QString StoreStateRow::state() const
{
    return m_state->text();
}

kit::Button *linkButton(const QString &text, const QString &navId, QWidget *parent)
{
    auto *button = new kit::Button(text, kit::Button::Variant::text, std::nullopt, parent);
    button->setTrailingIcon(Icon::arrowForward);
    // The button is the connection's context, so the connection ends when the button is destroyed.
    // navId is copied into the lambda.
    QObject::connect(button, &QAbstractButton::clicked, button, [navId] { core::AppNav::go(navId); });
    return button;
}

// Tips come first, then the extra widgets, aligned left. The extras are reparented to the box,
// which then owns them. The box itself has no parent until the caller places it.
QWidget *tipsBox(const QList<std::pair<Icon, QString>> &tips, const QList<QWidget *> &extra)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(theme::space::sm);
    for (const auto &tip : tips)
        column->addWidget(new kit::AsideTip(tip.first, tip.second, box));
    for (QWidget *w : extra) {
        w->setParent(box);
        column->addWidget(w, 0, Qt::AlignLeft);
    }
    return box;
}

// The card adds no margins; the child brings its own padding.
QWidget *cardOf(QWidget *child)
{
    return new kit::AppCard(child, QMargins());
}

// The new layout is returned through the column reference so the caller can fill it. The returned
// box is already parented.
QWidget *paddedColumn(QWidget *parent, QVBoxLayout *&column, int spacing)
{
    auto *box = new QWidget(parent);
    column = new QVBoxLayout(box);
    column->setContentsMargins(theme::insets(theme::space::xl, theme::space::lgXl));
    column->setSpacing(spacing);
    return box;
}

// --- hours preview ---

HoursPreviewView::HoursPreviewView(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"storeHoursLines"_s);
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_grid->setHorizontalSpacing(theme::space::lg);
    m_grid->setVerticalSpacing(theme::space::xs);
}

void HoursPreviewView::setLines(const QStringList &lines, bool on)
{
    // The line widgets are rebuilt only when the lines or the on state differ from the last call.
    if (lines == m_lines && on == m_on)
        return;
    m_lines = lines;
    m_on = on;
    // The old line widgets are deleted before the new ones are made.
    qDeleteAll(m_views);
    m_views.clear();
    for (const QString &line : lines) {
        auto *view = new HoursLine(line, this);
        m_views.append(view);
    }
    // When off, the whole view is dimmed with an opacity effect. setGraphicsEffect deletes any
    // effect that was set before.
    if (on) {
        setGraphicsEffect(nullptr);
    } else {
        auto *effect = new QGraphicsOpacityEffect(this);
        effect->setOpacity(kOffOpacity);
        setGraphicsEffect(effect);
    }
    // Resetting m_columns forces arrange to place the new widgets even if the column count stays
    // the same.
    m_columns = 0;
    arrange(width());
}

bool HoursPreviewView::twoColumns(int width, int lineCount)
{
    // Both conditions must hold. Example: three lines never split, however wide the view is.
    return width >= StoreSettingsSection::kTwoColumnsFrom && lineCount >= 4;
}

void HoursPreviewView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange(width());
}

void HoursPreviewView::arrange(int width)
{
    const int columns = twoColumns(width, int(m_views.size())) ? 2 : 1;
    // The grid is rebuilt only when the width crosses the threshold or after setLines resets the
    // count.
    if (columns == m_columns)
        return;
    m_columns = columns;
    for (QWidget *v : m_views)
        m_grid->removeWidget(v);
    // The left column holds the larger half.
    const int left = columns == 2 ? int((m_views.size() + 1) / 2) : int(m_views.size());
    for (int i = 0; i < m_views.size(); ++i) {
        const int column = i < left ? 0 : 1;
        const int row = i < left ? i : i - left;
        m_grid->addWidget(m_views[i], row, column);
        // Child widgets added after their parent is visible stay hidden until show is called.
        m_views[i]->show();
    }
    m_grid->setColumnStretch(0, 1);
    // In one-column mode the second column gets no stretch, so it takes no width.
    m_grid->setColumnStretch(1, columns == 2 ? 1 : 0);
}

// A line that contains the today marker is highlighted. A line is dimmed as closed only if it
// contains one of the closed-day words and is not today's line.
HoursLine::HoursLine(const QString &line, QWidget *parent)
    : QWidget(parent), m_today(line.contains(u"今天"_s)),
      m_closed(!m_today && (line.contains(u"公休"_s) || line.contains(u"店休"_s) || line.contains(u"休息"_s)))
{
    setObjectName(u"storeHoursLine"_s);
    auto *row = new QHBoxLayout(this);
    // Today's line gets side padding so its text clears the rounded highlight drawn in paintEvent.
    row->setContentsMargins(m_today ? QMargins(theme::space::sm, 2, theme::space::sm, 2) : QMargins(0, 2, 0, 2));
    // Today's colour is a ColorFn that reads the scheme each time, so it follows theme changes.
    // Closed days use the variant text role.
    m_text = new kit::ElidedText(line, theme::TextStyle::bodyMedium,
                                 m_today ? theme::ColorFn([] { return theme::AppTheme::scheme().onPrimaryContainer; })
                                         : theme::colorOf(m_closed ? theme::Role::onSurfaceVariant
                                                                 : theme::Role::onSurface),
                                 this);
    m_text->setMaxLines(2);
    if (m_today)
        m_text->setTextStyle(theme::TextStyle::bodyMedium, 0, 600);
    // The line is ignored for horizontal size, so a long line elides within its two lines instead
    // of widening the grid.
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_text);
    // Repaints when the theme changes so the highlight picks up the new container colour.
    theme::whenThemeChanges(this, [this] { update(); });
}

void HoursLine::paintEvent(QPaintEvent *)
{
    // Only today's line paints a background.
    if (!m_today)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::AppTheme::scheme().primaryContainer);
    p.drawRoundedRect(QRectF(rect()), kTodayRadius, kTodayRadius);
}

// --- the shop card ---

QWidget *StoreSettingsSection::buildShopCard()
{
    // The profile fields get their own enable switches only when the applied configuration
    // supports visibility.
    const bool vis = m_applied && m_applied->supportsVisibility();
    auto *box = new QWidget(m_cardsBox);
    box->setObjectName(u"storeShopCard"_s);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildBasicsBlock(box, vis));
    column->addWidget(buildMapBlock(box, vis));
    // key picks the one visibility field each input controls: 0 name, 1 phone, 2 address, 3 map
    // link. A switch change builds Changes with only that field set and applies it to a copy of
    // the current visibility.
    for (auto [input, key] : {std::pair{m_name, 0}, std::pair{m_phone, 1}, std::pair{m_address, 2},
                              std::pair{m_map, 3}}) {
        connect(input, &StoreProfileInput::switched, this, [this, k = key](bool on) {
            ShopVisibility::Changes c;
            (k == 0 ? c.name : k == 1 ? c.phone : k == 2 ? c.address : c.mapUrl) = on;
            setVisibility(m_visibility.copyWith(c));
        });
    }

    column->addWidget(buildHoursBlock(box));

    // The knowledge-base note, in its two forms.
    m_kbBlockHours = buildKbNote(
        box, u"交通與其他資訊"_s, u"交通方式、停車、附近地標這類需要說明的資訊，寫在知識庫比較好維護。"_s,
        u"交通方式、停車、附近地標等資訊請寫在「AI 客服 › 知識庫」，可以新增文字或上傳 PDF、Word 檔，AI 會依知識庫回答。營業時間會自動提供，不用另外寫。"_s,
        u"storeKbHours"_s);
    m_kbBlockPlain = buildKbNote(
        box, u"營業時間與交通"_s, u"這類會變動、需要說明的資訊，寫在知識庫比較好維護。"_s,
        u"營業時間、交通等資訊請寫在「AI 客服 › 知識庫」，可以新增文字或上傳 PDF、Word 檔，AI 會依知識庫回答。"_s,
        u"storeKbPlain"_s);
    // Both notes are added here; renderShopCard shows only one of them, depending on whether hours
    // are offered.
    column->addWidget(m_kbBlockHours);
    column->addWidget(m_kbBlockPlain);
    return box;
}

// 基本資料
QWidget *StoreSettingsSection::buildBasicsBlock(QWidget *box, bool vis)
{
    QVBoxLayout *basics = nullptr;
    QWidget *basicsBody = paddedColumn(box, basics, theme::space::lg);
    // With visibility, the three inputs are stacked. Without it, name and phone share a pair
    // layout that puts them side by side from kSideBySideFrom width.
    if (vis) {
        for (StoreProfileInput *input : {m_name, m_phone, m_address}) {
            input->setParent(basicsBody);
            basics->addWidget(input);
        }
    } else {
        auto *pairHost = new QWidget(basicsBody);
        auto *pair = new booking::BookingPairLayout(pairHost, kSideBySideFrom);
        m_name->setParent(pairHost);
        m_phone->setParent(pairHost);
        pair->addWidget(m_name);
        pair->addWidget(m_phone);
        basics->addWidget(pairHost);
        m_address->setParent(basicsBody);
        basics->addWidget(m_address);
    }
    // setParent hides a widget, so each reparented input must be shown again.
    for (StoreProfileInput *input : {m_name, m_phone, m_address})
        input->show();
    // The description mentions the enable switch only when visibility is supported.
    m_shopBasics = new kit::SettingsBlock(
        u"基本資料"_s,
        vis ? u"顧客問店名、電話或地址時，AI 會直接用這些資料回答。關閉「啟用」後，AI 回覆、預約通知、訊息範本都不會使用這個欄位（資料仍會保留）。"_s
            : u"顧客問店名、電話或地址時，AI 會直接用這些資料回答。"_s,
        cardOf(basicsBody), nullptr, nullptr, !m_blockAbove, box);
    m_shopBasics->setObjectName(u"storeBasics"_s);
    return m_shopBasics;
}

// 地圖連結
QWidget *StoreSettingsSection::buildMapBlock(QWidget *box, bool vis)
{
    QVBoxLayout *mapColumn = nullptr;
    QWidget *mapBody = paddedColumn(box, mapColumn, 0);
    // Reparented, then shown again for the same reason as the basics inputs.
    m_map->setParent(mapBody);
    mapColumn->addWidget(m_map);
    m_map->show();
    m_shopMapBlock = new kit::SettingsBlock(
        u"地圖連結"_s,
        vis ? u"顧客問「怎麼去」時，AI 會附上這個連結，點開就能導航。關閉「啟用」後就不會附上。"_s
            : u"顧客問「怎麼去」時，AI 會附上這個連結，點開就能導航。"_s,
        cardOf(mapBody), tipsBox({{Icon::info, u"在 Google 地圖按「分享」→「複製連結」後貼上。"_s}}, {}), nullptr,
        false, box);
    m_shopMapBlock->setObjectName(u"storeMapBlock"_s);
    return m_shopMapBlock;
}

// 營業時間: the switch, what the AI sees and the ways to set the hours.
QWidget *StoreSettingsSection::buildHoursBlock(QWidget *box)
{
    m_hoursSwitch = new kit::ToggleSwitch(true);
    m_hoursSwitch->setObjectName(u"storeHoursSwitch"_s);
    // The equality check keeps a switch that already matches from calling setVisibility.
    connect(m_hoursSwitch, &QAbstractButton::toggled, this, [this](bool on) {
        if (on != m_visibility.hours)
            setVisibility(m_visibility.copyWith({.hours = on}));
    });
    auto *hoursRow = new StoreStateRow(u"提供營業時間給 AI"_s, Icon::schedule, m_hoursSwitch);
    hoursRow->setObjectName(u"storeHoursRow"_s);
    QWidget *previewBox = buildHoursPreview();
    auto *hoursGroup = new kit::SettingsGroup({hoursRow, previewBox});
    auto *notConfiguredTip = new kit::AsideTip(Icon::info, u"還沒有設定全店營業時間，AI 不會提供營業時間。"_s);
    notConfiguredTip->setObjectName(u"storeHoursTip"_s);
    // Both buttons open the same hours page. renderShopCard shows the set-up button only while
    // hours are not configured, and the edit button otherwise.
    auto *setUp = linkButton(u"前往設定營業時間"_s, u"bookings.hours"_s, nullptr);
    setUp->setObjectName(u"storeHoursSetUp"_s);
    auto *edit = linkButton(u"編輯營業時間與店休"_s, u"bookings.hours"_s, nullptr);
    edit->setObjectName(u"storeHoursEdit"_s);
    // These widgets are found later by object name, so their names must stay as set.
    auto *hoursAside = tipsBox({}, {notConfiguredTip, setUp, edit});
    m_hoursBlock = new kit::SettingsBlock(
        u"營業時間（自動提供給 AI）"_s,
        u"開啟後，顧客問「今天有開嗎」「週日營業嗎」時，AI 會依預約設定裡的營業時間與店休回答，不必在知識庫另外寫。"_s,
        cardOf(hoursGroup), hoursAside, nullptr, false, box);
    m_hoursBlock->setObjectName(u"storeHoursBlock"_s);
    return m_hoursBlock;
}

// The next 14 days as the AI sees them, with its loading, failed and empty states.
QWidget *StoreSettingsSection::buildHoursPreview()
{
    auto *previewBox = new QWidget;
    auto *previewColumn = new QVBoxLayout(previewBox);
    previewColumn->setContentsMargins(theme::insets(theme::space::xl, theme::space::lg));
    previewColumn->setSpacing(theme::space::md);
    auto *head = new QHBoxLayout;
    head->setSpacing(theme::space::sm);
    auto *heading = new kit::Text(u"AI 會看到的營業時間（未來 14 天）"_s, theme::TextStyle::titleSmall,
                                  theme::Role::onSurface, previewBox);
    head->addWidget(heading, 1);
    m_hoursRefresh = new kit::IconButton(Icon::refresh, u"重新整理"_s, previewBox);
    m_hoursRefresh->setObjectName(u"storeHoursRefresh"_s);
    connect(m_hoursRefresh, &QAbstractButton::clicked, this, [this] { loadHours(); });
    head->addWidget(m_hoursRefresh);
    previewColumn->addLayout(head);
    m_hoursArea = new QWidget(previewBox);
    auto *area = new QVBoxLayout(m_hoursArea);
    area->setContentsMargins(0, 0, 0, 0);
    area->setSpacing(theme::space::sm);
    // The skeleton, failure, empty and lines widgets all share m_hoursArea. renderHoursPreview
    // chooses which are visible by looking them up by object name.
    auto *skeleton = new QWidget(m_hoursArea);
    skeleton->setObjectName(u"storeHoursSkeleton"_s);
    auto *skeletonRows = new QVBoxLayout(skeleton);
    skeletonRows->setContentsMargins(0, 0, 0, 0);
    // Three placeholder bars stand in for the lines while the first load runs.
    for (int i = 0; i < 3; ++i)
        skeletonRows->addWidget(new kit::Skeleton(std::nullopt, 16, 4, skeleton));
    area->addWidget(skeleton);
    auto *failure = new QWidget(m_hoursArea);
    failure->setObjectName(u"storeHoursError"_s);
    auto *failureRow = new QHBoxLayout(failure);
    failureRow->setContentsMargins(0, 0, 0, 0);
    failureRow->addWidget(new kit::IconView(Icon::error, theme::size::icon, theme::colorOf(theme::Role::error), failure));
    auto *failureText = new kit::Text({}, theme::TextStyle::bodyMedium, theme::Role::error, failure);
    failureText->setObjectName(u"storeHoursErrorText"_s);
    failureText->setWordWrap(true);
    failureRow->addWidget(failureText, 1);
    auto *retry = new kit::Button(u"重試"_s, kit::Button::Variant::text, std::nullopt, failure);
    retry->setObjectName(u"storeHoursRetry"_s);
    // Retry and the refresh button both call loadHours.
    connect(retry, &QAbstractButton::clicked, this, [this] { loadHours(); });
    failureRow->addWidget(retry);
    area->addWidget(failure);
    auto *empty = new kit::Text(u"設定好全店營業時間後，這裡會顯示 AI 看到的未來 14 天營業時間。"_s,
                                theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant, m_hoursArea);
    empty->setObjectName(u"storeHoursEmpty"_s);
    empty->setWordWrap(true);
    area->addWidget(empty);
    // HoursPreviewView names itself storeHoursLines, which is how renderHoursPreview finds it.
    area->addWidget(new HoursPreviewView(m_hoursArea));
    previewColumn->addWidget(m_hoursArea);
    return previewBox;
}

QWidget *StoreSettingsSection::buildKbNote(QWidget *box, const QString &title, const QString &description,
                                          const QString &text, const QString &name)
{
    auto *go = new kit::Button(u"前往知識庫"_s, kit::Button::Variant::outlined, Icon::book);
    // Opens the knowledge-base entry through app navigation.
    connect(go, &QAbstractButton::clicked, this, [] { core::AppNav::go(u"ai.kb"_s); });
    auto *callout = new kit::Callout(text, StatusTone::info, Icon::book, u"寫在「知識庫」"_s, go);
    auto *block = new kit::SettingsBlock(title, description, callout, nullptr, nullptr, false, box);
    block->setObjectName(name);
    return block;
}

void StoreSettingsSection::renderShopCard()
{
    // Recomputed on every render because the applied configuration can change between renders.
    const bool vis = m_applied && m_applied->supportsVisibility();
    m_name->setVisibility(vis, m_visibility.name);
    m_phone->setVisibility(vis, m_visibility.phone);
    m_address->setVisibility(vis, m_visibility.address);
    m_map->setVisibility(vis, m_visibility.mapUrl);
    // The first letters of a link being typed show no error yet.
    const QString url = m_map->text().trimmed();
    // An error is shown once field errors are forced or the trimmed link is longer than 8
    // characters. Example: a 5-character start shows nothing, while a 9-character one is checked.
    m_map->setError(m_showFieldErrors || url.size() > 8 ? mapUrlError() : std::nullopt);

    // The hours block appears only when the applied configuration supports shop hours and the
    // preview is not missing. Otherwise the plain note replaces both the hours block and the hours
    // note.
    const bool hoursOffered = m_applied && m_applied->supportsShopHours() && !m_previewMissing;
    m_hoursBlock->setVisible(hoursOffered);
    m_kbBlockHours->setVisible(hoursOffered);
    m_kbBlockPlain->setVisible(!hoursOffered);
    // When hours are not offered, the hidden hours controls are not updated.
    if (!hoursOffered)
        return;
    // Before any hours data has arrived, m_hours is empty and the block is treated as configured,
    // so the set-up tip stays hidden.
    const bool notConfigured = m_hours && !m_hours->configured;
    {
        // Blocks toggled, so syncing the switch does not call setVisibility again.
        const QSignalBlocker block(m_hoursSwitch);
        m_hoursSwitch->setChecked(m_visibility.hours);
    }
    // Relies on the object name set in buildHoursBlock.
    auto *row = m_hoursBlock->findChild<StoreStateRow *>(u"storeHoursRow"_s);
    // Three states: off; on but hours not configured; on with configured hours.
    row->setState(!m_visibility.hours ? u"已關閉：AI 不會提供營業時間"_s
                  : notConfigured     ? u"開啟中：設定好全店營業時間後，AI 就會依營業時間回答"_s
                                      : u"開啟中：AI 回答時會參考下方未來 14 天的營業時間"_s);
    m_hoursBlock->findChild<QWidget *>(u"storeHoursTip"_s)->setVisible(notConfigured);
    m_hoursBlock->findChild<QWidget *>(u"storeHoursSetUp"_s)->setVisible(notConfigured);
    m_hoursBlock->findChild<QWidget *>(u"storeHoursEdit"_s)->setVisible(!notConfigured);
    // Refresh is disabled while a load runs.
    m_hoursRefresh->setEnabled(!m_hoursLoading);
    renderHoursPreview();
}

void StoreSettingsSection::renderHoursPreview()
{
    auto *skeleton = m_hoursArea->findChild<QWidget *>(u"storeHoursSkeleton"_s);
    auto *failure = m_hoursArea->findChild<QWidget *>(u"storeHoursError"_s);
    auto *empty = m_hoursArea->findChild<QWidget *>(u"storeHoursEmpty"_s);
    auto *lines = m_hoursArea->findChild<HoursPreviewView *>(u"storeHoursLines"_s);
    // The skeleton shows only while no data exists yet. A reload keeps the earlier lines visible
    // instead.
    const bool loadingFirst = !m_hours && m_hoursLoading;
    // An error counts as a failure only when there is no data, so a failed reload leaves the
    // earlier lines on show.
    const bool failed = !m_hours && !m_hoursLoading && m_hoursError;
    const bool configured = m_hours && m_hours->configured;
    skeleton->setVisible(loadingFirst);
    failure->setVisible(failed);
    if (failed)
        failure->findChild<kit::Text *>(u"storeHoursErrorText"_s)->setText(u"無法取得營業時間預覽："_s + *m_hoursError);
    // Also shown before any load has started, when there is no data, no load and no error.
    empty->setVisible(!loadingFirst && !failed && !configured);
    lines->setVisible(configured);
    if (configured)
        lines->setLines(m_hours->lines(), m_visibility.hours);
}

// --- the reply rule card ---

QWidget *StoreSettingsSection::buildReplyRulesCard()
{
    auto *box = new QWidget(m_cardsBox);
    box->setObjectName(u"storeReplyRulesCard"_s);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // The older Worker's form: an update callout, made for the version and role.
    m_replyUpdate = new QWidget(box);
    m_replyUpdate->setObjectName(u"storeReplyRulesOld"_s);
    auto *oldColumn = new QVBoxLayout(m_replyUpdate);
    oldColumn->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_replyUpdate);

    // The keyword editor.
    auto *body = new QWidget;
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(theme::insets(theme::space::xl, theme::space::lgXl));
    bodyColumn->setSpacing(theme::space::md);
    auto *inputRow = new QHBoxLayout;
    inputRow->setSpacing(theme::space::sm);
    m_keywordField = new kit::TextField(body);
    m_keywordField->setObjectName(u"storeKeywordInput"_s);
    m_keywordField->setMaxLetters(kMaxKeywordLength);
    m_keywordField->editor()->setAccessibleName(u"不回覆關鍵字"_s);
    inputRow->addWidget(m_keywordField, 1);
    m_keywordAdd = new kit::Button(u"新增"_s, kit::Button::Variant::outlined, Icon::add, body);
    m_keywordAdd->setObjectName(u"storeKeywordAdd"_s);
    // As tall as the field beside it, on the same line.
    m_keywordAdd->setFixedHeight(kit::TextField::kHeight);
    inputRow->addWidget(m_keywordAdd, 0, Qt::AlignVCenter);
    bodyColumn->addLayout(inputRow);
    m_keywordErrorText = new kit::Text({}, theme::TextStyle::bodySmall, theme::Role::error, body);
    m_keywordErrorText->setObjectName(u"storeKeywordError"_s);
    m_keywordErrorText->setWordWrap(true);
    bodyColumn->addWidget(m_keywordErrorText);
    m_chips = new QWidget(body);
    m_chips->setObjectName(u"storeKeywordChips"_s);
    // The flow layout attaches itself to m_chips, which is why m_chips->layout() can take chips
    // later.
    new kit::FlowLayout(m_chips, theme::space::sm, theme::space::sm);
    bodyColumn->addWidget(m_chips);
    m_keywordCount = new kit::Text({}, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, body);
    m_keywordCount->setObjectName(u"storeKeywordCount"_s);
    bodyColumn->addWidget(m_keywordCount);
    m_keywordEmpty = new kit::Text(u"還沒有關鍵字：所有訊息都會照常由 AI 回覆。"_s, theme::TextStyle::bodyMedium,
                                   theme::Role::onSurfaceVariant, body);
    m_keywordEmpty->setObjectName(u"storeKeywordEmpty"_s);
    bodyColumn->addWidget(m_keywordEmpty);

    // Enter in the field and the add button both run addKeywords.
    connect(m_keywordField->editor(), &QLineEdit::returnPressed, this, [this] { addKeywords(); });
    connect(m_keywordAdd, &QAbstractButton::clicked, this, [this] { addKeywords(); });
    // Typing clears any pending error and re-renders so the add button's enabled state follows the
    // text.
    connect(m_keywordField->editor(), &QLineEdit::textEdited, this, [this] {
        if (m_keywordError)
            m_keywordError.reset();
        render();
    });

    m_replyEditor = new kit::SettingsBlock(
        u"不回覆關鍵字"_s,
        u"顧客傳來的訊息和關鍵字「完全相同」時，AI 不會回覆，也不會轉真人或開始預約；訊息照樣收進收件匣。"_s,
        cardOf(body),
        tipsBox({{Icon::info, u"要整句一樣才算，只包含關鍵字的訊息照常由 AI 回覆。"_s},
                 {Icon::info, u"前後空白、英文大小寫、全形半形不影響比對。"_s},
                 {Icon::info,
                  u"適合交給 LINE 官方帳號「關鍵字回應」或 Webhook 轉送的其他系統處理的指令，例如「抽獎」「會員卡」。"_s}},
                {}),
        nullptr, !m_blockAbove, box);
    m_replyEditor->setObjectName(u"storeKeywords"_s);
    column->addWidget(m_replyEditor);
    return box;
}

QAbstractButton *StoreSettingsSection::keywordAddButton() const
{
    return m_keywordAdd;
}

void StoreSettingsSection::renderReplyRulesCard()
{
    // Without skip-keyword support, the editor is replaced by the update callout.
    const bool supported = m_applied && m_applied->supportsSkipKeywords();
    m_replyEditor->setVisible(supported);
    m_replyUpdate->setVisible(!supported);
    if (!supported) {
        const bool owner = m_ws && m_ws->can(u"cloud"_s);
        // Uses the workspace's recorded worker version. When none is recorded, an "older version"
        // label takes its place.
        const QString recorded = m_ws && m_ws->workspace() && m_ws->workspace()->workerVersion
                                     ? *m_ws->workspace()->workerVersion
                                     : QString();
        const QString version = recorded.isEmpty() ? u"舊版"_s : recorded;
        // The callout is rebuilt only when the version or owner flag changes. Example: version V
        // gives "V|owner" for an owner and "V|" for anyone else.
        const QString key = version + (owner ? u"|owner"_s : u"|"_s);
        if (key != m_replyUpdateFor) {
            m_replyUpdateFor = key;
            // Deletes the previous callout block, the direct widget child of m_replyUpdate.
            qDeleteAll(m_replyUpdate->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
            QWidget *action = nullptr;
            // Only an owner gets a button that opens the cloud settings.
            if (owner) {
                auto *go = new kit::Button(u"前往更新"_s, kit::Button::Variant::filled, Icon::systemUpdate);
                go->setObjectName(u"storeGoUpdate"_s);
                connect(go, &QAbstractButton::clicked, this, [] { core::AppNav::go(u"settings.cloud"_s); });
                action = go;
            }
            const QString text = owner
                                     ? u"目前 "_s + version + u"。可以在「設定 › 雲端客服」更新，大約 1 分鐘，資料都會保留。"_s
                                     : u"目前 "_s + version + u"。請通知店主在「設定 › 雲端客服」更新。"_s;
            auto *callout = new kit::Callout(text, StatusTone::warning, Icon::systemUpdate,
                                             u"需要先把雲端客服更新到 0.13.1"_s, action);
            callout->setObjectName(u"storeKeywordsUpdate"_s);
            auto *block = new kit::SettingsBlock(u"不回覆關鍵字"_s, u"顧客傳來的訊息和關鍵字完全相同時，AI 不會回覆。"_s,
                                                 callout, nullptr, nullptr, !m_blockAbove, m_replyUpdate);
            m_replyUpdate->layout()->addWidget(block);
        }
        return;
    }
    // At kMaxKeywords the field is disabled and its placeholder says the limit is reached.
    const bool full = m_keywords.size() >= kMaxKeywords;
    m_keywordField->setPlaceholder(full ? u"已達 200 個上限"_s : u"輸入關鍵字，按 Enter 新增"_s);
    m_keywordField->setEnabled(!full);
    // Add is enabled only when there is room and the trimmed text is not empty.
    m_keywordAdd->setEnabled(!full && !m_keywordField->text().trimmed().isEmpty());
    m_keywordErrorText->setText(m_keywordError.value_or(QString()));
    m_keywordErrorText->setVisible(m_keywordError.has_value());
    renderKeywordChips();
    m_keywordCount->setText(u"共 "_s + QString::number(m_keywords.size()) + u" 個（上限 "_s
                            + QString::number(kMaxKeywords) + u"）"_s);
    m_keywordCount->setVisible(!m_keywords.isEmpty());
    m_chips->setVisible(!m_keywords.isEmpty());
    m_keywordEmpty->setVisible(m_keywords.isEmpty());
}

void StoreSettingsSection::renderKeywordChips()
{
    // The chips are rebuilt only when the keyword list differs from the one last rendered.
    if (m_chipsFor == m_keywords)
        return;
    m_chipsFor = m_keywords;
    qDeleteAll(m_chips->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    for (const QString &keyword : m_keywords) {
        auto *chip = new KeywordChip(keyword, m_chips);
        // The keyword is captured by value; removeKeyword drops its first exact match.
        connect(chip, &KeywordChip::removeRequested, this, [this, keyword] { removeKeyword(keyword); });
        m_chips->layout()->addWidget(chip);
    }
}

void StoreSettingsSection::addKeywords()
{
    if (!m_keywordField)
        return;
    QStringList pieces;
    // Splits on runs of CR/LF so a pasted list adds several keywords, and drops blank pieces.
    // Example: "a\r\n\r\n b " gives "a" and "b".
    for (const QString &piece : m_keywordField->text().split(QRegularExpression(u"[\\r\\n]+"_s))) {
        const QString t = piece.trimmed();
        if (!t.isEmpty())
            pieces.append(t);
    }
    if (pieces.isEmpty())
        return;
    // Comparison uses trimmed, lower-cased text, so "ABC" repeats "abc".
    QSet<QString> known;
    for (const QString &k : std::as_const(m_keywords))
        known.insert(k.trimmed().toLower());
    QStringList accepted;
    std::optional<QString> stopError;
    std::optional<QString> firstRepeat;
    // Stops at the first piece that is too long or when the limit is reached, keeping the pieces
    // accepted before it. Example: with 199 keywords, pasting three new ones accepts one and sets
    // the limit error.
    for (const QString &piece : std::as_const(pieces)) {
        if (piece.size() > kMaxKeywordLength) {
            const QString shown = piece.size() > 12 ? piece.left(12) + u"…"_s : piece;
            stopError = u"「"_s + shown + u"」太長（上限 "_s + QString::number(kMaxKeywordLength) + u" 字）"_s;
            break;
        }
        if (m_keywords.size() + accepted.size() >= kMaxKeywords) {
            stopError = u"最多 200 個關鍵字"_s;
            break;
        }
        const QString key = piece.trimmed().toLower();
        // Repeats, including repeats within the same paste, are skipped; only the first one is
        // remembered for the message.
        if (known.contains(key)) {
            if (!firstRepeat)
                firstRepeat = piece;
            continue;
        }
        known.insert(key);
        accepted.append(piece.trimmed());
    }
    m_keywords.append(accepted);
    m_barMessage.reset();
    // Which error wins: a stop error first; then the repeat message, but only when nothing was
    // accepted; otherwise the error is cleared. Example: adding "A" when "a" exists reports it is
    // already in the list.
    if (stopError)
        m_keywordError = stopError;
    else if (accepted.isEmpty() && firstRepeat)
        m_keywordError = u"「"_s + *firstRepeat + u"」已經在清單裡"_s;
    else
        m_keywordError.reset();
    // After a stop, the field keeps its text so the user can fix it. Otherwise it is cleared, even
    // if repeats were skipped.
    if (!stopError)
        m_keywordField->setText(QString());
    render();
    // Focus returns only while the field is enabled; it is disabled once the list is full.
    if (m_keywordField->isEnabled())
        m_keywordField->editor()->setFocus(Qt::OtherFocusReason);
}

void StoreSettingsSection::removeKeyword(const QString &keyword)
{
    // Removes only the first exact match. A keyword that is absent changes nothing, but the error
    // is still cleared and the view re-rendered.
    const qsizetype at = m_keywords.indexOf(keyword);
    if (at >= 0)
        m_keywords.removeAt(at);
    m_keywordError.reset();
    m_barMessage.reset();
    render();
}

// --- the automatic reply card ---

QWidget *StoreSettingsSection::buildAutoReplyCard()
{
    auto *box = new QWidget(m_cardsBox);
    box->setObjectName(u"storeAutoReplyCard"_s);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_autoSwitch = new kit::ToggleSwitch(true);
    m_autoSwitch->setObjectName(u"storeAutoReplySwitch"_s);
    // Same guard as the hours switch: only a real change calls setAutoReplyOn.
    connect(m_autoSwitch, &QAbstractButton::toggled, this, [this](bool on) {
        if (on != m_autoReplyOn)
            setAutoReplyOn(on);
    });
    auto *autoRow = new StoreStateRow(u"啟用自動回覆"_s, Icon::bolt, m_autoSwitch);
    autoRow->setObjectName(u"storeAutoReplyRow"_s);
    auto *first = new kit::SettingsBlock(u"自動回覆"_s, u"關閉後，顧客加入好友時不會自動傳送歡迎訊息。"_s,
                                         cardOf(autoRow), nullptr, nullptr, !m_blockAbove, box);
    column->addWidget(first);

    auto *fields = new QWidget;
    auto *fieldColumn = new QVBoxLayout(fields);
    fieldColumn->setContentsMargins(0, 0, 0, 0);
    fieldColumn->setSpacing(0);
    // Reparents each input into fields and shows it again. The divider flag is false only for the
    // first field.
    const auto field = [fields](const QString &title, Icon icon, const QString &description, kit::MessageField *input,
                                bool divider) {
        input->setParent(fields);
        input->show();
        return new kit::FieldBlock(title, input, description, icon, nullptr, divider, fields);
    };
    fieldColumn->addWidget(field(
        u"加入好友歡迎訊息"_s, Icon::personAdd,
        u"顧客加入官方帳號好友時傳送。請記得關閉 LINE 官方帳號後台內建的歡迎訊息，避免重複。"_s, m_greeting, false));
    fieldColumn->addWidget(field(
        u"轉接真人訊息"_s, Icon::supportAgent,
        u"顧客輸入「真人」「客服」「轉接」或點選單的聯絡客服時傳送，對話會轉為「待人工」。"_s, m_handoffMsg, true));
    fieldColumn->addWidget(field(u"無法回答時的訊息"_s, Icon::help,
                                 u"AI 找不到答案、逾時或今日額度用完時傳送，並轉為「待人工」。"_s, m_fallbackMsg,
                                 true));
    auto *goAi = linkButton(u"前往 AI 客服"_s, u"ai.kb"_s, nullptr);
    auto *messages = new kit::SettingsBlock(
        u"訊息內容"_s, u"顧客在特定情況下會自動收到的訊息。"_s, cardOf(fields),
        tipsBox({{Icon::info, u"AI 的系統風格指令、知識庫與額度請到「AI 客服」設定。"_s}}, {goAi}), nullptr, false,
        box);
    messages->setObjectName(u"storeMessages"_s);
    column->addWidget(messages);

    m_closeBox = new kit::Select;
    m_closeBox->setObjectName(u"storeCloseHours"_s);
    // Each item's data holds its hours. activated fires only on user choice, not when
    // renderAutoReplyCard sets the index.
    for (int hours : kCloseChoices)
        m_closeBox->addItem(closeLabel(hours), hours);
    connect(m_closeBox, &QComboBox::activated, this, [this](int index) {
        setAutoCloseHours(m_closeBox->itemData(index).toInt());
    });
    auto *closeRow = new StoreStateRow(u"自動結案"_s, Icon::calendarCheck, m_closeBox);
    closeRow->setObjectName(u"storeCloseRow"_s);
    m_closeBlock = new kit::SettingsBlock(u"待人工對話"_s,
                                          u"轉為「待人工」後一直沒有新進度的對話，可以自動結案並交回 AI 回覆。"_s,
                                          cardOf(closeRow), nullptr, nullptr, false, box);
    m_closeBlock->setObjectName(u"storeCloseBlock"_s);
    column->addWidget(m_closeBlock);
    return box;
}

void StoreSettingsSection::renderAutoReplyCard()
{
    {
        const QSignalBlocker block(m_autoSwitch);
        m_autoSwitch->setChecked(m_autoReplyOn);
    }
    m_autoCard->findChild<StoreStateRow *>(u"storeAutoReplyRow"_s)
        ->setState(m_autoReplyOn ? u"開啟中：加入好友時自動傳送歡迎訊息"_s : u"已關閉：加入好友時不會自動傳送歡迎訊息"_s);
    // The auto-close block appears only when the applied configuration supports it.
    const bool closeOffered = m_applied && m_applied->supportsAutoClose();
    m_closeBlock->setVisible(closeOffered);
    if (!closeOffered)
        return;
    const int h = m_closeHours;
    m_closeBlock->findChild<StoreStateRow *>(u"storeCloseRow"_s)
        ->setState(h != 0 ? u"顧客最後一則訊息超過 "_s + QString::number(h) + u" 小時沒有新進度，自動結案並交回 AI 回覆"_s
                          : u"關閉：轉為「待人工」的對話會一直等你處理"_s);
    // indexOf gives -1 for hours outside kCloseChoices. Setting index -1 clears the selection so
    // the placeholder shows the value. Example: 36 shows "36 小時".
    const int index = int(kCloseChoices.indexOf(h));
    // Keeps the select's index-change signals quiet while syncing it to the stored value.
    const QSignalBlocker block(m_closeBox);
    m_closeBox->setPlaceholderText(index < 0 ? QString::number(h) + u" 小時"_s : QString());
    m_closeBox->setCurrentIndex(index);
}

} // namespace settings

namespace settings {

KeywordChip::KeywordChip(const QString &keyword, QWidget *parent) : QWidget(parent), m_keyword(keyword)
{
    setObjectName(u"storeKeywordChip"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(theme::space::md, 2, 2, 2);
    row->setSpacing(2);
    row->addWidget(new kit::Text(keyword, theme::TextStyle::labelLarge, theme::Role::onSurface, this));
    auto *remove = new kit::IconButton(Icon::close, u"移除"_s, this, theme::size::iconSmall);
    // A small close icon in a 24-pixel box keeps the chip compact.
    remove->setBoxSize(24);
    remove->setObjectName(u"storeKeywordRemove"_s);
    m_remove = remove;
    row->addWidget(remove);
    // The chip only signals; the section decides which keyword to remove.
    connect(remove, &QAbstractButton::clicked, this, [this] { Q_EMIT removeRequested(); });
    theme::whenThemeChanges(this, [this] { update(); });
}

void KeywordChip::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto &s = theme::AppTheme::scheme();
    p.setPen(QPen(theme::AppTheme::tokens().border, 1));
    p.setBrush(s.surfaceContainerLow);
    // The half-pixel inset keeps the 1-pixel border on the pixel grid, and a radius of half the
    // height makes the ends fully round.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
}

} // namespace settings
