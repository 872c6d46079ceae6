#pragma once

#include <QWidget>

class QBoxLayout;

namespace widgets::line {

// Two children side by side in a fixed ratio from a width on, else stacked.
class SideBySide : public QWidget
{
public:
    SideBySide(QWidget *first, QWidget *second, int firstStretch, int secondStretch, int wideFrom,
               QWidget *parent = nullptr);

    // The child at its own height at the top of a column (an alignment in the
    // row would size it for its preferred width and cut wrapped text).
    static QWidget *topAligned(QWidget *child);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QBoxLayout *m_box;
    int m_wideFrom;
};

// The LINE account's picture inside a ring of the LINE colour.
class RingedAvatar : public QWidget
{
public:
    static constexpr int kAvatarSize = 56;

    RingedAvatar(const QString &name, const QString &pictureUrl, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A card with a warning bar down its left edge.
class WarningCard : public QWidget
{
public:
    explicit WarningCard(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace widgets::line
