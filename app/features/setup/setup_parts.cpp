/*
 * Paints and builds the small parts of the setup wizard: a stepper of numbered circles joined by
 * connectors, a spinner driven by a frame ticker, a progress track, a radio-style account choice,
 * a done badge and a framed box. Free builder functions put together the step headers, run-step
 * rows, button rows and the worker summary. Every painted part reads its colours from AppTheme at
 * paint time, so a repaint picks up a theme change. Builders create their widgets under the given
 * parent and return them without placing them; the caller adds them to a layout. All spinners read
 * one shared clock, so spinners of the same size turn in the same phase.
 */
#include "features/setup/public/setup_parts.h"

#include "models/deploy_run.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "widgets/common/button.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/icon_chip.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/elided_text.h"
#include "widgets/common/spinner.h"
#include "widgets/common/text.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using theme::AppTheme;

namespace widgets::setup {

namespace {

constexpr int kConnectorRadius = 1;
constexpr double kFrameFill = 0.5;  // a framed box on half the muted fill
constexpr double kHairline = 0.5;   // a 1-pixel border drawn on the pixel grid
// Shown in place of an absent or empty value; a summary row that holds it gets no copy button.
const QString kMissing = u"—"_s;
constexpr int kTrackRadius = 3;

constexpr int kProgressHeight = 6;
constexpr int kPreferredWidth = 480;  // the stepper's wish; it shrinks with the card
// Added under the label's line height in sizeHint.
constexpr int kLabelDescent = 4;

constexpr int kCircle = 30;
constexpr int kLabelGap = 8;
constexpr int kConnector = 2;

// The static clock starts on the first call, so every LiveSpinner measures time from the same
// origin, and a spinner shown later joins the others mid-turn instead of starting its own cycle.
double sharedSeconds()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return double(clock.elapsed()) / 1000.0;
}

} // namespace

// ---- Stepper

Stepper::Stepper(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"setupStepper"_s);
    // The width follows the card, while the height stays at sizeHint's fixed value.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void Stepper::setSteps(const QStringList &labels, int current)
{
    m_labels = labels;
    m_current = current;
    // QStringList::value gives an empty name when current is out of range.
    setAccessibleName(labels.value(current));
    updateGeometry();
    update();
}

QSize Stepper::sizeHint() const
{
    // Height stacks the circle, the gap, the label's line height rounded up, and kLabelDescent.
    // For example, a 16.4 px line height gives 30 + 8 + 17 + 4 = 59.
    const int h = kCircle + kLabelGap + int(std::ceil(theme::lineHeightPx(theme::TextStyle::labelMedium))) + kLabelDescent;
    return {kPreferredWidth, h};
}

QSize Stepper::minimumSizeHint() const
{
    // A floor of 260 px lets a narrow card squeeze the stepper while its height stays whole.
    return {260, sizeHint().height()};
}

void Stepper::paintEvent(QPaintEvent *)
{
    // This check also keeps the slot division below from dividing by zero.
    if (m_labels.isEmpty())
        return;
    const auto &scheme = AppTheme::scheme();
    const auto &tokens = AppTheme::tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int n = int(m_labels.size());
    // c is the index that is drawn as current. When m_current is on the last step or past it, c
    // becomes n, so every circle shows a check and every connector is filled. For example, with n
    // = 4 and current = 3, c = 4.
    const int c = m_current >= n - 1 ? n : m_current;
    // Steps share the width in equal slots, each centred in its own. For example, width 480 and n
    // = 4 give slots of 120 with centres at 60, 180, 300 and 420.
    const double slot = double(width()) / n;
    const auto centreX = [&](int i) { return slot * (i + 0.5); };
    // The circles' rects start at y = 1, so their centre sits one pixel below half the circle.
    const double cy = kCircle / 2.0 + 1;

    // Connectors first, between the circles' edges.
    for (int i = 1; i < n; ++i) {
        // Each connector leaves a 6 px gap at both circle edges. With 120 px slots, x0 = 60 + 15 +
        // 6 = 81 and x1 = 180 − 15 − 6 = 159.
        const double x0 = centreX(i - 1) + kCircle / 2.0 + 6;
        const double x1 = centreX(i) - kCircle / 2.0 - 6;
        // If the slots are too narrow for both gaps, the connector is left out instead of being
        // drawn with a negative width.
        if (x1 <= x0)
            continue;
        p.setPen(Qt::NoPen);
        // Connector i leads into step i, so it turns primary once step i is reached.
        p.setBrush(i <= c ? scheme.primary : tokens.border);
        p.drawRoundedRect(QRectF(x0, cy - kConnector / 2.0, x1 - x0, kConnector), kConnectorRadius, kConnectorRadius);
    }

    const QFont numberFont = theme::font(theme::TextStyle::labelLarge, 0, 700);
    for (int i = 0; i < n; ++i) {
        const QRectF circle(centreX(i) - kCircle / 2.0, 1, kCircle, kCircle);
        // A past step is a filled disc with a check inset 7 px. The current step is a thick ring
        // around its number, and a later step is a thin outline around its number.
        if (i < c) {
            p.setPen(Qt::NoPen);
            p.setBrush(scheme.primary);
            p.drawEllipse(circle);
            kit::paintIcon(&p, circle.adjusted(7, 7, -7, -7), kit::Icon::check, scheme.onPrimary);
        } else if (i == c) {
            p.setPen(QPen(scheme.primary, 2));
            p.setBrush(scheme.primaryContainer);
            // The 1 px inset keeps the 2 px pen inside the 30 px box.
            p.drawEllipse(circle.adjusted(1, 1, -1, -1));
            p.setFont(numberFont);
            p.setPen(scheme.primary);
            p.drawText(circle, Qt::AlignCenter, QString::number(i + 1));
        } else {
            p.setPen(QPen(tokens.borderStrong, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(circle.adjusted(1, 1, -1, -1));
            p.setFont(numberFont);
            p.setPen(scheme.onSurfaceVariant);
            p.drawText(circle, Qt::AlignCenter, QString::number(i + 1));
        }
        // Bold labels follow m_current, not c. On the last step that label stays bold under a
        // check, and past the end no label is bold.
        const bool currentLabel = i == m_current;
        p.setFont(theme::font(theme::TextStyle::labelMedium, 0, currentLabel ? 600 : 500));
        p.setPen(currentLabel ? scheme.onSurface : scheme.onSurfaceVariant);
        // The label gets its slot less 2 px on each side, starting below the circle and running to
        // the bottom, and long text is elided to that width.
        const QRectF label(centreX(i) - slot / 2.0 + 2, kCircle + kLabelGap, slot - 4, height() - kCircle - kLabelGap);
        const QString text = p.fontMetrics().elidedText(m_labels.at(i), Qt::ElideRight, int(label.width()));
        p.drawText(label, Qt::AlignHCenter | Qt::AlignTop, text);
    }
}

// ---- LiveSpinner

LiveSpinner::LiveSpinner(int size, QWidget *parent) : QWidget(parent), m_size(size), m_ticker(new kit::FrameTicker(this))
{
    setFixedSize(size, size);
    // Clicks pass through to the row beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void LiveSpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Spinners 20 px and larger get a thicker stroke.
    kit::paintSpinner(&p, QRectF(1, 1, m_size - 2, m_size - 2), AppTheme::scheme().primary, m_size >= 20 ? 2.4 : 2.0,
                      sharedSeconds());
}

void LiveSpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The ticker runs only while the spinner is shown, and stops again in hideEvent.
    m_ticker->setRunning(true);
}

void LiveSpinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_ticker->setRunning(false);
}

// ---- RunProgress

RunProgress::RunProgress(double fraction, QWidget *parent) : QWidget(parent), m_fraction(fraction)
{
    setObjectName(u"runProgress"_s);
    setFixedHeight(kProgressHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void RunProgress::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    const QRectF track = rect();
    p.setBrush(AppTheme::tokens().fillMuted);
    p.drawRoundedRect(track, kTrackRadius, kTrackRadius);
    // Out-of-range fractions are clamped, so 1.5 draws a full bar and a negative value draws only
    // the track.
    const double f = std::clamp(m_fraction, 0.0, 1.0);
    if (f > 0) {
        p.setBrush(AppTheme::scheme().primary);
        // The fill is never narrower than the bar is high, so a tiny fraction still shows a
        // rounded cap. For example, a width of 300 at 0.01 gives 3 px, which is raised to 6.
        p.drawRoundedRect(QRectF(0, 0, std::max(double(kProgressHeight), track.width() * f), track.height()), kTrackRadius, kTrackRadius);
    }
}

// ---- AccountChoice

AccountChoice::AccountChoice(const models::CfAccount &account, const QString &subtitle, bool blocked, QWidget *parent)
    : QAbstractButton(parent), m_id(account.id), m_name(account.name.isEmpty() ? account.id : account.name),
      m_subtitle(subtitle), m_blocked(blocked)
{
    setObjectName(u"accountChoice"_s);
    setCheckable(true);
    // Checking one choice unchecks its checkable siblings under the same parent, so the choices
    // act as radio buttons.
    setAutoExclusive(true);
    // A blocked account can't be chosen; paintEvent draws it muted with an error-coloured
    // subtitle.
    setEnabled(!blocked);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(m_name);
    setAccessibleDescription(subtitle);
}

QSize AccountChoice::sizeHint() const
{
    const double title = theme::lineHeightPx(theme::TextStyle::bodyLarge);
    const double sub = m_subtitle.isEmpty() ? 0 : theme::lineHeightPx(theme::TextStyle::bodySmall) + 2;
    // Height is the title line, plus the subtitle line and its 2 px gap when there is one, plus 24
    // px padding.
    return {320, int(std::ceil(title + sub)) + 24};
}

bool AccountChoice::event(QEvent *event)
{
    // The fill depends on underMouse, so the widget repaints on entering and leaving. The WA_Hover
    // attribute set in the constructor makes these events arrive.
    if (event->type() == QEvent::HoverEnter || event->type() == QEvent::HoverLeave)
        update();
    return QAbstractButton::event(event);
}

void AccountChoice::paintEvent(QPaintEvent *)
{
    const auto &scheme = AppTheme::scheme();
    const auto &tokens = AppTheme::tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1 px border on the pixel grid.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool on = isChecked();
    // A checked choice gets a translucent container fill, weaker in dark themes. An enabled choice
    // under the mouse gets the hover fill, and any other choice gets no fill.
    QColor fill = on ? scheme.primaryContainer : (underMouse() && isEnabled() ? tokens.hover : QColor(Qt::transparent));
    if (on)
        fill.setAlphaF(tokens.dark ? 0.35 : 0.55);
    p.setBrush(fill);
    p.setPen(QPen(on ? scheme.primary : tokens.border, on ? 1.6 : 1.0));
    p.drawRoundedRect(box, theme::radius::control, theme::radius::control);
    if (hasFocus()) {
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(tokens.focusRing, 2));
        // The focus ring sits half a pixel outside the border, so the two strokes don't cover each
        // other.
        p.drawRoundedRect(box.adjusted(-0.5, -0.5, 0.5, 0.5), theme::radius::control, theme::radius::control);
    }

    const QColor muted = scheme.onSurfaceVariant;
    const double radioSize = 18;
    // The 18 px radio sits 14 px from the left edge, centred vertically; a checked radio gets an
    // inner dot inset 5 px.
    const QRectF radio(14, (height() - radioSize) / 2.0, radioSize, radioSize);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(on ? scheme.primary : (isEnabled() ? tokens.borderStrong : tokens.border), 1.8));
    p.drawEllipse(radio.adjusted(1, 1, -1, -1));
    if (on) {
        p.setPen(Qt::NoPen);
        p.setBrush(scheme.primary);
        p.drawEllipse(radio.adjusted(5, 5, -5, -5));
    }

    // Text begins 12 px after the radio and keeps a 14 px right margin. At width 320, x = 14 + 18
    // + 12 = 44 and w = 262.
    const double x = radio.right() + 12;
    const double w = width() - x - 14;
    const double titleH = theme::lineHeightPx(theme::TextStyle::bodyLarge);
    const double subH = m_subtitle.isEmpty() ? 0 : theme::lineHeightPx(theme::TextStyle::bodySmall) + 2;
    // The title and subtitle are centred as one block, so a choice without a subtitle centres its
    // title alone.
    double y = (height() - titleH - subH) / 2.0;
    p.setFont(theme::font(theme::TextStyle::bodyLarge, 0, 600));
    p.setPen(isEnabled() ? scheme.onSurface : muted);
    p.drawText(QRectF(x, y, w, titleH), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(m_name, Qt::ElideRight, int(w)));
    if (!m_subtitle.isEmpty()) {
        y += titleH + 2;
        QFont sub = theme::font(theme::TextStyle::bodySmall, 0, m_blocked ? 600 : 0);
        p.setFont(sub);
        p.setPen(m_blocked ? scheme.error : muted);
        p.drawText(QRectF(x, y, w, subH), Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(m_subtitle, Qt::ElideRight, int(w)));
    }
}

// ---- DoneBadge

DoneBadge::DoneBadge(int size, QWidget *parent) : QWidget(parent), m_size(size)
{
    setFixedSize(size, size);
}

void DoneBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor green = AppTheme::tokens().success;
    QColor halo = green;
    halo.setAlphaF(0.16);
    p.setPen(Qt::NoPen);
    p.setBrush(halo);
    p.drawEllipse(rect());
    // The inner disc is inset 14% on each side, leaving the halo as a ring. For size 50 the inset
    // is 7, the inner disc is 36 px and the check padding is 8.64 px.
    const QRectF inner = QRectF(rect()).adjusted(m_size * 0.14, m_size * 0.14, -m_size * 0.14, -m_size * 0.14);
    p.setBrush(green);
    p.drawEllipse(inner);
    const double pad = inner.width() * 0.24;
    kit::paintIcon(&p, inner.adjusted(pad, pad, -pad, -pad), kit::Icon::check, Qt::white);
}

// ---- builders

QWidget *stepStatusMark(const QString &status, bool hasDetail, QWidget *parent)
{
    constexpr int size = 20;
    // "done" and "failed" get icons. "running", or any status whose step has a detail, gets a
    // spinner; a pending step with a detail therefore spins. Anything else gets an outlined ring.
    if (status == "done"_L1)
        return new kit::IconView(kit::Icon::checkCircle, size, [] { return AppTheme::scheme().primary; }, parent);
    if (status == "failed"_L1)
        return new kit::IconView(kit::Icon::error, size, [] { return AppTheme::scheme().error; }, parent);
    if (status == "running"_L1 || hasDetail)
        return new LiveSpinner(size, parent);
    auto *empty = new QWidget(parent);
    empty->setFixedSize(size, size);
    // The ring's colour is read at paint time, so a theme change needs this repaint.
    QObject::connect(AppTheme::instance(), &AppTheme::changed, empty, [empty] { empty->update(); });
    class Ring : public QObject
    {
    public:
        using QObject::QObject;
        // The filter paints the ring and returns true on Paint, so the bare widget's own painting
        // is skipped; every other event passes through.
        bool eventFilter(QObject *o, QEvent *e) override
        {
            if (e->type() != QEvent::Paint)
                return false;
            auto *w = static_cast<QWidget *>(o);
            QPainter p(w);
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(QPen(AppTheme::scheme().outline, 1.6));
            p.drawEllipse(QRectF(w->rect()).adjusted(2.5, 2.5, -2.5, -2.5));
            return true;
        }
    };
    // The filter's parent is the widget, so it is deleted along with it.
    empty->installEventFilter(new Ring(empty));
    return empty;
}

QWidget *stepHeader(kit::Icon icon, const QString &title, const QString &description, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(u"stepHeader"_s);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(theme::space::mdLg);
    // Top alignment keeps the chip beside the title when the description wraps to several lines.
    row->addWidget(new kit::IconChip(icon, 44, u"overview"_s, std::nullopt, false, box), 0, Qt::AlignTop);
    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(theme::space::xs);
    auto *titleText = new kit::Text(title, theme::TextStyle::titleLarge, theme::Role::onSurface, box);
    titleText->setObjectName(u"stepTitle"_s);
    column->addWidget(titleText);
    auto *desc = new kit::Text(description, theme::TextStyle::bodyMedium, theme::Role::onSurfaceVariant, box);
    desc->setObjectName(u"stepDescription"_s);
    desc->setWordWrap(true);
    column->addWidget(desc);
    row->addLayout(column, 1);
    return box;
}

QWidget *infoRow(kit::Icon icon, const QString &text, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(u"infoRow"_s);
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(theme::space::md);
    row->addWidget(new kit::IconChip(icon, 26, u"overview"_s, std::nullopt, false, box), 0, Qt::AlignTop);
    auto *label = new kit::Text(text, theme::TextStyle::bodyMedium, theme::Role::onSurface, box);
    label->setWordWrap(true);
    row->addWidget(label, 1);
    return box;
}

QWidget *runStepRow(const models::DeployStep &step, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(u"stepRow"_s);
    row->setProperty("stepKey", step.key);
    row->setProperty("stepStatus", step.status);
    auto *rh = new QHBoxLayout(row);
    rh->setContentsMargins(0, 0, 0, 0);
    rh->setSpacing(theme::space::md);
    auto *markBox = new QVBoxLayout;
    // The mark gets a small top offset and a stretch below it, so it stays level with the label's
    // first line when the text wraps.
    markBox->setContentsMargins(0, theme::space::xxs, 0, 0);
    markBox->addWidget(stepStatusMark(step.status, !step.detail.isEmpty(), row));
    markBox->addStretch(1);
    rh->addLayout(markBox);
    auto *rv = new QVBoxLayout;
    rv->setSpacing(theme::space::xxs);
    // Pending steps get a muted label; all others get full contrast.
    auto *label = new kit::Text(step.label, theme::TextStyle::bodyMedium,
                                step.status == "pending"_L1 ? theme::Role::onSurfaceVariant : theme::Role::onSurface, row);
    label->setWordWrap(true);
    rv->addWidget(label);
    if (!step.detail.isEmpty()) {
        // A detail is shown in the error colour only when the step failed.
        auto *detail = new kit::Text(step.detail, theme::TextStyle::bodySmall,
                                     step.status == "failed"_L1 ? theme::Role::error : theme::Role::onSurfaceVariant, row);
        detail->setObjectName(u"stepDetail"_s);
        detail->setWordWrap(true);
        rv->addWidget(detail);
    }
    rh->addLayout(rv, 1);
    return row;
}

kit::Text *mutedText(const QString &text, QWidget *parent, theme::TextStyle style)
{
    auto *t = new kit::Text(text, style, theme::Role::onSurfaceVariant, parent);
    t->setWordWrap(true);
    return t;
}

kit::Text *errorText(const QString &text, QWidget *parent)
{
    auto *t = new kit::Text(text, theme::TextStyle::bodyMedium, theme::Role::error, parent);
    t->setWordWrap(true);
    // Errors are selectable so that they can be copied.
    t->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return t;
}

QWidget *buttonRow(const QList<QWidget *> &buttons, QWidget *parent)
{
    auto *box = new QWidget(parent);
    box->setObjectName(u"buttonRow"_s);
    // Buttons sit at the right and wrap onto new lines when the row is narrow.
    auto *flow = new kit::FlowLayout(box, theme::space::smMd, theme::space::smMd, Qt::AlignRight);
    flow->setContentsMargins(0, theme::space::xs, 0, 0);
    for (QWidget *b : buttons) {
        // Each button is moved under the row before the flow layout takes it.
        b->setParent(box);
        flow->addWidget(b);
    }
    return box;
}

QString sharedAllowanceText()
{
    return u"部署多個 LINE 官方帳號到同一個 Cloudflare 帳號時，Workers AI 免費額度（每天 10,000 Neurons）與每日請求數（100,000 次）會共用；流量大時可以選另一個 Cloudflare 帳號。"_s;
}

FramedBox::FramedBox(int radius, QWidget *parent) : QWidget(parent), m_radius(radius) {}

void FramedBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto &tokens = AppTheme::tokens();
    QColor fill = tokens.fillMuted;
    // The fill keeps half of the muted token's own alpha.
    fill.setAlphaF(fill.alphaF() * kFrameFill);
    p.setBrush(fill);
    p.setPen(QPen(tokens.border, 1));
    p.drawRoundedRect(QRectF(rect()).adjusted(kHairline, kHairline, -kHairline, -kHairline), m_radius, m_radius);
}

namespace {

// A label, the selectable value and, for addresses, a copy button.
QWidget *summaryRow(const QString &label, const QString &value, bool copyable, QWidget *parent,
                    const std::function<void(const QString &, const QString &)> &copy)
{
    auto *line = new QWidget(parent);
    line->setObjectName(u"summaryRow"_s);
    line->setProperty("label", label);
    // The minimum height fits an icon button, so rows with and without a copy button stay the same
    // height.
    line->setMinimumHeight(kit::IconButton::kSize + theme::space::sm);
    auto *lh = new QHBoxLayout(line);
    lh->setContentsMargins(0, theme::space::xs, 0, theme::space::xs);
    lh->setSpacing(theme::space::md);
    auto *labelText = mutedText(label, line);
    labelText->setWordWrap(false);
    // A fixed label width lines up the values across rows.
    labelText->setFixedWidth(theme::size::summaryLabel);
    lh->addWidget(labelText);
    auto *valueText = new kit::Text(value, theme::TextStyle::bodyMedium, theme::Role::onSurface, line);
    valueText->setObjectName(u"summaryValue"_s);
    valueText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // An Ignored horizontal policy lets a long value shrink instead of widening the box; the
    // tooltip holds the whole value.
    valueText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    valueText->setToolTip(kit::plainToolTip(value));
    lh->addWidget(valueText, 1);
    if (copyable && value != kMissing) {
        auto *button = new kit::IconButton(kit::Icon::copy, u"複製"_s, line, theme::size::iconMedium);
        button->setObjectName(u"copyButton"_s);
        // label and value are captured by value, so the button copies the row's text even after
        // the row's arguments are gone.
        QObject::connect(button, &QAbstractButton::clicked, line, [copy, label, value] { copy(label, value); });
        lh->addWidget(button);
    } else {
        // A spacer as wide as the button keeps the values of rows without a copy button aligned
        // with the rest.
        lh->addSpacing(kit::IconButton::kSize);
    }
    return line;
}

QString valueOr(const std::optional<QString> &value)
{
    // Both nullopt and an empty string give kMissing.
    return value && !value->isEmpty() ? *value : kMissing;
}

} // namespace

QWidget *workerSummary(const std::optional<models::Workspace> &ws, int radius, QWidget *parent,
                       const std::function<void(const QString &label, const QString &value)> &copy)
{
    struct Row {
        QString label;
        QString value;
        bool copyable;
    };
    // With no workspace, every row shows kMissing and no row offers copying.
    const QList<Row> rows{
        {u"Cloudflare 帳號"_s, valueOr(ws ? ws->cfAccountName : std::nullopt), false},
        {u"服務網址"_s, valueOr(ws ? ws->workerUrl : std::nullopt), true},
        {u"LINE Webhook URL"_s, valueOr(ws ? ws->webhookUrl : std::nullopt), true},
        {u"Worker 版本"_s, valueOr(ws ? ws->workerVersion : std::nullopt), false},
    };
    auto *box = new FramedBox(radius, parent);
    auto *bv = new QVBoxLayout(box);
    bv->setContentsMargins(theme::space::lgXl, theme::space::xsSm, theme::space::smMd, theme::space::xsSm);
    bv->setSpacing(0);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const Row &r = rows.at(i);
        // Rules go only between rows, never above the first.
        if (i > 0)
            bv->addWidget(new kit::Rule(0, box));
        bv->addWidget(summaryRow(r.label, r.value, r.copyable, box, copy));
    }
    return box;
}

} // namespace widgets::setup
