/*
 * Builds the widgets that booking screens share: a page header that gains an online switch once a
 * booking store is reachable, section cards and field labels, a two-item layout that sits side by
 * side or stacks by width, loading, empty, error and stale states, a fading sync spinner, and
 * integer and minute steppers. makeSettingsStack and showSettingsState work as a pair over one
 * stack of loading, error and content pages, picked from the store's state. In the steppers, each
 * BookingStepButton reports taps and long presses, a subclass's report() clamps or snaps the new
 * value, and step() either hands it to the owner's callback or, after keepSteps(), stores it and
 * emits stepped. fieldOf wraps a stepper as a kit::FieldWidget<int> through that same stepped
 * signal.
 */
#include "features/booking/kit/booking_views.h"

#include "features/booking/data/booking_store.h"
#include "theme/app_theme.h"
#include "theme/colors.h"
#include "theme/metrics.h"
#include "features/booking/kit/booking_online_switch.h"
#include "features/booking/kit/booking_status.h"
#include "widgets/common/app_card.h"
#include "widgets/common/button.h"
#include "widgets/common/editor_form.h"
#include "widgets/common/empty_state.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/skeleton.h"
#include "widgets/common/spinner.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"

#include <QAbstractScrollArea>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedWidget>
#include <QTimer>
#include <QVariantAnimation>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace booking {

namespace {

// Given as the group to the section cards, form-section headers and empty views below.
const QString kGroup = u"bookings"_s;

// Centres content and scrolls it when the height is short.
QWidget *centredScrolling(QWidget *owner, QWidget *content)
{
    // The layout reparents content into box, and the two equal stretches split any spare height,
    // so content sits in the vertical middle; once content is taller than the viewport, the scroll
    // area scrolls it instead.
    auto *scroll = new kit::ScrollArea(owner);
    auto *box = new QWidget;
    auto *v = new QVBoxLayout(box);
    v->setContentsMargins(0, 0, 0, 0);
    v->addStretch(1);
    // The state keeps itself within its own width, centred.
    v->addWidget(content);
    v->addStretch(1);
    scroll->setContent(box);
    return scroll;
}

} // namespace

// --- BookingPageHeader ---

static QWidget *switchSlot()
{
    // An empty, hidden slot with a zero-margin row. It is made before the base header so it can
    // lead the actions list, and the constructor finds it again by this object name.
    auto *slot = new QWidget;
    slot->setObjectName(u"bookingSwitchSlot"_s);
    auto *row = new QHBoxLayout(slot);
    row->setContentsMargins(0, 0, 0, 0);
    slot->hide();
    return slot;
}

// The slot is prepended, so the switch always comes before the caller's actions. findStore runs at
// once in case the parent chain already reaches a store.
BookingPageHeader::BookingPageHeader(const QString &title, const QString &subtitle, const QList<QWidget *> &actions,
                                     QWidget *parent)
    : kit::PageHeader(title, subtitle, QList<QWidget *>{switchSlot()} + actions, nullptr, std::nullopt, true, parent)
{
    setObjectName(u"bookingPageHeader"_s);
    // The first action is the switch's place, empty until a store is found.
    m_slot = findChild<QWidget *>(u"bookingSwitchSlot"_s);
    findStore();
}

// A header built before it sits under a store scope gets another try each time it is reparented or
// shown. Once the switch exists, findStore returns at once.
bool BookingPageHeader::event(QEvent *event)
{
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        findStore();
    return kit::PageHeader::event(event);
}

void BookingPageHeader::findStore()
{
    // At most one switch is ever made per header.
    if (m_switch || !m_slot)
        return;
    // A null store means none is reachable from here yet; a later ParentChange or Show event tries
    // again.
    core::BookingData *store = core::BookingDataScope::maybeOf(this);
    if (!store)
        return;
    m_switch = new BookingOnlineSwitch(store, m_slot);
    m_slot->layout()->addWidget(m_switch);
    // The slot's visibility follows store->loaded() as it is at the moment the switch is made.
    m_slot->setVisible(store->loaded());
}

// --- cards and fields ---

QMargins BookingSectionCard::effectiveInset(QMargins inset)
{
    // Keeps the other sides as given and raises only the top to at least 12: a top of 4 becomes
    // 12, and a top of 20 stays 20.
    inset.setTop(std::max(inset.top(), 12));
    return inset;
}

BookingSectionCard::BookingSectionCard(const QString &title, const QString &subtitle, kit::Icon icon,
                                       QWidget *trailing, QWidget *content, QMargins inset, QWidget *parent)
    : kit::SectionCard(title, subtitle, icon, content, effectiveInset(inset), trailing, kGroup, false, parent)
{
}

BookingFormSection::BookingFormSection(const QString &title, const QString &subtitle, kit::Icon icon,
                                       QWidget *trailing, const QList<QWidget *> &children, QWidget *parent)
    : kit::AppCard(new QWidget, QMargins(20, 18, 20, 22), {}, {}, {}, parent)
{
    // The card was given a fresh QWidget as its child. It is filled here with the header, a 16px
    // gap, then the fields in the order passed, spaced by theme::space::lg.
    auto *column = new QVBoxLayout(child());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_header = new kit::SectionHeader(title, subtitle, icon, trailing, kGroup, child());
    column->addWidget(m_header);
    column->addSpacing(16);
    auto *fields = new QVBoxLayout;
    fields->setSpacing(theme::space::lg);
    for (QWidget *w : children)
        fields->addWidget(w);
    column->addLayout(fields);
}

// The 8px bottom margin separates the label from the field placed under it.
BookingFieldLabel::BookingFieldLabel(const QString &title, const QString &help, QWidget *parent) : QWidget(parent)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 8);
    column->setSpacing(2);
    column->addWidget(new kit::Text(title, theme::TextStyle::titleSmall, theme::Role::onSurface, this));
    // The help line is added only when help is non-empty, and it wraps.
    if (!help.isEmpty()) {
        auto *helpText = new kit::Text(help, theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant, this);
        helpText->setWordWrap(true);
        column->addWidget(helpText);
    }
}

kit::StatusTone BookingHint::toneOf(const QString &tone)
{
    // Only the exact string "warn" maps to the warning tone; any other value, empty included,
    // gives neutral.
    return tone == "warn"_L1 ? kit::StatusTone::warning : kit::StatusTone::neutral;
}

BookingHint::BookingHint(const QString &text, kit::Icon icon, const QString &tone, QWidget *parent)
    : kit::Callout(text, toneOf(tone), icon, {}, nullptr, parent)
{
}

// --- BookingPair ---

BookingPairLayout::BookingPairLayout(QWidget *parent, int breakpoint) : QLayout(parent), m_breakpoint(breakpoint)
{
    setContentsMargins(0, 0, 0, 0);
}

BookingPairLayout::~BookingPairLayout()
{
    // The layout owns its QLayoutItems and deletes them here; the widgets they wrap are not
    // deleted by this.
    qDeleteAll(m_items);
}

void BookingPairLayout::addItem(QLayoutItem *item)
{
    // Items keep their insertion order. Only the first two are ever placed by arrange; any further
    // item is counted but never given geometry.
    m_items.append(item);
}

int BookingPairLayout::count() const
{
    return int(m_items.size());
}

QLayoutItem *BookingPairLayout::itemAt(int index) const
{
    // An out-of-range index gives null, which is what ends Qt's loops over itemAt and takeAt.
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem *BookingPairLayout::takeAt(int index)
{
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

static int itemHeight(const QLayoutItem *item, int width)
{
    // Items with height-for-width get their height for the width they will receive; any other item
    // uses its hint height whatever the width.
    return item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
}

// One routine both measures and places: with apply false it only returns the height, so size hints
// and the real geometry always come from the same maths.
int BookingPairLayout::arrange(const QRect &rect, bool apply) const
{
    // With no items the height is 0. With one item it is that item's height at full width, though
    // no geometry is set for it even when apply is true.
    if (m_items.size() < 2)
        return m_items.isEmpty() ? 0 : itemHeight(m_items.first(), rect.width());
    QLayoutItem *a = m_items.at(0);
    QLayoutItem *b = m_items.at(1);
    // From the breakpoint up, the two items go side by side. Any odd pixel goes to the second
    // item: when width minus kGapSide is 485, wa is 242 and wb is 243.
    if (rect.width() >= m_breakpoint) {
        const int wa = (rect.width() - kGapSide) / 2;
        const int wb = rect.width() - kGapSide - wa;
        const int ha = itemHeight(a, wa);
        const int hb = itemHeight(b, wb);
        if (apply) {
            a->setGeometry(QRect(rect.x(), rect.y(), wa, ha));
            b->setGeometry(QRect(rect.x() + wa + kGapSide, rect.y(), wb, hb));
        }
        // Each item keeps its own height and is top-aligned; the row is as tall as the taller
        // item.
        return std::max(ha, hb);
    }
    // Below the breakpoint both items take the full width and stack with kGapStacked between them,
    // for a total of ha + kGapStacked + hb.
    const int ha = itemHeight(a, rect.width());
    const int hb = itemHeight(b, rect.width());
    if (apply) {
        a->setGeometry(QRect(rect.x(), rect.y(), rect.width(), ha));
        b->setGeometry(QRect(rect.x(), rect.y() + ha + kGapStacked, rect.width(), hb));
    }
    return ha + kGapStacked + hb;
}

QSize BookingPairLayout::sizeHint() const
{
    int w = 0;
    for (const QLayoutItem *item : m_items)
        w += item->sizeHint().width();
    // Hint widths are summed over all items plus one side gap and raised to at least the
    // breakpoint, so the hint always describes the side-by-side arrangement.
    w = std::max(w + kGapSide, m_breakpoint);
    return {w, arrange(QRect(0, 0, w, 0), false)};
}

QSize BookingPairLayout::minimumSize() const
{
    int w = 0;
    for (const QLayoutItem *item : m_items)
        w = std::max(w, item->minimumSize().width());
    // The widest single minimum with zero height: the layout may shrink to stacked width, and its
    // height comes from heightForWidth.
    return {w, 0};
}

int BookingPairLayout::heightForWidth(int width) const
{
    return arrange(QRect(0, 0, width, 0), false);
}

void BookingPairLayout::setGeometry(const QRect &rect)
{
    // The base records the rect first, then arrange places the items inside it.
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

BookingPair::BookingPair(QWidget *first, QWidget *second, int breakpoint, QWidget *parent) : QWidget(parent)
{
    auto *layout = new BookingPairLayout(this, breakpoint);
    // The first widget goes left or on top, the second right or below.
    layout->addWidget(first);
    layout->addWidget(second);
}

// --- states ---

BookingLoadingView::BookingLoadingView(const QString &label, QWidget *parent) : QWidget(parent)
{
    // The label is given only as the accessible name; nothing here shows it as text. The
    // zero-margin column later holds the one content widget that apply() builds.
    setAccessibleName(label);
    setObjectName(u"bookingLoadingView"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
}

int BookingLoadingView::rowsFor(std::optional<int> height)
{
    // No height means the view sits inside a scroll area, so it shows 4 rows. A height below
    // kSpinnerBelow gives 0, which means a spinner. Otherwise 24px of padding, matching the
    // skeleton's 12px top and bottom margins, is taken off and whole row heights are counted,
    // clamped to 1–6; a height leaving 3.5 rows gives 3.
    if (!height)
        return 4;
    if (*height < kSpinnerBelow)
        return 0;
    return std::clamp((*height - 24) / kRowHeight, 1, 6);
}

// Any ancestor that is a scroll area counts, however far up. Inside one, the height reflects the
// content rather than the space on offer, so it cannot size the rows.
bool BookingLoadingView::unbounded() const
{
    // The content of a scroll area grows with what it holds.
    for (const QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (qobject_cast<const QAbstractScrollArea *>(w))
            return true;
    }
    return false;
}

QSize BookingLoadingView::sizeHint() const
{
    // Four rows plus the 24px padding, the same count rowsFor picks when unbounded.
    return {240, 24 + 4 * kRowHeight};
}

QSize BookingLoadingView::minimumSizeHint() const
{
    // The spinner's diameter, so the view can shrink down to just the spinner.
    return {22, 22};
}

bool BookingLoadingView::event(QEvent *event)
{
    // A parent change can move the view into or out of a scroll area, and the first show builds
    // the content.
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        apply();
    return QWidget::event(event);
}

void BookingLoadingView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    apply();
}

void BookingLoadingView::apply()
{
    const int rows = rowsFor(unbounded() ? std::nullopt : std::optional<int>(height()));
    // Content is rebuilt only when the row count changes or none exists yet, so a resize that
    // stays within the same count does nothing.
    if (rows == m_rows && m_content)
        return;
    m_rows = rows;
    // The old spinner or skeleton is deleted before its replacement is added, so the layout never
    // holds both.
    delete m_content;
    if (rows == 0) {
        auto *box = new QWidget(this);
        auto *h = new QHBoxLayout(box);
        h->setContentsMargins(0, 0, 0, 0);
        auto *spinner = new kit::Spinner(22, theme::colorOf(theme::Role::primary), box);
        spinner->setObjectName(u"loadingSpinner"_s);
        h->addWidget(spinner, 0, Qt::AlignCenter);
        m_content = box;
    } else {
        m_content = new kit::SkeletonList(rows, true, kRowHeight, QMargins(16, 12, 16, 12), this);
        m_content->setObjectName(u"loadingRows"_s);
        // The rows never ask for more room than given: they are clipped.
        m_content->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    }
    layout()->addWidget(m_content);
    m_content->show();
}

BookingEmptyView::BookingEmptyView(kit::Icon icon, const QString &title, const QString &text, QWidget *action,
                                   QAbstractButton *secondary, QWidget *parent)
    : QWidget(parent)
{
    kit::EmptyState::Options options;
    options.action = action;
    options.secondaryAction = secondary;
    options.group = kGroup;
    options.compact = true;
    // A compact empty state, with up to two actions, centred inside a scroll area so that short
    // windows can scroll it.
    m_state = new kit::EmptyState(icon, title, text, options);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(centredScrolling(this, m_state));
}

QStackedWidget *makeSettingsStack(QWidget *parent, QWidget **loading, QWidget **errorHost)
{
    // The out-parameters must be valid; they receive the loading view (page 0) and an empty
    // zero-margin error host (page 1). The caller adds its content page and passes all three to
    // showSettingsState.
    auto *stack = new QStackedWidget(parent);
    *loading = new BookingLoadingView(u"載入中…"_s);
    stack->addWidget(*loading);
    *errorHost = new QWidget;
    (new QVBoxLayout(*errorHost))->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(*errorHost);
    return stack;
}

void showSettingsState(core::BookingData *store, QStackedWidget *stack, QWidget *content, QWidget *errorHost,
                       QWidget *loading)
{
    // A loaded store wins over a stored error; content must already be a page of stack for
    // setCurrentWidget to show it.
    if (store->loaded()) {
        stack->setCurrentWidget(content);
    } else if (store->error()) {
        QLayout *host = errorHost->layout();
        // Each error pass clears the host first, deleting its old widgets and layout items, so
        // only one error view ever shows.
        while (QLayoutItem *item = host->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        // The retry closure lives as long as the error view; the QPointer turns retry into a no-op
        // if the store is destroyed first.
        QPointer<core::BookingData> guard = store;
        host->addWidget(new BookingErrorView(bookingErrorText(*store->error()), [guard] {
            if (guard)
                guard->loadMeta();
        }));
        stack->setCurrentWidget(errorHost);
    } else {
        stack->setCurrentWidget(loading);
    }
}

BookingErrorView::BookingErrorView(const QString &message, std::function<void()> retry, QWidget *parent)
    : QWidget(parent)
{
    // The retry callback may be empty: the button still shows, but a click does nothing.
    auto *button = new kit::Button(u"重試"_s, kit::Button::Variant::outlined, kit::Icon::refresh);
    button->setObjectName(u"bookingRetry"_s);
    m_retry = button;
    connect(button, &QAbstractButton::clicked, this, [retry] {
        if (retry)
            retry();
    });
    kit::EmptyState::Options options;
    options.action = button;
    options.compact = true;
    // The error colour is read from the scheme once, at construction.
    options.color = theme::AppTheme::scheme().error;
    m_state = new kit::EmptyState(kit::Icon::cloudOff, u"無法載入資料"_s, message, options);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(centredScrolling(this, m_state));
}

static QAbstractButton *retryText(std::function<void()> retry)
{
    // A text-style button with the same object name as the error view's, which is how
    // BookingStaleBanner finds it after handing it to the Callout.
    auto *button = new kit::Button(u"重試"_s, kit::Button::Variant::text);
    button->setObjectName(u"bookingRetry"_s);
    QObject::connect(button, &QAbstractButton::clicked, button, [retry] {
        if (retry)
            retry();
    });
    return button;
}

namespace {
const auto kStalePrefix = u"無法更新："_s;
} // namespace

// m_retry is set after the base is built, so findChild can see the button once the Callout has
// made it a descendant.
BookingStaleBanner::BookingStaleBanner(const QString &message, std::function<void()> retry, QWidget *parent)
    : kit::Callout(kStalePrefix + message, kit::StatusTone::danger, kit::Icon::syncProblem, {},
                   retryText(retry), parent),
      m_retry(findChild<QAbstractButton *>(u"bookingRetry"_s))
{
    setObjectName(u"bookingStaleBanner"_s);
}

void BookingStaleBanner::setMessage(const QString &message)
{
    // Callers that still lead with the prefix get it once.
    kit::Callout::setMessage(message.startsWith(kStalePrefix) ? message : kStalePrefix + message);
}

// Starts fully shown when busy and hidden otherwise, with no fade at start. Mouse events pass
// through it to the widgets below.
BookingSyncIndicator::BookingSyncIndicator(bool busy, QWidget *parent)
    : QWidget(parent), m_busy(busy), m_opacity(busy ? 1 : 0), m_fade(new QVariantAnimation(this)),
      m_ticker(new kit::FrameTicker(this))
{
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_fade->setDuration(kFadeMs);
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_opacity = v.toDouble();
        update();
    });
    // When a fade ends, the ticker keeps running only when busy, so the spinner stops turning once
    // it has faded out.
    connect(m_fade, &QVariantAnimation::finished, this, [this] { m_ticker->setRunning(m_busy); });
    m_ticker->setRunning(busy);
}

// The fade restarts from the current opacity, so reversing mid-fade carries on without a jump. The
// ticker runs throughout the fade so the spinner keeps turning while it fades.
void BookingSyncIndicator::setBusy(bool busy)
{
    if (busy == m_busy)
        return;
    m_busy = busy;
    m_fade->stop();
    m_fade->setStartValue(m_opacity);
    m_fade->setEndValue(busy ? 1.0 : 0.0);
    m_ticker->setRunning(true);
    m_fade->start();
}

void BookingSyncIndicator::paintEvent(QPaintEvent *)
{
    // Nothing is drawn while fully transparent. Otherwise a 14px spinner is drawn 4px from the
    // left, turned by the ticker's elapsed seconds.
    if (m_opacity <= 0)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_opacity);
    kit::paintSpinner(&p, QRectF(4, 0, 14, 14), theme::roleColor(theme::Role::primary), 2, m_ticker->seconds());
}

// --- steppers ---

BookingStepButton::BookingStepButton(bool plus, QWidget *parent)
    : QAbstractButton(parent), m_plus(plus), m_hold(new QTimer(this))
{
    setFixedSize(sizeHint());
    setCursor(Qt::PointingHandCursor);
    setObjectName(plus ? u"stepPlus"_s : u"stepMinus"_s);
    m_hold->setSingleShot(true);
    m_hold->setInterval(kLongPressMs);
    // Each press clears the long flag and starts the single-shot hold timer.
    connect(this, &QAbstractButton::pressed, this, [this] {
        m_long = false;
        m_hold->start();
    });
    // Fires at most once per press, and only while the button is still held down.
    connect(m_hold, &QTimer::timeout, this, [this] {
        if (!isDown())
            return;
        m_long = true;
        Q_EMIT longPressed();
    });
    // Releasing before kLongPressMs stops the timer, so a short press never reports as long.
    connect(this, &QAbstractButton::released, m_hold, &QTimer::stop);
    // clicked arrives after a release inside the button, so tapped is sent only for short presses.
    connect(this, &QAbstractButton::clicked, this, [this] {
        // A long press has reported already.
        if (!m_long)
            Q_EMIT tapped();
        m_long = false;
    });
}

void BookingStepButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto &s = theme::AppTheme::scheme();
    // The hover disc, inset 2px, shows only on an enabled button that is hovered or pressed.
    if (isEnabled() && (underMouse() || isDown())) {
        p.setPen(Qt::NoPen);
        p.setBrush(theme::AppTheme::tokens().hover);
        p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    }
    QColor ink = s.onSurfaceVariant;
    // Disabled buttons draw their strokes in onSurface at 32% alpha.
    if (!isEnabled())
        ink = theme::withAlpha(s.onSurface, 0.32);
    p.setPen(QPen(ink, 2, Qt::SolidLine, Qt::RoundCap));
    const QPointF c = QRectF(rect()).center();
    // A 12px horizontal stroke; plus adds a vertical one of the same length.
    p.drawLine(c + QPointF(-6, 0), c + QPointF(6, 0));
    if (m_plus)
        p.drawLine(c + QPointF(0, -6), c + QPointF(0, 6));
}

BookingStepperBase::BookingStepperBase(const QString &label, const QString &help, int value, OnChanged onChanged,
                                       QWidget *parent)
    : QWidget(parent), m_label(label), m_value(value), m_onChanged(std::move(onChanged))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    // m_box holds the value text, minus, a 1px rule and plus. The outline, the floating label and
    // the rule's colour are painted by this widget in paintEvent.
    m_box = new QWidget(this);
    m_box->setObjectName(u"stepperBox"_s);
    auto *row = new QHBoxLayout(m_box);
    // Room for the floating label above the value.
    const int labelRoom = int(std::ceil(theme::lineHeightPx(theme::TextStyle::bodySmall)));
    // The top margin leaves one bodySmall line above the value for the label, which paintEvent
    // draws at the box's top + 5.
    row->setContentsMargins(12, 6 + labelRoom, 4, 6);
    row->setSpacing(0);
    m_shownValue = new kit::Text({}, theme::TextStyle::bodyLarge, theme::Role::onSurface, m_box);
    m_shownValue->setObjectName(u"stepperValue"_s);
    row->addWidget(m_shownValue, 1);
    m_minus = new BookingStepButton(false, m_box);
    row->addWidget(m_minus);
    auto *rule = new QWidget(m_box);
    rule->setObjectName(u"stepperRule"_s);
    rule->setFixedSize(1, 20);
    rule->setAutoFillBackground(false);
    row->addWidget(rule);
    m_plus = new BookingStepButton(true, m_box);
    row->addWidget(m_plus);
    column->addWidget(m_box);
    if (!help.isEmpty()) {
        auto *helpText = new kit::Text(help, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, this);
        helpText->setWordWrap(true);
        helpText->setObjectName(u"stepperHelp"_s);
        helpText->setContentsMargins(12, 0, 12, 0);
        // At most two bodySmall lines of help, plus 1px for rounding.
        helpText->setMaximumHeight(int(2 * theme::lineHeightPx(theme::TextStyle::bodySmall)) + 1);
        column->addWidget(helpText);
    }
    m_box->installEventFilter(this);
    // Colours are read at paint time, so a repaint is enough after a theme change.
    theme::whenThemeChanges(this, [this] { update(); });
}

// Moves the label out of the box into its own line above it. It runs only once; after that,
// paintEvent skips the floating label, and the box's minimum height matches a text field's.
void BookingStepperBase::setLabelAbove()
{
    if (m_labelAbove)
        return;
    m_labelAbove = true;
    auto *column = static_cast<QVBoxLayout *>(layout());
    column->insertWidget(0, new kit::Text(m_label, theme::TextStyle::labelLarge, theme::Role::onSurface, this));
    m_box->layout()->setContentsMargins(theme::space::md, theme::space::xsSm, theme::space::xs, theme::space::xsSm);
    m_box->setMinimumHeight(kit::TextField::kHeight);
    update();
}

QString BookingStepperBase::valueText() const
{
    return m_shownValue->text();
}

void BookingStepperBase::setValue(int value)
{
    // refresh() rebuilds the text and button states. The subclass constructors call it themselves,
    // since the base constructor does not.
    m_value = value;
    refresh();
}

void BookingStepperBase::keepSteps()
{
    // From now on, steps with no callback update the value and emit stepped.
    m_keeps = true;
    refresh();
}

void BookingStepperBase::step(int value)
{
    // A callback takes over the step: the value is not stored and stepped is not sent, so the
    // display changes only if the callback calls setValue.
    if (m_onChanged)
        return m_onChanged(value);
    // With no callback and no keepSteps the step is dropped; an unchanged value is dropped too, so
    // a plus press at the maximum emits nothing.
    if (!m_keeps || value == m_value)
        return;
    setValue(value);
    Q_EMIT stepped(value);
}

QSize BookingStepperBase::sizeHint() const
{
    // A fixed width hint of 220 with the height from the layout.
    return {220, QWidget::sizeHint().height()};
}

void BookingStepperBase::setShown(const QString &valueText, bool minusEnabled, bool plusEnabled,
                                  const QString &minusTip, const QString &plusTip)
{
    m_shownValue->setText(valueText);
    m_minus->setEnabled(minusEnabled);
    m_plus->setEnabled(plusEnabled);
    m_minus->setToolTip(kit::plainToolTip(minusTip));
    m_plus->setToolTip(kit::plainToolTip(plusTip));
    update();
}

void BookingStepperBase::paintEvent(QPaintEvent *)
{
    const auto &s = theme::AppTheme::scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // m_box is a direct child, so its geometry is already in this widget's coordinates; the
    // half-pixel inset keeps the 1px outline crisp.
    const QRectF box = QRectF(m_box->geometry()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(s.outline, 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(box, theme::radius::control, theme::radius::control);
    // The floating label in the box's top-left corner.
    if (m_labelAbove)
        return paintRule(p);
    p.setFont(theme::font(theme::TextStyle::bodySmall));
    p.setPen(s.onSurfaceVariant);
    const double lh = theme::lineHeightPx(theme::TextStyle::bodySmall);
    p.drawText(QRectF(box.left() + 12, box.top() + 5, box.width() - 24, lh), Qt::AlignLeft | Qt::AlignVCenter,
               m_label);
    paintRule(p);
}

void BookingStepperBase::paintRule(QPainter &p) const
{
    // The rule between minus and plus.
    const QWidget *rule = m_box->findChild<QWidget *>(u"stepperRule"_s);
    if (rule) {
        const QRect r(m_box->mapTo(this, rule->geometry().topLeft()), rule->size());
        p.fillRect(r, theme::AppTheme::scheme().outlineVariant);
    }
}

BookingIntStepper::BookingIntStepper(const QString &label, int value, int minimum, int maximum, OnChanged onChanged,
                                     const QString &unit, const QString &help, QWidget *parent)
    : BookingStepperBase(label, help, value, std::move(onChanged), parent),
      m_minimum(minimum),
      m_maximum(maximum),
      m_unit(unit)
{
    // A tap steps by 1 and a long press by bigStep(), both from the current value.
    connect(minusButton(), &BookingStepButton::tapped, this, [this] { report(this->value() - 1); });
    connect(minusButton(), &BookingStepButton::longPressed, this, [this] { report(this->value() - bigStep()); });
    connect(plusButton(), &BookingStepButton::tapped, this, [this] { report(this->value() + 1); });
    connect(plusButton(), &BookingStepButton::longPressed, this, [this] { report(this->value() + bigStep()); });
    refresh();
}

void BookingIntStepper::report(int value)
{
    // The upper bound is at least the minimum, so a maximum below the minimum pins values to the
    // minimum; with bounds 1–10, a plus from 10 gives 10.
    step(std::clamp(value, m_minimum, std::max(m_minimum, m_maximum)));
}

void BookingIntStepper::refresh()
{
    const int n = value();
    // The unit follows a single space: 3 with unit "人" reads "3 人".
    const QString text = m_unit.isEmpty() ? QString::number(n) : QString::number(n) + u' ' + m_unit;
    // Minus is enabled only above the minimum and plus only below the maximum, and both also need
    // live().
    setShown(text, live() && n > m_minimum, live() && n < m_maximum, u"減少（長按 -%1）"_s.arg(bigStep()),
             u"增加（長按 +%1）"_s.arg(bigStep()));
}

int BookingMinuteStepper::snap(double minutes, int minimum, int maximum)
{
    // Rounds to the nearest multiple of 5, then clamps: 37 → 7.4 → 35, 38 → 7.6 → 40, and 12.5 →
    // 2.5, which lround takes away from zero to 3, giving 15.
    const long marks = std::lround(minutes / 5.0);
    return std::clamp(int(marks * 5), minimum, std::max(minimum, maximum));
}

BookingMinuteStepper::BookingMinuteStepper(const QString &label, int value, int minimum, int maximum,
                                           OnChanged onChanged, const QString &help, const QString &zeroLabel,
                                           QWidget *parent)
    : BookingStepperBase(label, help, value, std::move(onChanged), parent),
      m_minimum(minimum),
      m_maximum(maximum),
      m_zeroLabel(zeroLabel)
{
    // Steps of 5 pass through snap, so a value off the 5-minute grid lands back on it: 12 + 5 = 17
    // becomes 15.
    connect(minusButton(), &BookingStepButton::tapped, this, [this] { report(this->value() - 5); });
    connect(minusButton(), &BookingStepButton::longPressed, this, [this] { report(this->value() - bigStep()); });
    connect(plusButton(), &BookingStepButton::tapped, this, [this] { report(this->value() + 5); });
    connect(plusButton(), &BookingStepButton::longPressed, this, [this] { report(this->value() + bigStep()); });
    refresh();
}

void BookingMinuteStepper::report(int value)
{
    step(snap(value, m_minimum, m_maximum));
}

void BookingMinuteStepper::refresh()
{
    const int n = value();
    // Zero shows zeroLabel when one is given, and fmtMinutes otherwise.
    const QString text = n == 0 && !m_zeroLabel.isEmpty() ? m_zeroLabel : fmtMinutes(n);
    setShown(text, live() && n > m_minimum, live() && n < m_maximum, u"減少 5 分鐘（長按 -%1）"_s.arg(bigStep()),
             u"增加 5 分鐘（長按 +%1）"_s.arg(bigStep()));
}

kit::FieldWidget<int> fieldOf(BookingStepperBase *stepper)
{
    // keepSteps makes the stepper hold its own value, so the field's change hook can rely on
    // stepped. The hook connects through ctx, so it ends when ctx is destroyed.
    stepper->keepSteps();
    return {stepper, [stepper] { return stepper->value(); }, [stepper](const int &v) { stepper->setValue(v); },
            [stepper](QObject *ctx, std::function<void()> changed) {
                QObject::connect(stepper, &BookingStepperBase::stepped, ctx, std::move(changed));
            }};
}

} // namespace booking
