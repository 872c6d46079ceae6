#pragma once

// The small views every phone page is built from: a card, the page title,
// a section title and the note that points to the desktop application; and
// the pull down that loads a list again.

#include "widgets/common/icons.h"

#include <QWidget>

#include <functional>

class QAbstractButton;
class QAbstractScrollArea;
class QEvent;

namespace kit {
class Text;
}

namespace mobile {

// Sizes of the phone layout.
namespace metric {
inline constexpr int cardRadius = 18;
inline constexpr double cardBorderOpacity = 0.6;
inline constexpr double pageTitle = 28;
inline constexpr double pageSubtitle = 13;
inline constexpr double sectionTitle = 17;
inline constexpr double note = 13;
inline constexpr int gutter = 16;     // the pages' side margins
inline constexpr int tabBarHeight = 64;
inline constexpr int pullDistance = 72; // how far a pull from the top goes before it loads
} // namespace metric

// A rounded card in the surface colour with a faint border; with a tap
// action the whole card is a button with press feedback.
class MobileCard : public QWidget
{
    Q_OBJECT
public:
    MobileCard(QWidget *child, int padding, std::function<void()> onTap = {}, QWidget *parent = nullptr);

    QWidget *child() const { return m_child; }
    bool tappable() const { return bool(m_onTap); }
    // Runs the tap action as a tap would.
    void tap();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *m_child;
    std::function<void()> m_onTap;
    bool m_pressed = false;
};

// A large bold title with an optional muted subtitle, and an optional
// element at the right end.
class MobilePageTitle : public QWidget
{
    Q_OBJECT
public:
    MobilePageTitle(const QString &title, const QString &subtitle = {}, QWidget *trailing = nullptr,
                    QWidget *parent = nullptr);
    QString title() const;
    QString subtitle() const;
    void setSubtitle(const QString &subtitle);

private:
    kit::Text *m_title;
    kit::Text *m_subtitle;
};

// A bold section title with an optional text button at the end.
class MobileSectionTitle : public QWidget
{
    Q_OBJECT
public:
    MobileSectionTitle(const QString &title, const QString &buttonText = {}, std::function<void()> onButton = {},
                       QWidget *parent = nullptr);
    QAbstractButton *button() const { return m_button; }

private:
    QAbstractButton *m_button = nullptr;
};

// A centred line: a small desktop-computer icon and a muted note.
class MobileDesktopNote : public QWidget
{
    Q_OBJECT
public:
    explicit MobileDesktopNote(const QString &text, QWidget *parent = nullptr);
};

// A small icon that follows the theme.
class MobileIcon : public QWidget
{
    Q_OBJECT
public:
    MobileIcon(kit::Icon icon, int size, std::function<QColor()> color, QWidget *parent = nullptr,
               std::function<QColor()> background = {}, int box = 0);
    void setIcon(kit::Icon icon);
    void setColors(std::function<QColor()> color, std::function<QColor()> background = {});
    // The background is a circle instead of a rounded square.
    void setRound(bool round) { m_round = round; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    kit::Icon m_icon;
    int m_size;
    std::function<QColor()> m_color;
    std::function<QColor()> m_background;
    bool m_round = false;
};

// A pull down from the top of a scrolled view, as a finger pulls on a
// phone. Fed the events of the view's viewport, it says when the pull has
// gone far enough to load again (once a press), and when a release ends
// such a pull, so that it is not also a tap on the row below the finger.
class PullGesture
{
public:
    enum class Step { none, pulled, pullReleased };
    Step feed(const QEvent *event, const QAbstractScrollArea *view);

private:
    int m_startY = -1; // -1: the press was not at the top
    bool m_pulling = false;
};

} // namespace mobile
