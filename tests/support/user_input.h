#pragma once

// Acting as a user: widgets found by what they show, and input sent through
// the window the way the platform sends it, so the widget under the pointer
// gets it (transparent widgets pass it on, popups and grabs apply) and a
// handler that deletes its own widget is caught by the sanitizers.

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTest>
#include <QtTest/qtestspontaneevent.h>
#include <QTextEdit>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <array>

namespace testsupport {

// The window widths users have.
inline constexpr std::array<int, 5> kUserWidths{1440, 1060, 800, 560, 390};

// What a widget shows as its own text, or empty.
inline QString shownText(const QWidget *w)
{
    if (auto *b = qobject_cast<const QAbstractButton *>(w))
        return b->text();
    if (auto *l = qobject_cast<const QLabel *>(w))
        return l->text();
    if (auto *e = qobject_cast<const QLineEdit *>(w))
        return e->text().isEmpty() ? e->placeholderText() : e->text();
    if (auto *g = qobject_cast<const QGroupBox *>(w))
        return g->title();
    return {};
}

// True when a user could see the widget: shown, inside its window, not
// zero-sized.
inline bool userCanSee(const QWidget *w)
{
    if (!w || !w->isVisible() || w->width() <= 0 || w->height() <= 0)
        return false;
    const QWidget *top = w->window();
    const QRect inTop(w->mapTo(top, QPoint(0, 0)), w->size());
    return inTop.intersects(top->rect());
}

// Whether all of w lies within its window (a sliding bar that has come to rest).
inline bool wholeInSight(const QWidget *w)
{
    if (!userCanSee(w))
        return false;
    const QWidget *top = w->window();
    return top->rect().contains(QRect(w->mapTo(top, QPoint(0, 0)), w->size()));
}

// Whether all of w shows: no scroll area or other widget around it, up to
// its window, cuts any of it off (a message scrolled below the fold is not
// in view).
inline bool inView(const QWidget *w)
{
    if (!userCanSee(w))
        return false;
    for (const QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        if (!p->rect().contains(QRect(w->mapTo(p, QPoint(0, 0)), w->size())))
            return false;
        if (p->isWindow())
            break;
    }
    return true;
}

// The first widget the user can see, of type T, showing exactly `text`
// (ampersand mnemonics ignored); null when none.
template <typename T = QWidget>
T *byText(QWidget *root, const QString &text)
{
    auto matches = [&](T *w) {
        QString shown = shownText(w);
        shown.remove(QLatin1Char('&'));
        return shown == text && userCanSee(w);
    };
    if (auto *self = qobject_cast<T *>(root); self && matches(self))
        return self;
    const auto all = root->findChildren<T *>();
    for (T *w : all) {
        if (matches(w))
            return w;
    }
    return nullptr;
}

// The first widget the user can see, of type T, known by its accessible
// name (an icon button by its tooltip); null when none.
template <typename T = QWidget>
T *byAccessibleName(QWidget *root, const QString &name)
{
    const auto all = root->findChildren<T *>();
    for (T *w : all) {
        if (w->accessibleName() == name && userCanSee(w))
            return w;
    }
    return nullptr;
}

// The same, searching every top-level window (dialogs, popups, menus).
template <typename T = QWidget>
T *byTextAnywhere(const QString &text)
{
    const auto tops = QApplication::topLevelWidgets();
    for (QWidget *top : tops) {
        if (!top->isVisible())
            continue;
        if (T *w = byText<T>(top, text))
            return w;
    }
    return nullptr;
}

// The button whose text contains `part` (labels with counts or icons).
inline QAbstractButton *buttonContaining(QWidget *root, const QString &part)
{
    const auto all = root->findChildren<QAbstractButton *>();
    for (QAbstractButton *b : all) {
        if (b->text().contains(part) && userCanSee(b))
            return b;
    }
    return nullptr;
}

namespace detail {
inline QWindow *windowOf(QWidget *w)
{
    QWidget *top = w->window();
    if (!top->windowHandle())
        top->winId();
    return top->windowHandle();
}
inline QPoint inWindow(QWidget *w, QPoint local)
{
    return w->mapTo(w->window(), local);
}
} // namespace detail

// Mouse input through the window at a point of `w` (its centre by default).
inline void press(QWidget *w, QPoint local = {}, Qt::MouseButton b = Qt::LeftButton,
                  Qt::KeyboardModifiers mods = {})
{
    if (local.isNull())
        local = w->rect().center();
    QTest::mousePress(detail::windowOf(w), b, mods, detail::inWindow(w, local));
}

inline void release(QWidget *w, QPoint local = {}, Qt::MouseButton b = Qt::LeftButton,
                    Qt::KeyboardModifiers mods = {})
{
    if (local.isNull())
        local = w->rect().center();
    QTest::mouseRelease(detail::windowOf(w), b, mods, detail::inWindow(w, local));
}

inline void moveTo(QWidget *w, QPoint local = {})
{
    if (local.isNull())
        local = w->rect().center();
    QTest::mouseMove(detail::windowOf(w), detail::inWindow(w, local));
}

inline void click(QWidget *w, QPoint local = {}, Qt::KeyboardModifiers mods = {},
                  Qt::MouseButton b = Qt::LeftButton)
{
    if (local.isNull())
        local = w->rect().center();
    QTest::mouseClick(detail::windowOf(w), b, mods, detail::inWindow(w, local));
}

inline void doubleClick(QWidget *w, QPoint local = {})
{
    if (local.isNull())
        local = w->rect().center();
    QTest::mouseDClick(detail::windowOf(w), Qt::LeftButton, {}, detail::inWindow(w, local));
}

// Clicks the visible widget showing `text` under root; false when there is none.
inline bool clickText(QWidget *root, const QString &text)
{
    QWidget *w = byText(root, text);
    if (!w)
        return false;
    click(w);
    return true;
}

// Scrolls every scroll area around w, innermost first, until the rect of w
// (all of w by default) is in view, as a user scrolls to reach it.
inline void scrollIntoView(QWidget *w, QRect local = {})
{
    if (local.isNull())
        local = w->rect();
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        auto *area = qobject_cast<QAbstractScrollArea *>(p);
        auto *scroll = qobject_cast<QScrollArea *>(p);
        if (!area || !scroll || !scroll->widget() || !scroll->widget()->isAncestorOf(w))
            continue;
        const QRect inContent(w->mapTo(scroll->widget(), local.topLeft()), local.size());
        scroll->ensureVisible(inContent.center().x(), inContent.center().y(), inContent.width() / 2 + 4,
                              inContent.height() / 2 + 4);
    }
    QApplication::processEvents();
}

// Scrolls w into view and clicks it once it has come to rest where the user
// sees it (a page still laying out can move it, or cover it, for a moment);
// false when w went away or never showed.
inline bool clickInView(QWidget *w, int timeoutMs = 5000)
{
    QPointer<QWidget> target(w);
    QRect shown;
    const auto settled = [&] {
        if (!target)
            return true;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        scrollIntoView(target);
        const QRect now(target->mapTo(target->window(), QPoint(0, 0)), target->size());
        const bool still = now == shown;
        shown = now;
        QWidget *hit = target->window()->childAt(now.center());
        return still && userCanSee(target) && hit && (hit == target || target->isAncestorOf(hit));
    };
    if (!QTest::qWaitFor(settled, timeoutMs) || !target)
        return false;
    click(target);
    return true;
}

// Clicks a row of an item view by its model index (scrolled into view first).
inline void clickIndex(QAbstractItemView *view, const QModelIndex &index,
                       Qt::KeyboardModifiers mods = {})
{
    // Scrolling can lay the view out anew (a scroll bar came or went), and a
    // page still filling in can hold the row under its card's edge for a
    // moment: the row is clicked once it has come to rest where it shows.
    QRect shown;
    const auto settled = [&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        view->scrollTo(index);
        scrollIntoView(view->viewport(), view->visualRect(index));
        const QRect now(view->viewport()->mapTo(view->window(), view->visualRect(index).topLeft()),
                        view->visualRect(index).size());
        const bool still = now == shown;
        shown = now;
        QWidget *hit = view->window()->childAt(now.center());
        return still && hit && (hit == view->viewport() || view->viewport()->isAncestorOf(hit));
    };
    (void)QTest::qWaitFor(settled, 5000);
    const QRect r = view->visualRect(index);
    click(view->viewport(), r.center(), mods);
}

// Opens a drop-down list with a click and clicks its entry showing exactly
// `text`; false when the list did not open, holds no such entry or stayed open.
inline bool choose(QComboBox *box, const QString &text)
{
    if (!clickInView(box))
        return false;
    QAbstractItemView *view = box->view();
    if (!QTest::qWaitFor([&] { return view->isVisible(); }, 5000))
        return false;
    const QModelIndexList found = box->model()->match(box->model()->index(0, box->modelColumn()), Qt::DisplayRole,
                                                      text, 1, Qt::MatchExactly);
    if (found.isEmpty())
        return false;
    // The pointer passes over the entry on its way, as a hand moves it.
    moveTo(view->viewport(), view->visualRect(found.first()).center());
    clickIndex(view, found.first());
    return QTest::qWaitFor([&] { return !view->isVisible(); }, 5000);
}

// A press, moves in `steps` and a release, all through the window.
inline void drag(QWidget *from, QPoint fromLocal, QWidget *to, QPoint toLocal, int steps = 8)
{
    QWindow *win = detail::windowOf(from);
    const QPoint a = detail::inWindow(from, fromLocal);
    const QPoint b = detail::inWindow(to, toLocal);
    QTest::mouseMove(win, a);
    QTest::mousePress(win, Qt::LeftButton, {}, a);
    for (int i = 1; i <= steps; ++i) {
        const QPoint p = a + (b - a) * i / steps;
        QTest::mouseMove(win, p);
    }
    QTest::mouseRelease(win, Qt::LeftButton, {}, b);
}

// A mouse-wheel turn over a point of `w` (notches of 120; negative scrolls
// down), delivered to whatever is under the pointer there.
inline void wheel(QWidget *w, int notches, QPoint local = {}, Qt::Orientation o = Qt::Vertical,
                  Qt::KeyboardModifiers mods = {})
{
    if (local.isNull())
        local = w->rect().center();
    QWindow *win = detail::windowOf(w);
    const QPointF pos = detail::inWindow(w, local);
    const QPointF global = win->mapToGlobal(pos.toPoint());
    const QPoint delta = o == Qt::Vertical ? QPoint(0, 120 * notches) : QPoint(120 * notches, 0);
    QWheelEvent ev(pos, global, QPoint(), delta, Qt::NoButton, mods, Qt::NoScrollPhase, false);
    // Marked as the platform's own, so a widget that ignores it passes it on
    // to its parents (Qt delivers synthesized wheel turns to one widget
    // only); sendEvent would clear the mark, notify keeps it.
    QSpontaneKeyEvent::setSpontaneous(&ev);
    QApplication::instance()->notify(win, &ev);
}

// How a user pulls a scrolled view down at its top to refresh it.
enum class Pull { wheel, drag };

// Pulls a scroll area down at its top: three wheel notches close together,
// or a drag with the left button over `distance` pixels. Both at the
// viewport's left edge, beside a centred column, where nothing in the
// content takes the press for itself.
inline void pullDown(QAbstractScrollArea *area, Pull gesture, int distance)
{
    QWidget *viewport = area->viewport();
    const QPoint at(4, 24);
    if (gesture == Pull::wheel) {
        for (int i = 0; i < 3; ++i)
            wheel(viewport, 1, at);
    } else {
        drag(viewport, at, viewport, at + QPoint(0, distance));
    }
}

// Keys go where the focus is, as on a keyboard.
inline void key(Qt::Key k, Qt::KeyboardModifiers mods = {})
{
    QWidget *target = QApplication::focusWidget();
    if (!target)
        target = QApplication::activeWindow();
    if (target)
        QTest::keyClick(target, k, mods);
}

namespace detail {

// Latin letters as key presses; other scripts come as the input method's
// commits, as they do from a user's keyboard.
inline void typeTo(QWidget *target, const QString &text)
{
    qsizetype i = 0;
    while (i < text.size()) {
        const bool latin = text.at(i).unicode() < 0x100;
        qsizetype end = i;
        while (end < text.size() && (text.at(end).unicode() < 0x100) == latin)
            ++end;
        if (latin) {
            QTest::keyClicks(target, text.mid(i, end - i));
        } else {
            QInputMethodEvent commit;
            commit.setCommitString(text.mid(i, end - i));
            QApplication::sendEvent(target, &commit);
        }
        i = end;
    }
}

} // namespace detail

inline void type(const QString &text)
{
    if (QWidget *target = QApplication::focusWidget())
        detail::typeTo(target, text);
}

// Clicks into a field and types, as a user does.
inline void typeInto(QWidget *field, const QString &text)
{
    click(field);
    if (!field->hasFocus())
        field->setFocus(Qt::MouseFocusReason);
    detail::typeTo(field, text);
}

// Shows a window at a user's size and waits until it is exposed and active.
inline bool showAt(QWidget *window, int width, int height = 900)
{
    window->resize(width, height);
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        return false;
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

} // namespace testsupport
