#pragma once

#include "widgets/common/icons.h"

#include <QAbstractButton>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QScrollArea;
class QTimer;
class QVBoxLayout;

namespace kit {

class ScrollArea;
class Text;
class IconChip;

// One section pill.
struct SubNavItem {
    QString id;
    QString label;
    qint64 count = 0;
    std::optional<Icon> icon;
    friend bool operator==(const SubNavItem &, const SubNavItem &) = default;
};

// Counts the page headers that draw the section pills themselves. Changes
// are published once, after the events in flight, so any number of
// registrations in one pass give a single change with the final count.
class ShellHeaderHost : public QObject
{
    Q_OBJECT
public:
    explicit ShellHeaderHost(QObject *parent = nullptr);

    int headers() const { return m_headers; }
    int count() const { return m_count; }
    bool disposed() const { return m_disposed; }

    void add() { set(m_count + 1); }
    void remove() { set(m_count - 1); }
    void set(int value);
    void dispose();

Q_SIGNALS:
    void headersChanged(int headers);

private:
    int m_headers = 0;
    int m_count = 0;
    bool m_scheduled = false;
    bool m_disposed = false;
};

// What the shell tells the page it frames: the open entry, its group's
// sections and how to open another one. Attached to the page area widget;
// descendants find it with maybeOf().
class ShellScope : public QObject
{
    Q_OBJECT
public:
    using Go = std::function<void(const QString &id)>;

    ShellScope(QWidget *area, ShellHeaderHost *host);

    static ShellScope *maybeOf(const QWidget *widget);

    const QString &currentId() const { return m_currentId; }
    Icon icon() const { return m_icon; }
    const QList<SubNavItem> &sections() const { return m_sections; }
    ShellHeaderHost *headerHost() const { return m_host; }
    void go(const QString &id) const;
    // The label of the current entry among the sections, empty when absent.
    QString currentLabel() const;

    // Tells dependants only when something they show differs.
    void update(const QString &currentId, Icon icon, const QList<SubNavItem> &sections, Go go);

Q_SIGNALS:
    void changed();

private:
    QString m_currentId;
    Icon m_icon = Icon::dashboard;
    QList<SubNavItem> m_sections;
    Go m_go;
    QPointer<ShellHeaderHost> m_host;
};

// A row of section pills that scrolls sideways when it does not fit.
class SubNav : public QWidget
{
    Q_OBJECT
public:
    using OnSelect = std::function<void(const QString &id)>;

    SubNav(const QList<SubNavItem> &items, const QString &current, OnSelect onSelect, bool compact = false,
           QWidget *parent = nullptr);

    void setItems(const QList<SubNavItem> &items, const QString &current);
    const QList<SubNavItem> &items() const { return m_items; }
    const QString &current() const { return m_current; }
    // The pill of an id (tests, focus).
    QAbstractButton *pill(const QString &id) const;
    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void rebuild();
    void place();
    // Scrolls the row so the pill is whole in view.
    void showPill(QWidget *pill);

    QList<SubNavItem> m_items;
    QString m_current;
    OnSelect m_onSelect;
    bool m_compact;
    QWidget *m_strip;
    QList<QAbstractButton *> m_pills;
    // Shown at an end with pills beyond it.
    QWidget *m_back;
    QWidget *m_more;
    int m_offset = 0;
};

// The page's title row: icon chip, title, subtitle and actions; inside the
// shell it registers with the header host and draws the group's pills.
class PageHeader : public QWidget
{
    Q_OBJECT
public:
    PageHeader(const QString &title, const QString &subtitle = {}, const QList<QWidget *> &actions = {},
               QWidget *bottom = nullptr, std::optional<Icon> icon = std::nullopt, bool inShell = true,
               QWidget *parent = nullptr);
    ~PageHeader() override;

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    void setSubtitle(const QString &subtitle);
    bool inShell() const { return m_inShell; }
    ShellHeaderHost *registeredHost() const { return m_host; }
    SubNav *subNav() const { return m_pills; }
    // Registration with the scope's host; run on placement and scope changes.
    void sync();

    // Narrow inside the shell: no title block, actions only.
    bool compact() const { return m_compact; }

    // The height is fixed, but at the height the lines need at the present
    // width: a wrapped subtitle takes more lines as the header narrows.
    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    enum class Mode { wide, narrow, compact };
    void rebuild();
    Mode modeFor(int width) const;
    void applyWidth(int width);
    void placeSubtitle();
    void arrange(Mode mode);
    bool insidePageBody() const;

    QString m_title;
    QString m_subtitle;
    QList<QPointer<QWidget>> m_actions;
    QPointer<QWidget> m_bottom;
    std::optional<Icon> m_icon;
    bool m_inShell;
    QPointer<ShellHeaderHost> m_host;
    QPointer<ShellScope> m_scope;
    IconChip *m_chip = nullptr;
    Text *m_titleText;
    Text *m_subtitleText;
    SubNav *m_pills = nullptr;
    QWidget *m_titleBlock;
    QWidget *m_row;
    QWidget *m_actionBox = nullptr;       // wrapping row: wide and narrow
    QScrollArea *m_actionScroll = nullptr;  // one sideways row: compact
    QWidget *m_actionStrip = nullptr;
    QVBoxLayout *m_outer;
    std::optional<Mode> m_mode;
    bool m_compact = false;
    bool m_formQueued = false;
};

// A scrolling page: header, then the content, at most maxWidth wide, with
// margins that follow the width. With a refresh action the page can be
// pulled down at its top (wheel turns or a drag) to run it.
class PageBody : public QWidget
{
    Q_OBJECT
public:
    // How far a pull has to go, and where the turning indicator rests.
    static constexpr int kPullThreshold = 72;
    // Wheel turns are worth a fifth of their angle (one notch: 24).
    static constexpr int kWheelPullDivisor = 5;
    // A drag pulls half as far as the pointer moves.
    static constexpr double kDragResistance = 0.5;

    PageBody(PageHeader *header, const QList<QWidget *> &children, int maxWidth = 1080,
             QWidget *parent = nullptr);

    PageHeader *header() const { return m_header; }
    QVBoxLayout *column() const { return m_column; }
    ScrollArea *scrollArea() const { return m_scroll; }
    void addChild(QWidget *child);

    // Runs once per pull; a new pull starts only after refreshDone().
    void setRefreshAction(std::function<void()> action);
    bool canRefresh() const { return bool(m_refreshAction); }
    // The page's load that the pull started has ended (a no-op otherwise).
    void refreshDone();
    bool refreshing() const { return m_refreshing; }
    // How far the page is pulled now, in pixels.
    double pulled() const { return m_pull; }
    // The indicator (none until a refresh action is set) and whether its
    // timer is turning it.
    QWidget *refreshIndicator() const;
    bool refreshAnimating() const;

    static int sideInset(int width);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applyInsets();
    bool atTop() const;
    void pullTo(double distance);
    void letGo();
    void startRefresh();
    void placeIndicator();

    PageHeader *m_header;
    ScrollArea *m_scroll;
    QWidget *m_content;
    QWidget *m_columnWidget;
    QVBoxLayout *m_column;
    int m_maxWidth;

    std::function<void()> m_refreshAction;
    QWidget *m_indicator = nullptr;
    double m_pull = 0;
    bool m_refreshing = false;
    // Wheel turns close together are one gesture; one that began by
    // scrolling the page never pulls.
    QTimer *m_wheelRest = nullptr;
    bool m_wheelScrolled = false;
    std::optional<QPointF> m_dragFrom;
};

} // namespace kit
