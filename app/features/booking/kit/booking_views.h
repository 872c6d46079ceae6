#pragma once

// The frames, states and fields every booking section shares: the page
// header with the online switch, cards, the loading, empty, error and stale
// states, the sync indicator and the number steppers. They keep no state of
// their own: the caller gives the values and hears of user actions (a
// stepper under a form field keeps its steps, as any field's widget does).

#include "widgets/common/callout.h"
#include "widgets/common/icons.h"
#include "widgets/common/page_frame.h"
#include "widgets/common/section_card.h"

#include <QAbstractButton>
#include <QLayout>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;
class QStackedWidget;
class QTimer;
class QVariantAnimation;

namespace core {
class BookingData;
}

namespace kit {
template <class T>
struct FieldWidget;
class AppCard;
class EmptyState;
class FrameTicker;
class Text;
}

namespace booking {

// The hoisted page header; with a booking store in scope the online switch
// stands first among the actions.
class BookingPageHeader : public kit::PageHeader
{
    Q_OBJECT
public:
    BookingPageHeader(const QString &title, const QString &subtitle, const QList<QWidget *> &actions,
                      QWidget *parent = nullptr);
    // The switch once a store was found; null before.
    QWidget *onlineSwitch() const { return m_switch; }

protected:
    bool event(QEvent *event) override;

private:
    void findStore();

    QWidget *m_slot;
    QPointer<QWidget> m_switch;
};

// The kit's section card in the bookings tint, no divider; the content sits
// at least 12 below the header.
class BookingSectionCard : public kit::SectionCard
{
    Q_OBJECT
public:
    BookingSectionCard(const QString &title, const QString &subtitle, kit::Icon icon, QWidget *trailing,
                       QWidget *content, QMargins inset = {20, 16, 20, 20}, QWidget *parent = nullptr);
    static QMargins effectiveInset(QMargins inset);
};

// A group of fields of a full-page editor: a card with the section header
// and the children stacked under it.
class BookingFormSection : public kit::AppCard
{
    Q_OBJECT
public:
    BookingFormSection(const QString &title, const QString &subtitle, kit::Icon icon, QWidget *trailing,
                       const QList<QWidget *> &children, QWidget *parent = nullptr);
    kit::SectionHeader *header() const { return m_header; }

private:
    kit::SectionHeader *m_header;
};

// A field's title and optional help, 8 above the field.
class BookingFieldLabel : public QWidget
{
    Q_OBJECT
public:
    BookingFieldLabel(const QString &title, const QString &help = {}, QWidget *parent = nullptr);
};

// A plain (neutral) hint, or a warning for the tone "warn".
class BookingHint : public kit::Callout
{
    Q_OBJECT
public:
    BookingHint(const QString &text, kit::Icon icon = kit::Icon::info, const QString &tone = {},
                QWidget *parent = nullptr);
    static kit::StatusTone toneOf(const QString &tone);
};

// Two controls side by side from the breakpoint on, else stacked.
class BookingPairLayout : public QLayout
{
public:
    BookingPairLayout(QWidget *parent, int breakpoint);
    ~BookingPairLayout() override;

    static constexpr int kGapSide = 12;
    static constexpr int kGapStacked = 14;

    void addItem(QLayoutItem *item) override;
    int count() const override;
    QLayoutItem *itemAt(int index) const override;
    QLayoutItem *takeAt(int index) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect &rect) override;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }

private:
    int arrange(const QRect &rect, bool apply) const;
    QList<QLayoutItem *> m_items;
    int m_breakpoint;
};

class BookingPair : public QWidget
{
    Q_OBJECT
public:
    BookingPair(QWidget *first, QWidget *second, int breakpoint = 460, QWidget *parent = nullptr);
};

// A section's placeholder while it loads.
class BookingLoadingView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 64;
    static constexpr int kSpinnerBelow = 120;

    explicit BookingLoadingView(const QString &label = QStringLiteral("載入中…"), QWidget *parent = nullptr);

    // Rows shown at a height (none: unbounded); 0 means the spinner.
    static int rowsFor(std::optional<int> height);
    int shownRows() const { return m_rows; }
    bool showsSpinner() const { return m_rows == 0; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void apply();
    bool unbounded() const;

    int m_rows = -1;
    QWidget *m_content = nullptr;
};

// The compact empty state in the bookings tint, centred, scrolling when short.
class BookingEmptyView : public QWidget
{
    Q_OBJECT
public:
    BookingEmptyView(kit::Icon icon, const QString &title, const QString &text, QWidget *action = nullptr,
                     QAbstractButton *secondary = nullptr, QWidget *parent = nullptr);
    kit::EmptyState *state() const { return m_state; }

private:
    kit::EmptyState *m_state;
};

// In place of a section whose first load failed.
class BookingErrorView : public QWidget
{
    Q_OBJECT
public:
    BookingErrorView(const QString &message, std::function<void()> retry, QWidget *parent = nullptr);
    kit::EmptyState *state() const { return m_state; }
    QAbstractButton *retryButton() const { return m_retry; }

private:
    kit::EmptyState *m_state;
    QAbstractButton *m_retry;
};

// The stack `showSettingsState` switches: a loading view and an empty error
// host already in it; the section adds its content.
QStackedWidget *makeSettingsStack(QWidget *parent, QWidget **loading, QWidget **errorHost);

// A settings section's stack: `content` once the store's settings are in, the
// error view with a retry of that load in `errorHost` when it failed, else
// `loading`.
void showSettingsState(core::BookingData *store, QStackedWidget *stack, QWidget *content, QWidget *errorHost,
                       QWidget *loading);

// Above data whose last refresh failed.
class BookingStaleBanner : public kit::Callout
{
    Q_OBJECT
public:
    BookingStaleBanner(const QString &message, std::function<void()> retry, QWidget *parent = nullptr);
    QAbstractButton *retryButton() const { return m_retry; }
    // The failure's text; the banner says itself that the shown data is old.
    void setMessage(const QString &message);

private:
    QAbstractButton *m_retry;
};

// A small spinner beside a title during a silent reload; it keeps its place
// when idle.
class BookingSyncIndicator : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kFadeMs = 150;

    explicit BookingSyncIndicator(bool busy = false, QWidget *parent = nullptr);
    void setBusy(bool busy);
    bool busy() const { return m_busy; }
    double opacity() const { return m_opacity; }
    QSize sizeHint() const override { return {22, 14}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_busy;
    double m_opacity;
    QVariantAnimation *m_fade;
    kit::FrameTicker *m_ticker;
};

// A stepper's minus or plus: a tap, or a long press (held half a second).
class BookingStepButton : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kLongPressMs = 500;

    BookingStepButton(bool plus, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {32, 32}; }

Q_SIGNALS:
    void tapped();
    void longPressed();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_plus;
    bool m_long = false;
    QTimer *m_hold;
};

// The shared frame of the two steppers: label, value, minus, rule, plus,
// help under the box. A step goes to the callback, whose owner stores the
// value and shows it here; without a callback the buttons are off, unless
// the stepper keeps its steps itself (the widget of a form field).
class BookingStepperBase : public QWidget
{
    Q_OBJECT
public:
    using OnChanged = std::function<void(int)>;

    BookingStepButton *minusButton() const { return m_minus; }
    BookingStepButton *plusButton() const { return m_plus; }
    QString valueText() const;
    QSize sizeHint() const override;
    // The label above the box, as a field's, and the box as tall as a text
    // field: for a stepper beside a text field.
    void setLabelAbove();
    // The caller stores a reported value and shows it here.
    void setValue(int value);
    int value() const { return m_value; }
    // From now on a step changes the value here and is told by stepped(),
    // with no callback to report to.
    void keepSteps();

Q_SIGNALS:
    // The user stepped to value (a stepper that keeps its steps).
    void stepped(int value);

protected:
    BookingStepperBase(const QString &label, const QString &help, int value, OnChanged onChanged, QWidget *parent);
    // A step to value, already within the range.
    void step(int value);
    // Whether a step goes anywhere: the buttons are on.
    bool live() const { return m_onChanged || m_keeps; }
    virtual void refresh() = 0;
    void setShown(const QString &valueText, bool minusEnabled, bool plusEnabled, const QString &minusTip,
                  const QString &plusTip);
    void paintEvent(QPaintEvent *event) override;

private:
    void paintRule(QPainter &p) const;

    QString m_label;
    int m_value;
    OnChanged m_onChanged;
    bool m_keeps = false;
    bool m_labelAbove = false;
    kit::Text *m_shownValue;
    BookingStepButton *m_minus;
    BookingStepButton *m_plus;
    QWidget *m_box;
};

class BookingIntStepper : public BookingStepperBase
{
    Q_OBJECT
public:
    BookingIntStepper(const QString &label, int value, int minimum, int maximum, OnChanged onChanged,
                      const QString &unit = {}, const QString &help = {}, QWidget *parent = nullptr);
    int bigStep() const { return m_maximum < 100 ? 5 : 10; }

private:
    void refresh() override;
    void report(int value);

    int m_minimum;
    int m_maximum;
    QString m_unit;
};

class BookingMinuteStepper : public BookingStepperBase
{
    Q_OBJECT
public:
    BookingMinuteStepper(const QString &label, int value, int minimum, int maximum, OnChanged onChanged,
                         const QString &help = {}, const QString &zeroLabel = {}, QWidget *parent = nullptr);
    // The nearest five-minute mark (a half away from zero), within the range.
    static int snap(double minutes, int minimum, int maximum);
    int bigStep() const { return value() < 60 ? 5 : 15; }

private:
    void refresh() override;
    void report(int value);

    int m_minimum;
    int m_maximum;
    QString m_zeroLabel;
};

// A stepper as the widget of a form field; it keeps its steps from then on.
kit::FieldWidget<int> fieldOf(BookingStepperBase *stepper);

} // namespace booking
