#pragma once

#include "features/dashboard/dashboard_rules.h"

#include <QAbstractButton>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QWidget>

#include <functional>

class QBoxLayout;

namespace kit {
class Text;
}

namespace dashboard {

// A button of the greeting banner: icon, label and a count badge; white
// when primary, a faint white glass otherwise; half transparent and inert
// without an action.
class HeroButton : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kHeight = 40;

    explicit HeroButton(QWidget *parent = nullptr);

    void setSpec(const HeroButtonSpec &spec, bool actionable);
    const HeroButtonSpec &spec() const { return m_spec; }
    bool actionable() const { return m_actionable; }
    bool hovered() const { return m_hovered; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    HeroButtonSpec m_spec;
    bool m_actionable = false;
    bool m_hovered = false;
};

// The figures at the banner's side: label, value and unit, thin lines between.
class HeroStats : public QWidget
{
    Q_OBJECT
public:
    explicit HeroStats(QWidget *parent = nullptr);

    void setStats(const QList<HeroStat> &stats);
    const QList<HeroStat> &stats() const { return m_stats; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    struct Cell {
        QWidget *box;
        kit::Text *label;
        kit::Text *value;
        kit::Text *unit;
    };
    QList<Cell> m_cells;
    QList<HeroStat> m_stats;
};

// The greeting banner at the top of the home page.
class Hero : public QWidget
{
    Q_OBJECT
public:
    struct Data {
        QString date;
        bool live = false;  // deployed with a live status
        QString title;
        QString summary;
        QList<HeroButtonSpec> buttons;
        bool setupEnabled = false;  // the setup button has its action
        QList<HeroStat> stats;
    };

    // onButton gets the button's key ("setup", "inbox", "calendar").
    explicit Hero(std::function<void(const QString &key)> onButton, QWidget *parent = nullptr);

    void setData(const Data &data);
    const Data &data() const { return m_data; }
    HeroButton *button(const QString &key) const { return m_buttons.value(key); }
    HeroStats *stats() const { return m_stats; }
    bool statsBeside() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange(int width);

    std::function<void(const QString &)> m_onButton;
    Data m_data;
    QBoxLayout *m_main;
    QWidget *m_dot;
    kit::Text *m_date;
    kit::Text *m_title;
    kit::Text *m_summary;
    QHash<QString, HeroButton *> m_buttons;
    HeroStats *m_stats;
    QPixmap m_background;
};

} // namespace dashboard
