#pragma once

// The controls whose value a wheel turn could change (selectors, spin boxes,
// time fields, sliders), and the check that a turn over one the user has not
// focused leaves its value alone and scrolls what holds it instead.

#include "user_input.h"

#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringList>
#include <QVariant>

namespace testsupport {

// The visible value controls under root, in tree order.
inline QList<QWidget *> valueControls(QWidget *root)
{
    QList<QWidget *> out;
    for (QWidget *w : root->findChildren<QWidget *>()) {
        const bool valued = qobject_cast<QComboBox *>(w) || qobject_cast<QAbstractSpinBox *>(w)
                            || qobject_cast<QAbstractSlider *>(w);
        // Scroll bars are sliders too, and are meant to take the wheel.
        if (valued && !qobject_cast<QScrollBar *>(w) && w->isVisible())
            out << w;
    }
    return out;
}

inline QVariant valueOf(QWidget *w)
{
    if (auto *c = qobject_cast<QComboBox *>(w))
        return c->currentIndex();
    if (auto *s = qobject_cast<QAbstractSpinBox *>(w))
        return s->text();
    if (auto *s = qobject_cast<QAbstractSlider *>(w))
        return s->value();
    return {};
}

// The scroll areas that hold w in their viewports, nearest first.
inline QList<QScrollArea *> scrollAreasOf(QWidget *w)
{
    QList<QScrollArea *> out;
    for (QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
        if (auto *area = qobject_cast<QScrollArea *>(p); area && area->viewport()->isAncestorOf(w))
            out << area;
    }
    return out;
}

// The nearest scroll area that can scroll up and down, or null.
inline QScrollArea *scrollAreaOf(QWidget *w)
{
    for (QScrollArea *area : scrollAreasOf(w)) {
        if (area->verticalScrollBar()->maximum() > 0)
            return area;
    }
    return nullptr;
}

// Turns the wheel once over each value control under root that lacks focus.
// Returns what went wrong, one line per control (empty when all is well):
// a value that changed, or a scroll area that could scroll and did not.
inline QStringList wheelOverValueControls(QWidget *root)
{
    QStringList faults;
    for (QWidget *w : valueControls(root)) {
        const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                                       : w->objectName();
        if (w->hasFocus())
            w->clearFocus();
        // Pending layouts first, so the control is where it will be drawn.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        for (QScrollArea *a : scrollAreasOf(w))
            a->ensureWidgetVisible(w, 0, 0);
        QScrollArea *area = scrollAreaOf(w);
        QWidget *top = w->window();
        const QPoint centre = w->rect().center();
        QWidget *hit = top->childAt(w->mapTo(top, centre));
        if (hit != w && !w->isAncestorOf(hit)) {
            faults << name + QStringLiteral(": not under the pointer (%1 is)")
                                 .arg(hit ? QString::fromLatin1(hit->metaObject()->className()) + u' '
                                                + hit->objectName()
                                          : QStringLiteral("nothing"));
            continue;
        }
        QScrollBar *bar = area ? area->verticalScrollBar() : nullptr;
        const bool down = bar && bar->value() < bar->maximum();
        const int before = bar ? bar->value() : 0;
        const QVariant value = valueOf(w);
        wheel(w, down ? -1 : 1, centre);
        if (valueOf(w) != value)
            faults << name + QStringLiteral(": value changed from %1 to %2")
                                 .arg(value.toString(), valueOf(w).toString());
        if (w->hasFocus())
            faults << name + QStringLiteral(": took focus from the wheel");
        if (bar && bar->value() == before)
            faults << name + QStringLiteral(": the page did not scroll");
    }
    return faults;
}

} // namespace testsupport
