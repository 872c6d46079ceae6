#pragma once

// The phone layout: a bottom tab bar over up to four pages. A page is made
// the first time its tab shows and is kept, hidden, while others show.

#include "core/page_sections.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

class QStackedWidget;

namespace mobile {

using core::MobileTab;

QString tabLabel(MobileTab tab);
// The navigation id a tab opens.
QString tabNavId(MobileTab tab);
// The tab an opened navigation id belongs to.
MobileTab tabOfNavId(const QString &id);
// "MobileTab.today".
QString tabText(MobileTab tab);

// The bar: one destination per tab with its label, icon and badge.
class MobileTabBar : public QWidget
{
    Q_OBJECT
public:
    explicit MobileTabBar(QWidget *parent = nullptr);

    void setItems(const QList<MobileTab> &tabs, int selected, const QList<qint64> &badges);
    const QList<MobileTab> &tabs() const { return m_tabs; }
    int selected() const { return m_selected; }
    // The badge's text of a destination; empty when none shows.
    QString badgeText(int index) const;
    QRect destinationRect(int index) const;
    QSize sizeHint() const override;

Q_SIGNALS:
    void picked(core::MobileTab tab);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QList<MobileTab> m_tabs;
    QList<qint64> m_badges;
    int m_selected = 0;
};

class MobileShell : public QWidget
{
    Q_OBJECT
public:
    struct Inputs {
        MobileTab current = MobileTab::today;
        QList<MobileTab> tabs;
        std::function<void(MobileTab)> tabSelected;
        // Makes the page of a tab; the shell takes it as a child.
        std::function<QWidget *(MobileTab)> pageMaker;
        std::function<qint64(MobileTab)> badgeCounter;
    };

    explicit MobileShell(QWidget *parent = nullptr);
    ~MobileShell() override;

    // Shows the inputs of this moment; pages already made stay.
    void setInputs(Inputs inputs);
    const Inputs &inputs() const { return m_inputs; }
    MobileTab shownTab() const;
    QWidget *pageOf(MobileTab tab) const { return m_pages.value(int(tab)); }
    int pagesMade() const { return m_made; }
    bool built(MobileTab tab) const { return m_pages.contains(int(tab)); }
    MobileTabBar *tabBar() const { return m_bar; }
    // Hidden while the inbox shows one conversation over the whole screen.
    bool barShown() const;

private:
    void refresh();

    Inputs m_inputs;
    QStackedWidget *m_stack;
    QWidget *m_empty;
    MobileTabBar *m_bar;
    QHash<int, QPointer<QWidget>> m_pages;
    int m_made = 0;
};

} // namespace mobile
