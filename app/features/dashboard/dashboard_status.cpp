/*
 * Builds the dashboard's status widgets: a recent-notifications card, a first-setup card and a
 * cloud-service card. The cards decide nothing themselves; they draw values from `ago`,
 * `recentStyle`, `setupSteps`, `currentStep` and `CloudFacts`. RecentCard feeds a capped list
 * model, which a painting delegate draws into a list view sized to its rows, and swaps in an empty
 * state when there is nothing to list. FirstSetupCard repaints five StepRow widgets from a
 * `WorkspaceController` on each `setState` call, and CloudCard copies one `CloudFacts` into its
 * rows on each `setFacts` call. Each constructor's callbacks run on clicks only when non-empty.
 */
#include "features/dashboard/dashboard_status.h"

#include "core/workspace_controller.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/button.h"
#include "widgets/common/callout.h"
#include "widgets/common/empty_state.h"
#include "widgets/common/settings_layout.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/status_tone.h"
#include "widgets/common/text.h"

#include <QBoxLayout>
#include <QPainter>

using namespace Qt::StringLiterals;
using kit::Icon;
using kit::StatusTone;

namespace dashboard {

namespace {

// Side of the rounded square behind a notification's icon; the radius below is 0.3 of it.
constexpr int kTile = 32;
constexpr double kTileRadius = 9.6;
// Width of the label column shared by every key/value row in CloudCard.
constexpr int kLabelWidth = 118;
constexpr double kStepLine = 1.5;
// Extra height below every step row except the last, giving the connector line room to reach the
// next circle.
constexpr int kStepGap = theme::space::lg;  // between one step's text and the next circle
// Preferred width reported by both recent rows and step rows; layouts may stretch or shrink it.
constexpr int kStatusWidth = 300;

// Padding shared by FirstSetupCard and CloudCard: mdLg on top, xl on the other three sides.
QMargins cardPadding()
{
    return {theme::space::xl, theme::space::mdLg, theme::space::xl, theme::space::xl};
}

} // namespace

// --- RecentModel ---

void RecentModel::setItems(const QList<core::AppNotification> &items, const QDateTime &now)
{
    // Only the first kMaxRows (6) notifications are kept, so ten items give six rows. Each
    // relative time is computed once here against the given `now` rather than at paint time.
    const QList<core::AppNotification> shown = items.mid(0, kMaxRows);
    QStringList ago;
    for (const core::AppNotification &n : shown)
        ago << dashboard::ago(n.createdAt, now);
    // With an unchanged row count the rows are swapped in place and a single dataChanged covers
    // them all. No refit is needed because the view's height depends only on the count.
    if (shown.size() == m_items.size()) {
        m_items = shown;
        m_ago = ago;
        // With no rows, index(0) would be invalid, so no signal is sent.
        if (!m_items.isEmpty())
            Q_EMIT dataChanged(index(0), index(int(m_items.size()) - 1));
        return;
    }
    // A count change needs a full reset; RecentCard listens for modelReset to refit the view's
    // height.
    beginResetModel();
    m_items = shown;
    m_ago = ago;
    endResetModel();
}

int RecentModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent never has children.
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant RecentModel::data(const QModelIndex &index, int role) const
{
    // Guards against an index the view still holds after the items shrank.
    if (!index.isValid() || index.row() >= m_items.size())
        return {};
    const core::AppNotification &n = m_items[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    // DisplayRole returns the title too, so any default view or delegate also shows it.
    case TitleRole: return n.displayTitle();
    case BodyRole: return n.body;
    // `m_ago` is always assigned alongside `m_items`, so rows line up; value() yields an empty
    // string past the end.
    case AgoRole: return m_ago.value(index.row());
    case TypeRole: return n.type;
    case Qt::AccessibleTextRole: return QString(n.displayTitle() + u" "_s + n.body);
    default: return {};
    }
}

// --- RecentDelegate ---

QSize RecentDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // Every row has the same size, which matches `setUniformItemSizes` and `fitRows` (rows ×
    // kRowHeight).
    return {kStatusWidth, kRowHeight};
}

void RecentDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto &t = theme::AppTheme::tokens();
    const auto &s = theme::AppTheme::scheme();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const QRectF row = QRectF(option.rect);
    // The hover fill relies on the mouse tracking turned on in RecentView.
    if (option.state & QStyle::State_MouseOver) {
        p->setPen(Qt::NoPen);
        p->setBrush(t.hover);
        p->drawRoundedRect(row, theme::radius::control, theme::radius::control);
    }
    // The notification type picks the tile's icon and tone through recentStyle.
    const RecentStyle style = recentStyle(index.data(RecentModel::TypeRole).toString());
    const kit::ToneColors tone = kit::toneColors(style.tone);
    const double pad = theme::space::sm;
    // The tile sits `pad` in from the row's left edge, centered vertically.
    const QRectF tile(row.left() + pad, row.center().y() - kTile / 2.0, kTile, kTile);
    p->setPen(Qt::NoPen);
    p->setBrush(tone.fill);
    p->drawRoundedRect(tile, kTileRadius, kTileRadius);
    const double icon = theme::size::iconMedium;
    // Neutral icons take the tone's text color; every other tone uses its solid color.
    kit::paintIcon(p, QRectF(tile.center().x() - icon / 2, tile.center().y() - icon / 2, icon, icon), style.icon,
                   style.tone == StatusTone::neutral ? tone.text : kit::toneSolid(style.tone));

    const QString ago = index.data(RecentModel::AgoRole).toString();
    const QFont agoFont = theme::font(theme::TextStyle::bodySmall, theme::fontSize::caption);
    const QFontMetrics af(agoFont);
    // The time text is laid out first from the right edge, and its width plus an md gap is
    // reserved. With a 40 px time, the title column ends 40 + md left of the padded edge.
    double right = row.right() - pad;
    if (!ago.isEmpty()) {
        const double w = af.horizontalAdvance(ago);
        p->setFont(agoFont);
        p->setPen(t.textFaint);
        p->drawText(QRectF(right - w, row.top(), w, row.height()), Qt::AlignVCenter | Qt::AlignRight, ago);
        right -= w + theme::space::md;
    }
    const double x = tile.right() + theme::space::md;
    // Clamped at zero so a very narrow row still hands elidedText a non-negative width.
    const double w = std::max(0.0, right - x);
    const QString title = index.data(RecentModel::TitleRole).toString();
    const QString body = index.data(RecentModel::BodyRole).toString();
    const QFont titleFont = theme::font(theme::TextStyle::titleSmall, theme::fontSize::compact);
    const QFont bodyFont = theme::font(theme::TextStyle::bodySmall);
    const QFontMetrics tf(titleFont);
    const QFontMetrics bf(bodyFont);
    // The text block is the title alone, or title, xxs gap and body; the next line centers that
    // block in the row.
    const double total = tf.height() + (body.isEmpty() ? 0 : theme::space::xxs + bf.height());
    const double top = row.center().y() - total / 2;
    p->setFont(titleFont);
    p->setPen(s.onSurface);
    p->drawText(QRectF(x, top, w, tf.height()), Qt::AlignVCenter | Qt::AlignLeft,
                tf.elidedText(title, Qt::ElideRight, int(w)));
    if (!body.isEmpty()) {
        p->setFont(bodyFont);
        p->setPen(s.onSurfaceVariant);
        p->drawText(QRectF(x, top + tf.height() + theme::space::xxs, w, bf.height()), Qt::AlignVCenter | Qt::AlignLeft,
                    bf.elidedText(body, Qt::ElideRight, int(w)));
    }
    // Undoes the save above so the hover brush, fonts and pens don't leak into the next row
    // painted with this painter.
    p->restore();
}

// --- RecentCard ---

namespace {

// A list of a few fixed-height rows that is exactly as tall as they are.
class RecentView : public QListView
{
public:
    // No frame, no scroll bars and a transparent background: the card's body shows through, and
    // the height always fits the rows. NoSelection means a click only opens an item.
    explicit RecentView(QWidget *parent) : QListView(parent)
    {
        setFrameShape(QFrame::NoFrame);
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        setUniformItemSizes(true);
        setMouseTracking(true);
        setSelectionMode(QAbstractItemView::NoSelection);
        setFocusPolicy(Qt::TabFocus);
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        viewport()->setAutoFillBackground(false);
        setAutoFillBackground(false);
        setStyleSheet(u"QListView { background: transparent; }"_s);
        viewport()->setCursor(Qt::PointingHandCursor);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

    // Height is rows × kRowHeight: six rows give 360 px, none give 0. The fixed vertical policy
    // makes layouts keep that height.
    void fitRows()
    {
        const int rows = model() ? model()->rowCount() : 0;
        setFixedHeight(rows * RecentDelegate::kRowHeight);
    }
};

} // namespace

RecentCard::RecentCard(std::function<void(const core::AppNotification &)> onOpen, QWidget *parent)
    : kit::SectionCard(u"最近動態"_s, {}, Icon::history, new QWidget,
                       QMargins(theme::space::md, theme::space::sm, theme::space::md, theme::space::md), nullptr,
                       u"overview"_s, false, parent)
{
    setObjectName(u"recentCard"_s);
    auto *column = new QVBoxLayout(body());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_model = new RecentModel(this);
    auto *view = new RecentView(body());
    view->setObjectName(u"recentList"_s);
    view->setItemDelegate(new RecentDelegate(view));
    view->setModel(m_model);
    view->fitRows();
    m_view = view;
    // The row is rechecked against the current items before calling `onOpen`, and an empty
    // `onOpen` is skipped.
    connect(view, &QAbstractItemView::clicked, this, [this, onOpen](const QModelIndex &index) {
        if (index.isValid() && index.row() < m_model->items().size() && onOpen)
            onOpen(m_model->items().at(index.row()));
    });
    // Refits only on reset; in-place updates keep the count and therefore the height.
    connect(m_model, &QAbstractItemModel::modelReset, view, [view] { view->fitRows(); });
    column->addWidget(view);
    kit::EmptyState::Options options;
    options.group = u"overview"_s;
    options.compact = true;
    m_empty = new kit::EmptyState(Icon::bell, u"目前沒有新動態"_s,
                                  u"App 開啟後收到的新預約、取消改期與轉真人會顯示在這裡。"_s, options, body());
    m_empty->setObjectName(u"recentEmpty"_s);
    column->addWidget(m_empty);
    column->addStretch(1);
    // The card starts in its empty state.
    setItems({}, QDateTime::currentDateTime());
}

void RecentCard::setItems(const QList<core::AppNotification> &items, const QDateTime &now)
{
    m_model->setItems(items, now);
    // Visibility follows the list passed in, not the capped model; any non-empty list shows the
    // view.
    m_view->setVisible(!items.isEmpty());
    m_empty->setVisible(items.isEmpty());
}

// --- StepRow ---

StepRow::StepRow(int position, QWidget *parent) : QWidget(parent), m_position(position)
{
    // Names are 1-based: position 0 becomes "setupStep-1".
    setObjectName(u"setupStep-"_s + QString::number(position + 1));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Colors are read at paint time, so a theme change only needs a repaint.
    theme::whenThemeChanges(this, [this] { QWidget::update(); });
}

void StepRow::setStep(const Step &step, bool current, bool last)
{
    m_step = step;
    m_current = current;
    m_last = last;
    setAccessibleName(step.title);
    QWidget::update();
}

QSize StepRow::sizeHint() const
{
    const QFontMetrics tf(theme::font(theme::TextStyle::titleSmall));
    const QFontMetrics hf(theme::font(theme::TextStyle::bodySmall));
    const int text = tf.height() + theme::space::xxs + hf.height();
    // Height is the larger of the 28 px circle and the title + xxs + hint block, plus kStepGap on
    // every row but the last.
    return {kStatusWidth, std::max(kCircle, text) + (m_last ? 0 : kStepGap)};
}

QSize StepRow::minimumSizeHint() const
{
    // A zero minimum width lets the row shrink; paintEvent elides the text to fit.
    return {0, sizeHint().height()};
}

void StepRow::paintEvent(QPaintEvent *)
{
    const auto &t = theme::AppTheme::tokens();
    const auto &s = theme::AppTheme::scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by 0.75, half of kStepLine's 1.5, so the circle's stroke stays inside the 28 px box.
    const QRectF circle(0.75, 0.75, kCircle - 1.5, kCircle - 1.5);
    if (!m_last) {
        // The connector runs from xs below the circle to the row's bottom. It is primary once this
        // step is done, border-colored otherwise, and absent on the last row.
        p.setPen(QPen(m_step.done ? s.primary : t.border, kStepLine));
        const double x = kCircle / 2.0;
        p.drawLine(QPointF(x, kCircle + theme::space::xs), QPointF(x, height()));
    }
    QFont number = theme::font(theme::TextStyle::labelLarge, 0, 700);
    // Three looks: done is a filled primary circle with a check; current is a primary outline with
    // the number; later is a strong-border outline with the number. The number is position + 1.
    if (m_step.done) {
        p.setPen(Qt::NoPen);
        p.setBrush(s.primary);
        p.drawEllipse(circle);
        const double icon = theme::size::iconSmall;
        kit::paintIcon(&p, QRectF(circle.center().x() - icon / 2, circle.center().y() - icon / 2, icon, icon),
                       Icon::check, s.onPrimary);
    } else if (m_current) {
        p.setPen(QPen(s.primary, kStepLine));
        p.setBrush(s.primaryContainer);
        p.drawEllipse(circle);
        p.setFont(number);
        p.setPen(s.primary);
        p.drawText(circle, Qt::AlignCenter, QString::number(m_position + 1));
    } else {
        p.setPen(QPen(t.borderStrong, kStepLine));
        p.setBrush(s.surface);
        p.drawEllipse(circle);
        p.setFont(number);
        p.setPen(s.onSurfaceVariant);
        p.drawText(circle, Qt::AlignCenter, QString::number(m_position + 1));
    }
    const double x = kCircle + theme::space::md;
    const double w = std::max(0.0, width() - x);
    // The current step's title is drawn at weight 600, the others at 500.
    const QFont titleFont = theme::font(theme::TextStyle::titleSmall, 0, m_current ? 600 : 500);
    const QFont hintFont = theme::font(theme::TextStyle::bodySmall);
    const QFontMetrics tf(titleFont);
    const QFontMetrics hf(hintFont);
    // Centers the title and hint block on the circle; when the block is taller than 28 px the
    // clamp starts it at the top.
    const double top = std::max(0.0, (kCircle - tf.height() - theme::space::xxs - hf.height()) / 2.0);
    p.setFont(titleFont);
    p.setPen(m_step.done ? s.onSurfaceVariant : s.onSurface);
    p.drawText(QRectF(x, top, w, tf.height()), Qt::AlignVCenter | Qt::AlignLeft,
               tf.elidedText(m_step.title, Qt::ElideRight, int(w)));
    p.setFont(hintFont);
    p.setPen(t.textFaint);
    p.drawText(QRectF(x, top + tf.height() + theme::space::xxs, w, hf.height()), Qt::AlignVCenter | Qt::AlignLeft,
               hf.elidedText(m_step.hint, Qt::ElideRight, int(w)));
}

// --- FirstSetupCard ---

FirstSetupCard::FirstSetupCard(std::function<void()> onSetup, QWidget *parent)
    : kit::SectionCard(u"開始使用"_s, u"依序完成以下步驟，LINE 客服就會在你的 Cloudflare 帳號上 24 小時運作。"_s,
                       Icon::rocket, new QWidget, cardPadding(),
                       new kit::Button(u"開始設定"_s, kit::Button::Variant::filled), u"overview"_s, false, parent)
{
    setObjectName(u"firstSetupCard"_s);
    // Runs before the body gets any widgets, so the header's button is the only kit::Button found
    // under the card.
    m_button = findChild<kit::Button *>();
    m_button->setObjectName(u"firstSetupButton"_s);
    connect(m_button, &QAbstractButton::clicked, this, [onSetup] {
        if (onSetup)
            onSetup();
    });
    auto *column = new QVBoxLayout(body());
    column->setContentsMargins(0, theme::space::xs, 0, 0);
    column->setSpacing(0);
    // Five rows; setState reads steps[i] for each row, so setupSteps must give at least five
    // steps.
    for (int i = 0; i < 5; ++i) {
        auto *row = new StepRow(i, body());
        column->addWidget(row);
        m_rows.append(row);
    }
    m_error = new kit::Text({}, theme::TextStyle::bodySmall, theme::Role::error, body());
    m_error->setObjectName(u"firstSetupError"_s);
    m_error->setWordWrap(true);
    column->addSpacing(theme::space::sm);
    column->addWidget(m_error);
    column->addStretch(1);
}

void FirstSetupCard::setState(core::WorkspaceController *ws)
{
    // A null controller is treated as having no workspace record.
    const std::optional<models::Workspace> record = ws ? ws->workspace() : std::nullopt;
    m_button->setText(record ? u"繼續設定"_s : u"開始設定"_s);
    // The button stays disabled until the controller reports it has loaded.
    m_button->setEnabled(ws && ws->loaded());
    const QList<Step> steps = setupSteps(record);
    // Only the row at currentStep's index gets the highlighted circle, and only the final row
    // drops its connector.
    const int current = currentStep(steps);
    for (int i = 0; i < m_rows.size(); ++i)
        m_rows[i]->setStep(steps[i], i == current, i == m_rows.size() - 1);
    const std::optional<QString> error = ws ? ws->error() : std::nullopt;
    m_error->setText(error.value_or(QString()));
    // The error line is hidden when absent or empty.
    m_error->setVisible(error && !error->isEmpty());
}

// --- CloudCard ---

namespace {

// Value cell for a key/value row: weight 500, wrapped and selectable by mouse.
kit::Text *valueText(QWidget *parent)
{
    auto *v = new kit::Text({}, theme::TextStyle::bodyMedium, theme::Role::onSurface, parent);
    v->setTextStyle(theme::TextStyle::bodyMedium, 0, 500);
    v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    v->setWordWrap(true);
    return v;
}

// The header's trailing widget: the state pill and the refresh button side by side. The
// constructor later finds both again with findChild under header().
QWidget *pillTrailing(kit::StatusPill *pill, kit::IconButton *refresh)
{
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(theme::space::xs);
    row->addWidget(pill, 0, Qt::AlignVCenter);
    row->addWidget(refresh, 0, Qt::AlignVCenter);
    return box;
}

} // namespace

CloudCard::CloudCard(std::function<void()> onRefresh, std::function<void()> onUpdate, std::function<void()> onConnect,
                     QWidget *parent)
    : kit::SectionCard(u"雲端客服"_s, u"在你的 Cloudflare 帳號上 24 小時運作"_s, Icon::cloud, new QWidget, cardPadding(),
                       pillTrailing(new kit::StatusPill(u"檢查中"_s, StatusTone::neutral, std::nullopt, true),
                                    new kit::IconButton(Icon::refresh, u"重新整理"_s)),
                       u"settings.cloud"_s, false, parent)
{
    setObjectName(u"cloudCard"_s);
    // The LINE pill lives in the body, so the only StatusPill under the header is the state pill.
    m_pill = header()->findChild<kit::StatusPill *>();
    m_pill->setObjectName(u"cloudStatePill"_s);
    m_refresh = header()->findChild<kit::IconButton *>();
    m_refresh->setObjectName(u"cloudRefresh"_s);
    connect(m_refresh, &QAbstractButton::clicked, this, [onRefresh] {
        if (onRefresh)
            onRefresh();
    });
    auto *column = new QVBoxLayout(body());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_account = valueText(body());
    // The account row is kept so setFacts can hide it from non-owners.
    m_accountRow = new kit::KeyValueRow(u"Cloudflare 帳號"_s, {}, std::nullopt, kLabelWidth, m_account, body());
    column->addWidget(m_accountRow);
    m_version = valueText(body());
    column->addWidget(new kit::KeyValueRow(u"版本"_s, {}, std::nullopt, kLabelWidth, m_version, body()));
    m_cron = valueText(body());
    column->addWidget(new kit::KeyValueRow(u"排程"_s, {}, std::nullopt, kLabelWidth, m_cron, body()));
    auto *lineBox = new QWidget(body());
    auto *lineRow = new QHBoxLayout(lineBox);
    lineRow->setContentsMargins(0, 0, 0, 0);
    m_line = new kit::StatusPill(u"尚未連接"_s, StatusTone::neutral, std::nullopt, true, {}, lineBox);
    m_line->setObjectName(u"cloudLinePill"_s);
    lineRow->addWidget(m_line);
    lineRow->addStretch(1);
    column->addWidget(new kit::KeyValueRow(u"LINE"_s, {}, std::nullopt, kLabelWidth, lineBox, body()));

    m_update = new kit::Button(u"更新"_s, kit::Button::Variant::filled);
    m_update->setObjectName(u"cloudUpdate"_s);
    connect(m_update, &QAbstractButton::clicked, this, [onUpdate] {
        if (onUpdate)
            onUpdate();
    });
    // The update button sits inside the callout, so hiding the callout hides it as well; setFacts
    // also toggles the button on its own.
    m_callout = new kit::Callout({}, StatusTone::brand, Icon::systemUpdate, {}, m_update, body());
    m_callout->setObjectName(u"cloudUpdateCallout"_s);
    column->addSpacing(theme::space::md);
    column->addWidget(m_callout);
    m_connect = new kit::Button(u"連接 LINE 官方帳號"_s, kit::Button::Variant::filled, Icon::link, body());
    m_connect->setObjectName(u"cloudConnectLine"_s);
    connect(m_connect, &QAbstractButton::clicked, this, [onConnect] {
        if (onConnect)
            onConnect();
    });
    column->addWidget(m_connect, 0, Qt::AlignLeft);
    m_error = new kit::Text({}, theme::TextStyle::bodySmall, theme::Role::error, body());
    m_error->setObjectName(u"cloudError"_s);
    m_error->setWordWrap(true);
    column->addSpacing(theme::space::sm);
    column->addWidget(m_error);
    column->addStretch(1);
}

void CloudCard::setFacts(const CloudFacts &facts, bool owner, const QString &cfAccount)
{
    // Every widget is refreshed from the struct, so repeated calls fully replace the previous
    // state; a copy is kept for facts().
    m_facts = facts;
    m_pill->setLabel(facts.pill);
    m_pill->setTone(facts.tone);
    m_accountRow->setVisible(owner);
    // An empty account shows "—".
    m_account->setText(cfAccount.isEmpty() ? u"—"_s : cfAccount);
    m_version->setText(facts.version);
    m_cron->setText(facts.cron);
    m_line->setLabel(facts.line ? u"已連接"_s : u"尚未連接"_s);
    m_line->setTone(facts.line ? StatusTone::success : StatusTone::neutral);
    // The callout shows only when upgradeText is present; otherwise its message is cleared.
    m_callout->setVisible(facts.upgradeText.has_value());
    m_callout->setMessage(facts.upgradeText.value_or(QString()));
    m_update->setVisible(facts.updateButton);
    m_connect->setVisible(facts.connectButton);
    m_error->setText(facts.error.value_or(QString()));
    m_error->setVisible(facts.error.has_value() && !facts.error->isEmpty());
}

// Looks a value up by the same label text the constructor gave each row; an unknown label returns
// an empty string. For "LINE" it returns the pill's "已連接" or "尚未連接".
QString CloudCard::value(const QString &label) const
{
    if (label == u"Cloudflare 帳號"_s)
        return m_account->text();
    if (label == u"版本"_s)
        return m_version->text();
    if (label == u"排程"_s)
        return m_cron->text();
    if (label == u"LINE"_s)
        return m_line->label();
    return {};
}

} // namespace dashboard
