/*
 * A floating bar at the bottom of a host widget that offers to save or revert unsaved changes. It
 * holds an icon or spinner, a message, a revert button and a save button, on an inverse surface
 * with a shadow. The widget's geometry includes shadow margins around the visible box:
 * restingGeometry centres the box above the host's bottom edge, and place moves it down by the
 * slide progress. setShown runs a slide and a fade together and hides the widget once a hiding
 * slide ends. setSaving and setSaveEnabled both feed updateButtons.
 */
#include "widgets/common/unsaved_bar.h"

#include "theme/app_theme.h"
#include "widgets/common/button.h"
#include "widgets/common/elided_text.h"
#include "widgets/common/floating_notice.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/shadow.h"
#include "widgets/common/spinner.h"
#include "widgets/common/text.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

#include <cmath>

using namespace Qt::StringLiterals;

namespace kit {

namespace {

constexpr int kSaveHeight = 34;  // compact density
constexpr int kSavePadX = theme::space::lg;
constexpr double kIconAlpha = 0.8;
constexpr double kRevertAlpha = 0.85;
constexpr double kSpinnerStroke = 2;
constexpr double kShadowOffset = 8;
constexpr double kShadowBlur = 24;
constexpr double kDisabledAlpha = 0.5;
constexpr double kButtonHoverAlpha = 0.07;
constexpr double kPressedAlpha = 0.12;
constexpr double kFocusWidth = 1.5;

const theme::ColorScheme &scheme()
{
    return theme::AppTheme::scheme();
}

// One shadow layer below the box; its extent sets the margins the widget keeps around the box.
theme::ShadowRecipe barShadow()
{
    return {{theme::AppTheme::tokens().shadow, {0, kShadowOffset}, kShadowBlur}};
}

// The filled save button: inverse-primary body, its text or, while busy, a
// small progress circle.
class SaveButton : public QAbstractButton
{
public:
    explicit SaveButton(QWidget *parent) : QAbstractButton(parent), m_ticker(new FrameTicker(this))
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    void setBusy(bool busy)
    {
        m_busy = busy;
        m_ticker->setRunning(busy);
        update();
    }
    bool busy() const { return m_busy; }

    QSize sizeHint() const override
    {
        const QFontMetricsF fm(theme::font(theme::TextStyle::labelLarge));
        // The width is the text's advance in labelLarge plus padding on both sides, and the height
        // is fixed. The width does not change while busy, so the button keeps its size when the
        // spinner takes the text's place.
        return {int(std::ceil(fm.horizontalAdvance(text()))) + 2 * kSavePadX, kSaveHeight};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &s = scheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // Falls back to onPrimary when the scheme has no inverse primary.
        QColor body = s.inversePrimary.isValid() ? s.inversePrimary : s.onPrimary;
        // A busy button is also disabled (updateButtons), but it keeps its full body so it does
        // not look unavailable while it works.
        if (!isEnabled() && !m_busy)
            body = theme::withAlpha(body, kDisabledAlpha);
        p.setPen(Qt::NoPen);
        p.setBrush(body);
        p.drawRoundedRect(box, theme::radius::control, theme::radius::control);
        const QColor ink = s.dark ? s.onPrimaryContainer : s.onSurface;
        if (isEnabled() && (underMouse() || isDown())) {
            p.setBrush(theme::withAlpha(ink, isDown() ? kPressedAlpha : kButtonHoverAlpha));
            p.drawRoundedRect(box, theme::radius::control, theme::radius::control);
        }
        if (hasFocus()) {
            p.setPen(QPen(ink, kFocusWidth));
            p.setBrush(Qt::NoBrush);
            // The focus ring is drawn 1 pixel inside the body with a radius one smaller, so it
            // follows the corners.
            p.drawRoundedRect(box.adjusted(1, 1, -1, -1), theme::radius::control - 1, theme::radius::control - 1);
        }
        // While busy the spinner replaces the text; m_ticker runs only then and supplies the
        // spinner's time.
        if (m_busy) {
            const double side = UnsavedBar::kSpinnerSize;
            paintSpinner(&p, QRectF(box.center().x() - side / 2, box.center().y() - side / 2, side, side), ink,
                         kSpinnerStroke, m_ticker->seconds());
            return;
        }
        p.setPen(isEnabled() ? ink : theme::withAlpha(ink, kDisabledAlpha));
        p.setFont(theme::font(theme::TextStyle::labelLarge));
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    FrameTicker *m_ticker;
    bool m_busy = false;
};

} // namespace

UnsavedBar::UnsavedBar(const QString &message, const QString &saveLabel, QWidget *host)
    : QWidget(host), m_host(host)
{
    setObjectName(u"unsavedBar"_s);
    setProperty(kNoticeKeepClearProperty, true);
    // The shadow's extent, rounded up on each side, becomes margins the widget keeps outside the
    // visible box. The layout padding and the geometry are both offset by it.
    const QMarginsF extent = shadowExtent(barShadow());
    m_shadowMargins = QMargins(int(std::ceil(extent.left())), int(std::ceil(extent.top())),
                               int(std::ceil(extent.right())), int(std::ceil(extent.bottom())));

    const auto onInverse = [] { return scheme().onInverseSurface; };
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(m_shadowMargins + QMargins(theme::space::lg, theme::space::sm, theme::space::sm,
                                                       theme::space::sm));
    row->setSpacing(0);
    m_editIcon = new IconView(Icon::editNote, kIconSize, [onInverse] {
        return theme::withAlpha(onInverse(), kIconAlpha);
    }, this);
    row->addWidget(m_editIcon);
    m_workingIcon = new Spinner(kSpinnerSize, onInverse, this);
    m_workingIcon->setObjectName(u"unsavedBarWorking"_s);
    m_workingIcon->hide();
    row->addWidget(m_workingIcon);
    row->addSpacing(theme::space::smMd);
    m_message = new ElidedText(message, theme::TextStyle::bodyMedium, onInverse, this);
    m_message->setObjectName(u"unsavedBarMessage"_s);
    // The Ignored horizontal policy gives the message whatever width is left, so a long message is
    // elided instead of widening the bar.
    m_message->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_message, 1);
    auto *revert = new Button(u"還原"_s, Button::Variant::text, std::nullopt, this);
    revert->setObjectName(u"unsavedBarRevert"_s);
    revert->setAccent([onInverse] { return theme::withAlpha(onInverse(), kRevertAlpha); });
    m_revert = revert;
    row->addWidget(m_revert);
    row->addSpacing(theme::space::xs);
    auto *save = new SaveButton(this);
    save->setObjectName(u"unsavedBarSave"_s);
    // The platform's wording of the save shortcut (Ctrl+S; ⌘S on a Mac).
    save->setText(saveLabel + u"  "_s + QKeySequence(QKeySequence::Save).toString(QKeySequence::NativeText));
    // Screen readers get the bare label, without the shortcut added to the shown text.
    save->setAccessibleName(saveLabel);
    m_save = save;
    row->addWidget(m_save);
    // Clicks that arrive during a save are dropped here as well as by the disabled buttons.
    connect(m_revert, &QAbstractButton::clicked, this, [this] {
        if (!m_saving)
            Q_EMIT revertRequested();
    });
    connect(m_save, &QAbstractButton::clicked, this, [this] {
        if (!m_saving)
            Q_EMIT saveRequested();
    });

    // The bar starts fully transparent and hidden (see the end of the constructor).
    m_opacity = new QGraphicsOpacityEffect(this);
    m_opacity->setOpacity(0);
    setGraphicsEffect(m_opacity);
    m_slide = new QVariantAnimation(this);
    m_slide->setDuration(kSlideMs);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    // Each step of the slide stores the progress and then moves the bar; place reads m_progress,
    // so the two must change together.
    connect(m_slide, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_progress = v.toDouble();
        place();
    });
    // Only a hiding slide hides the widget when it ends. If setShown(true) came during the slide,
    // m_shown is true again and the bar stays.
    connect(m_slide, &QVariantAnimation::finished, this, [this] {
        if (!m_shown)
            hide();
    });
    m_fade = new QVariantAnimation(this);
    m_fade->setDuration(kFadeMs);
    connect(m_fade, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { m_opacity->setOpacity(v.toDouble()); });

    // Resizes of the host place the bar again (eventFilter).
    host->installEventFilter(this);
    theme::whenThemeChanges(this, [this] { update(); });
    // Sets the buttons' starting enabled state before the bar is ever shown.
    updateButtons();
    hide();
}

void UnsavedBar::setWorking(bool working)
{
    m_editIcon->setVisible(!working);
    m_workingIcon->setVisible(working);
}

bool UnsavedBar::working() const
{
    // isHidden rather than isVisible: the spinner's own flag answers even while the whole bar is
    // hidden.
    return !m_workingIcon->isHidden();
}

void UnsavedBar::setShown(bool shown)
{
    if (shown == m_shown)
        return;
    m_shown = shown;
    // A bar on its way out lets clicks through to the page at once, before its fade ends.
    setAttribute(Qt::WA_TransparentForMouseEvents, !shown);
    m_slide->stop();
    m_fade->stop();
    // Both animations restart from their current values, so turning around halfway continues from
    // the present position and opacity instead of jumping to an end.
    m_slide->setStartValue(m_progress);
    m_slide->setEndValue(shown ? 1.0 : 0.0);
    m_fade->setStartValue(m_opacity->opacity());
    m_fade->setEndValue(shown ? 1.0 : 0.0);
    // On showing, the bar is placed at the current progress before show(), so it appears where the
    // slide starts, and it is raised above its siblings. Hiding leaves it visible until the slide
    // ends.
    if (shown) {
        place();
        show();
        raise();
    }
    m_slide->start();
    m_fade->start();
}

void UnsavedBar::finishAnimation()
{
    // Each running animation jumps to its end value; animations that are not running are left
    // alone.
    if (m_slide->state() == QAbstractAnimation::Running)
        m_slide->setCurrentTime(m_slide->duration());
    if (m_fade->state() == QAbstractAnimation::Running)
        m_fade->setCurrentTime(m_fade->duration());
}

bool UnsavedBar::interactive() const
{
    // Returns false during a hiding animation even though the bar is still on screen, because
    // m_shown and the mouse attribute change together in setShown.
    return m_shown && isVisible() && !testAttribute(Qt::WA_TransparentForMouseEvents);
}

void UnsavedBar::setSaving(bool saving)
{
    m_saving = saving;
    updateButtons();
}

void UnsavedBar::setMessage(const QString &message)
{
    m_message->setText(message);
    // With a single line the height does not depend on the text, so only multi-line bars need to
    // be placed again.
    if (m_message->maxLines() > 1)
        place();  // a second line changes the bar's height
}

void UnsavedBar::setMessageLines(int lines)
{
    m_message->setMaxLines(lines);
    // The lines follow the message's width, known once laid out.
    m_message->installEventFilter(this);
    place();
}

int UnsavedBar::messageLines() const
{
    return m_message->linesAt(m_message->width());
}

QString UnsavedBar::message() const
{
    return m_message->text();
}

void UnsavedBar::setErrorShown(bool error)
{
    if (error == m_error)
        return;
    m_error = error;
    // The bar wears the other variant's surface, so the other variant's error
    // colour is the one that reads on it.
    const auto errorInk = [] {
        return scheme().dark ? theme::ColorScheme::light().error : theme::ColorScheme::darkScheme().error;
    };
    const auto onInverse = [] { return scheme().onInverseSurface; };
    // m_editIcon is created as an IconView in the constructor, and this cast relies on that.
    auto *icon = static_cast<IconView *>(m_editIcon);
    icon->setIcon(error ? Icon::error : Icon::editNote);
    if (error)
        icon->setColor(errorInk);
    else
        icon->setColor([onInverse] { return theme::withAlpha(onInverse(), kIconAlpha); });
    m_message->setColor(error ? theme::ColorFn(errorInk) : theme::ColorFn(onInverse));
}

bool UnsavedBar::showsProgress() const
{
    // m_save is created as a SaveButton in the constructor, and this cast relies on that.
    return static_cast<const SaveButton *>(m_save)->busy();
}

QString UnsavedBar::saveText() const
{
    return m_save->text();
}

void UnsavedBar::setMaxWidth(int width)
{
    // The width is capped at kMaxWidth however large the request; restingGeometry caps it again by
    // the host's width.
    m_maxWidth = std::min(width, int(kMaxWidth));
    place();
}

void UnsavedBar::setSaveEnabled(bool enabled)
{
    m_saveEnabled = enabled;
    updateButtons();
}

void UnsavedBar::setSaveToolTip(const QString &tip)
{
    m_save->setToolTip(kit::plainToolTip(tip));
}

void UnsavedBar::updateButtons()
{
    m_revert->setEnabled(!m_saving);
    // Save needs both no save in progress and the caller's permission; revert is blocked only
    // while saving.
    m_save->setEnabled(!m_saving && m_saveEnabled);
    static_cast<SaveButton *>(m_save)->setBusy(m_saving);
}

QSize UnsavedBar::sizeHint() const
{
    // The inner height is the tallest of the save button, the revert button and the icon, plus
    // vertical padding. For a multi-line message that has already been laid out, the line count
    // times the line spacing may raise it; for example, 2 lines at a spacing of 20 need 40 plus
    // padding.
    int inner = std::max({kSaveHeight, m_revert->sizeHint().height(), kIconSize}) + 2 * theme::space::sm;
    if (m_message->maxLines() > 1 && m_message->width() > 0) {
        // Two lines need more than the buttons' height: the bar grows.
        const int text = m_message->linesAt(m_message->width()) * m_message->fontMetrics().lineSpacing();
        inner = std::max(inner, text + 2 * theme::space::sm);
    }
    // The width is the requested box width, not the host's; restingGeometry narrows it to fit.
    return {m_maxWidth + m_shadowMargins.left() + m_shadowMargins.right(),
            inner + m_shadowMargins.top() + m_shadowMargins.bottom()};
}

QRect UnsavedBar::restingGeometry() const
{
    const int hostWidth = m_host->width();
    // The box keeps kEdge from each side of the host and is never negative. If kEdge were 16, a
    // 500-wide host and a maximum of 600 would give a 468-wide box at x 16.
    const int boxWidth = std::max(0, std::min(m_maxWidth, hostWidth - 2 * kEdge));
    const int boxHeight = sizeHint().height() - m_shadowMargins.top() - m_shadowMargins.bottom();
    // The box's bottom sits kEdge above the host's bottom, and the shadow margins are then added
    // around it, so the widget reaches past the box.
    const QRect box((hostWidth - boxWidth) / 2, m_host->height() - kEdge - boxHeight, boxWidth, boxHeight);
    return box.marginsAdded(m_shadowMargins);
}

void UnsavedBar::place()
{
    QRect g = restingGeometry();
    const int boxHeight = g.height() - m_shadowMargins.top() - m_shadowMargins.bottom();
    // At progress 1 the bar is at rest; at 0 it sits kSlideFactor box heights lower. With a box 50
    // high and a factor of 0.5, progress 0.5 moves it down 13 pixels (12.5, rounded).
    g.translate(0, int(std::lround((1 - m_progress) * kSlideFactor * boxHeight)));
    setGeometry(g);
}

bool UnsavedBar::eventFilter(QObject *watched, QEvent *event)
{
    // Both the host's size and the message's size decide the bar's geometry.
    if (event->type() == QEvent::Resize && (watched == m_host || watched == m_message))
        place();
    return QWidget::eventFilter(watched, event);
}

void UnsavedBar::paintEvent(QPaintEvent *)
{
    const auto &s = scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The shadow is painted in the margin around the box, then the box itself in the inverse
    // surface, or in onSurface when the scheme lacks an inverse surface.
    const QRectF box = QRectF(rect()).marginsRemoved(QMarginsF(m_shadowMargins));
    paintShadow(&p, box, kRadius, barShadow());
    p.setPen(Qt::NoPen);
    p.setBrush(s.inverseSurface.isValid() ? s.inverseSurface : s.onSurface);
    p.drawRoundedRect(box, kRadius, kRadius);
}

} // namespace kit
