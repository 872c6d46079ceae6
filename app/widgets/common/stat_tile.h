#pragma once

#include "theme/colors.h"
#include "theme/metrics.h"
#include "widgets/common/app_card.h"
#include "widgets/common/icons.h"

#include <QColor>
#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;
class QGridLayout;

namespace kit {

class ElidedText;
class IconChip;
class Text;

// A figure on a card: chip and label, the value (with a unit) and a hint.
class StatTile : public AppCard
{
    Q_OBJECT
public:
    struct Options {
        QString hint;
        std::function<void()> onTap;
        bool highlight = false;
        QString group;
        std::optional<QColor> color;
        QString unit;
        // A colour read from the theme in force (wins over color).
        theme::ColorFn colorFn;
        // The value shrinks to fit its line before it is cut.
        bool fitValue = false;
    };

    StatTile(const QString &label, const QString &value, Icon icon, const Options &options,
             QWidget *parent = nullptr);
    StatTile(const QString &label, const QString &value, Icon icon, QWidget *parent = nullptr);

    QString value() const;
    void setValue(const QString &value);
    QString hint() const;
    void setHint(const QString &hint);
    // In alert: a dot and the value in the tile's colour.
    bool highlight() const { return m_highlight; }
    void setHighlight(bool highlight);
    // The tile's colour in the theme in force.
    QColor accent() const;

    // The value as drawn (tests).
    ElidedText *valueText() const { return m_value; }

private:
    IconChip *m_chip;
    ElidedText *m_value;
    Text *m_hint;
    QWidget *m_hintGap;
    QWidget *m_dot;
    QWidget *m_arrow;
    bool m_highlight = false;
    bool m_tappable = false;
    QString m_group;
    std::optional<QColor> m_color;
    theme::ColorFn m_colorFn;
};

// The status card at the top of a page: leading element, title, subtitle
// and pills, actions at the right (under it below 600 wide), a soft glow in
// the corner and an optional footer.
class StatusHero : public AppCard
{
    Q_OBJECT
public:
    static constexpr int kWideFrom = theme::breakpoint::medium;

    StatusHero(QWidget *leading, const QString &title, const QString &subtitle = {},
               const QList<QWidget *> &pills = {}, const QList<QWidget *> &actions = {},
               std::optional<QColor> glow = std::nullopt, QWidget *footer = nullptr, QWidget *parent = nullptr);

    bool actionsBeside() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QBoxLayout *m_main;
    QWidget *m_actions = nullptr;
};

// A label over a value (or an element in its place), for HeroFacts.
class HeroFact : public QWidget
{
    Q_OBJECT
public:
    HeroFact(const QString &label, const QString &value, QWidget *valueView = nullptr, QWidget *parent = nullptr);
};

// The facts row of a status hero: all facts in one row from 640 wide,
// otherwise two per row once there are three or more.
class HeroFacts : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWideFrom = theme::breakpoint::narrowBelow;

    explicit HeroFacts(const QList<QWidget *> &facts, QWidget *parent = nullptr);

    static int columnsFor(int width, int facts);
    int columns() const { return m_columns; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void arrange(int columns);

    QList<QWidget *> m_cells;
    QGridLayout *m_grid;
    int m_columns = 0;
};

} // namespace kit
