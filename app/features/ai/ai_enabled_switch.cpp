/*
 * Provides a header toggle that turns the AI auto-reply flag on and off through an
 * AiEnabledController found by walking up the widget tree. AiEnabledScope stores the controller as
 * a dynamic property on a host widget, and maybeOf looks for it on a widget and its ancestors;
 * aiEnabledHeaderActions builds a switch only when that lookup finds a controller. A click runs
 * nextCheckState, then toggleTo, then setAiEnabled. That path asks for confirmation only when
 * turning the flag off, saves through the wrapper built by saveThrough, shows a snack bar and then
 * clears the busy state. The click does not flip the check state itself. sync copies it from the
 * controller's enabled() when the controller emits changed, when the widget resizes, or when the
 * busy state flips.
 */
#include "features/ai/public/ai_enabled_switch.h"

#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "features/ai/public/ai_notice.h"
#include "widgets/common/icons.h"
#include "widgets/common/spinner.h"
#include "widgets/common/status_tone.h"

#include <QEvent>
#include <QPainter>
#include <QVariant>

using namespace Qt::StringLiterals;

namespace widgets {

namespace {

// install writes the controller under this property name and maybeOf reads it back under the same
// name, so both must use this constant.
const char *const kScopeProperty = "ravoskAiEnabledController";

constexpr int kPadLeft = theme::space::md;
constexpr int kPadRight = theme::space::sm;
constexpr int kIconSize = theme::size::iconMedium;
constexpr int kGap = theme::space::sm;
constexpr int kTrackGap = theme::space::smMd;
// A switch of 52 × 32 drawn at 0.8 of its size.
constexpr double kScale = 0.8;
// The track is 41.6 × 25.6. sizeHint and paintEvent round its width up with ceil to 42 whole
// pixels.
constexpr double kTrackW = 52 * kScale;
constexpr double kTrackH = 32 * kScale;
constexpr int kSpinnerSize = theme::size::iconMedium;

// Drawn as the button text and used as its accessible name. sizeHint also measures it, so changing
// it changes the switch's width.
const QString kLabel = u"AI 客服"_s;

QFont labelFont()
{
    return theme::font(theme::TextStyle::labelLarge);
}

} // namespace

void AiEnabledScope::install(QWidget *host, core::AiEnabledController *controller)
{
    // The controller is stored as a QObject* so maybeOf can qobject_cast it back. A second install
    // on the same host replaces the first.
    host->setProperty(kScopeProperty, QVariant::fromValue<QObject *>(controller));
}

core::AiEnabledController *AiEnabledScope::maybeOf(const QWidget *widget)
{
    // The search starts at the widget itself and climbs through its parents, so the nearest host
    // wins.
    for (const QWidget *w = widget; w; w = w->parentWidget()) {
        const QVariant v = w->property(kScopeProperty);
        // The first widget that has the property ends the search. If the stored object is not an
        // AiEnabledController, the cast yields nullptr and no higher ancestor is tried.
        if (v.isValid())
            return qobject_cast<core::AiEnabledController *>(v.value<QObject *>());
    }
    // This is also the result for a null widget, because the loop never runs.
    return nullptr;
}

AiEnabledSave saveThrough(core::AiEnabledController *controller)
{
    // A QPointer lets the returned function detect a controller destroyed before the function is
    // called, instead of holding a dangling pointer.
    QPointer<core::AiEnabledController> c = controller;
    return [c](bool wanted, std::function<void(const std::optional<core::ApiError> &)> done) {
        // With the controller gone, a failure is still reported through done, so the caller's
        // finish step always runs.
        if (!c) {
            done(core::ApiError(core::OtherError{u"頁面已關閉"_s}));
            return;
        }
        // The ApiResult<bool> is reduced to nullopt on success or the error otherwise. The boolean
        // payload is dropped.
        c->save(wanted, c, [done](const core::ApiResult<bool> &r) {
            done(r.ok() ? std::nullopt : std::optional<core::ApiError>(r.error()));
        });
    };
}

// Turning on saves at once, while turning off first asks for confirmation. done receives true only
// after a save with no error, and false after a cancel, a destroyed context or a failed save.
void setAiEnabled(QWidget *context, bool wanted, AiEnabledSave save, std::function<void(bool)> done)
{
    // The confirmation and the save complete later, so the context is held weakly and rechecked
    // before it is used.
    QPointer<QWidget> ctx = context;
    // Wrapping done lets callers pass an empty std::function.
    auto finish = [done](bool saved) {
        if (done)
            done(saved);
    };
    auto run = [ctx, wanted, save, finish] {
        save(wanted, [ctx, wanted, finish](const std::optional<core::ApiError> &failure) {
            // The snack bar appears only while the context still exists and is visible. finish
            // runs in every case.
            if (ctx && ctx->isVisible()) {
                if (failure)
                    showAiSnack(ctx, u"無法變更："_s + core::aiErrText(*failure), {}, true);
                else
                    showAiSnack(ctx, wanted ? u"已開啟 AI 客服，AI 會自動回答顧客"_s
                                            : u"已關閉 AI 客服，顧客的訊息會留在收件匣"_s);
            }
            finish(!failure);
        });
    };
    // Enabling needs no confirmation.
    if (wanted) {
        run();
        return;
    }
    showAiConfirm(
        context,
        u"關閉後 AI 不會自動回答顧客，顧客的訊息會留在收件匣等你回覆；歡迎詞、轉真人訊息與預約流程照常運作。"_s,
        u"關閉 AI 客服"_s, kit::Icon::warning, u"關閉 AI 客服？"_s,
        [ctx, run, finish](bool confirmed) {
            // A cancelled dialog or a destroyed context ends the flow with finish(false), with no
            // save and no snack bar.
            if (!confirmed || !ctx) {
                finish(false);
                return;
            }
            run();
        },
        true);
}

// With a null controller, sync hides the switch and nothing ever shows it again.
AiEnabledSwitch::AiEnabledSwitch(core::AiEnabledController *controller, QWidget *parent)
    : QAbstractButton(parent), m_controller(controller)
{
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(kLabel);
    setFocusPolicy(Qt::StrongFocus);
    m_spinner = new kit::Spinner(kSpinnerSize, theme::colorOf(theme::Role::primary), this);
    m_spinner->hide();
    // A changed signal from the controller re-syncs the switch, including for changes not made
    // through this switch.
    if (m_controller)
        connect(m_controller, &core::AiEnabledController::changed, this, &AiEnabledSwitch::sync);
    sync();
}

// The width adds up the left pad, icon, gap, label width, track gap, rounded-up track width and
// right pad. paintEvent lays out the same pieces in the same order.
QSize AiEnabledSwitch::sizeHint() const
{
    const QFontMetrics fm(labelFont());
    const int w = kPadLeft + kIconSize + kGap + fm.horizontalAdvance(kLabel) + kTrackGap + int(std::ceil(kTrackW))
                  + kPadRight;
    return {w, kHeight};
}

void AiEnabledSwitch::sync()
{
    const std::optional<bool> flag = m_controller ? m_controller->enabled() : std::nullopt;
    // Nothing, and no room taken, until the flag is known.
    if (!flag) {
        setVisible(false);
        return;
    }
    // A switch without a parent yet shows with the header it joins.
    if (parentWidget())
        setVisible(true);
    setChecked(*flag);
    const bool may = m_controller->canEdit();
    // Disabling the switch while busy blocks a second toggle before the first save returns. It is
    // also disabled for users who may not edit.
    setEnabled(may && !m_busy);
    // One of three tooltips is chosen: no permission, currently on, or currently off.
    if (!may)
        setToolTip(u"只有可以修改 AI 設定的人（店主、店長）能開關 AI 客服"_s);
    else if (*flag)
        setToolTip(u"AI 會自動回答顧客；關閉後顧客的訊息會留在收件匣等你回覆"_s);
    else
        setToolTip(u"目前 AI 不會自動回答，顧客的訊息會留在收件匣"_s);
    m_spinner->setVisible(m_busy);
    // This centres the spinner over the track, which starts at width − kPadRight − 42. Half of the
    // track width plus the spinner size, taken from the right edge, gives the spinner's left edge.
    m_spinner->move(width() - kPadRight - int(kTrackW + kSpinnerSize) / 2, (height() - kSpinnerSize) / 2);
    update();
}

// QAbstractButton calls this on a click. Not calling the base keeps the checked state unchanged
// until sync reads the saved flag.
void AiEnabledSwitch::nextCheckState()
{
    // The flag changes only once the controller has saved it.
    if (!m_controller || !m_controller->enabled() || m_busy)
        return;
    // The target is the opposite of the controller's value rather than of isChecked(), which could
    // be stale.
    toggleTo(!*m_controller->enabled());
}

void AiEnabledSwitch::toggleTo(bool wanted)
{
    // The busy state is set and synced before the save starts, so the button disables and the
    // spinner shows at once.
    m_busy = true;
    sync();
    QPointer<AiEnabledSwitch> self = this;
    // The saved/failed flag is ignored. sync re-reads the controller, so after a failed save the
    // switch still shows the old value.
    setAiEnabled(this, wanted, saveThrough(m_controller), [self](bool) {
        if (!self)
            return;
        self->m_busy = false;
        self->sync();
    });
}

// Enter and Leave drive the hover tint. Resize re-syncs so the spinner follows the track's new
// position.
bool AiEnabledSwitch::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::Enter:
        m_hover = true;
        update();
        break;
    case QEvent::Leave:
        m_hover = false;
        update();
        break;
    case QEvent::Resize:
        sync();
        break;
    default:
        break;
    }
    // Every event still reaches the base class, so normal button handling continues.
    return QAbstractButton::event(event);
}

// The pill background uses the brand tone when the switch is on and the neutral tone when it is
// off. It then draws the icon and label, and draws the track only when not busy.
void AiEnabledSwitch::paintEvent(QPaintEvent *)
{
    const bool on = isChecked();
    const auto &scheme = theme::AppTheme::scheme();
    const auto &tokens = theme::AppTheme::tokens();
    const kit::ToneColors tone = kit::toneColors(on ? kit::StatusTone::brand : kit::StatusTone::neutral);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A half-pixel inset puts the 1-pixel border on whole pixels. A radius of half the height
    // makes both ends fully round.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double r = box.height() / 2;
    QColor fill = tone.fill;
    if (m_hover && isEnabled())
        fill = theme::lerpColor(fill, tone.text, 0.08);
    p.setPen(QPen(theme::withAlpha(tone.text, 0.18), 1));
    p.setBrush(fill);
    p.drawRoundedRect(box, r, r);
    if (hasFocus()) {
        p.setPen(QPen(tokens.focusRing, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), r - 1, r - 1);
    }

    // While busy the switch is disabled but stays fully opaque. The 0.6 fade shows only when it is
    // disabled for lack of permission.
    const double opacity = isEnabled() || m_busy ? 1.0 : 0.6;
    p.setOpacity(opacity);
    const QRectF iconBox(kPadLeft, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
    if (on) {
        kit::paintIcon(&p, iconBox, kit::Icon::autoAwesome, tone.text);
    } else {
        // A paused circle: the outline and two bars.
        p.setPen(QPen(tone.text, 1.6));
        p.setBrush(Qt::NoBrush);
        const QRectF c = iconBox.adjusted(1.5, 1.5, -1.5, -1.5);
        p.drawEllipse(c);
        const double bar = c.height() * 0.36;
        const double cx = c.center().x();
        const double cy = c.center().y();
        // The two bars sit 2.2 pixels either side of the centre and are 36% of the circle's height
        // long.
        p.drawLine(QPointF(cx - 2.2, cy - bar / 2), QPointF(cx - 2.2, cy + bar / 2));
        p.drawLine(QPointF(cx + 2.2, cy - bar / 2), QPointF(cx + 2.2, cy + bar / 2));
    }
    p.setFont(labelFont());
    p.setPen(tone.text);
    const int textX = kPadLeft + kIconSize + kGap;
    // This uses the same formula as sizeHint, so the label box is whatever remains between the
    // icon and the track.
    const int trackX = width() - kPadRight - int(std::ceil(kTrackW));
    p.drawText(QRect(textX, 0, trackX - kTrackGap - textX, height()), Qt::AlignVCenter | Qt::AlignLeft, kLabel);

    // While saving, the spinner child widget stands where the track would be drawn.
    if (m_busy)
        return;
    // The switch itself.
    const QRectF track(trackX, (height() - kTrackH) / 2.0, kTrackW, kTrackH);
    const double tr = kTrackH / 2;
    if (on) {
        p.setPen(Qt::NoPen);
        p.setBrush(scheme.primary);
    } else {
        p.setPen(QPen(scheme.outline, 2 * kScale));
        p.setBrush(scheme.surfaceContainerHighest);
    }
    // The 2 × 0.8 outline pen is centred on the path, so an inset of 0.8 keeps the outline inside
    // the 41.6 × 25.6 track. The radius shrinks by the same amount.
    p.drawRoundedRect(track.adjusted(kScale, kScale, -kScale, -kScale), tr - kScale, tr - kScale);
    // The knob is 19.2 wide when on and 12.8 when off. Its centre sits 12.8 (half the track
    // height) in from the right end or the left end.
    const double knob = (on ? 24 : 16) * kScale;
    const double kx = on ? track.right() - tr : track.left() + tr;
    p.setPen(Qt::NoPen);
    p.setBrush(on ? scheme.onPrimary : scheme.outline);
    p.drawEllipse(QPointF(kx, track.center().y()), knob / 2, knob / 2);
}

// With no controller in scope the header gets no actions. The switch is created without a parent,
// so the caller must take ownership.
QList<QWidget *> aiEnabledHeaderActions(QWidget *context)
{
    core::AiEnabledController *controller = AiEnabledScope::maybeOf(context);
    if (!controller)
        return {};
    return {new AiEnabledSwitch(controller)};
}

} // namespace widgets
