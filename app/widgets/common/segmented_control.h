#pragma once

#include "widgets/common/icons.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace kit {

// A row of joined segments of which one is chosen (a view switch: week or
// day, by time or by status). Arrow keys move the choice.
class SegmentedControl : public QWidget
{
    Q_OBJECT
public:
    struct Segment {
        QString id;
        QString label;
        std::optional<Icon> icon;
        QString tooltip;
    };

    static constexpr int kHeight = 36;

    SegmentedControl(const QList<Segment> &segments, const QString &current, QWidget *parent = nullptr);

    QString current() const { return m_current; }
    // Shows another choice without reporting it.
    void setCurrent(const QString &id);
    const QList<Segment> &segments() const { return m_segments; }
    // The segment's box (tests, clicks).
    QRect segmentRect(int index) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    // Only for a choice the user made.
    void changed(const QString &id);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

private:
    int indexAt(const QPoint &pos) const;
    int segmentWidth(int index) const;
    void choose(int index);

    QList<Segment> m_segments;
    QString m_current;
    int m_hover = -1;
};

} // namespace kit
