#pragma once

#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace kit {

// A loading placeholder box with a bright band sweeping left to right every
// 1400 ms while it is shown.
class Skeleton : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPeriodMs = 1400;

    Skeleton(std::optional<int> width, int height, double radius, QWidget *parent = nullptr);
    bool animating() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    double m_radius;
    double m_value = 0;
    QVariantAnimation *m_animation;
};

// Placeholder rows of a list.
class SkeletonList : public QWidget
{
    Q_OBJECT
public:
    SkeletonList(int count, bool avatar, int rowHeight, std::optional<QMargins> padding = std::nullopt,
                 QWidget *parent = nullptr);
};

// A placeholder card: a header row and some lines.
class SkeletonCard : public QWidget
{
    Q_OBJECT
public:
    SkeletonCard(int lines, std::optional<int> height = std::nullopt, QWidget *parent = nullptr);
};

} // namespace kit
