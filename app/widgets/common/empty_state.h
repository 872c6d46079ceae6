#pragma once

#include "widgets/common/icons.h"

#include <QColor>
#include <QStringList>
#include <QWidget>

#include <optional>

class QAbstractButton;

namespace kit {

// The placeholder of an empty, failed or not-yet-set-up view: a tinted
// badge with the icon, a title, a message, optional points and actions.
class EmptyState : public QWidget
{
    Q_OBJECT
public:
    struct Options {
        QStringList points;
        QWidget *action = nullptr;
        QAbstractButton *secondaryAction = nullptr;
        QString group;
        std::optional<QColor> color;
        bool compact = false;
    };

    EmptyState(Icon icon, const QString &title, const QString &message, const Options &options,
               QWidget *parent = nullptr);
    EmptyState(Icon icon, const QString &title, const QString &message, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    bool compact() const { return m_compact; }
    // The card listing the points; null when there are none.
    QWidget *pointsCard() const { return m_points; }

private:
    QString m_title;
    bool m_compact;
    QWidget *m_points = nullptr;
};

// What a page shows to an account without the permission it needs.
class ForbiddenState : public EmptyState
{
    Q_OBJECT
public:
    explicit ForbiddenState(const QString &message, QWidget *parent = nullptr);
};

} // namespace kit
