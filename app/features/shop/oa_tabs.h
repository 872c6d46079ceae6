#pragma once

#include "features/shop/oa_switcher.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QScrollArea;
class QVariantAnimation;

namespace widgets {

// The pulsing activity badge of another shop: a count bubble (or a dot) that
// pulses three times when its pulse number changes while it shows a count.
// Drawn inside a margin of kPad so the pulse ring is not clipped.
class OaBadge : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPulseMs = 1400;
    static constexpr int kPad = 7;
    static constexpr int kDot = 10;

    OaBadge(qint64 count, int pulse, bool dot = false, QWidget *parent = nullptr);
    ~OaBadge() override;

    // A changed pulse number starts the pulse (only while the count is above 0).
    void set(qint64 count, int pulse);
    qint64 count() const { return m_count; }
    int pulse() const { return m_pulse; }
    bool dot() const { return m_dot; }
    bool pulsing() const;
    // Scale and ring of the running pulse at its value v (0..1).
    static double scaleAt(double v);
    static double ringAt(double v);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    qint64 m_count;
    int m_pulse;
    bool m_dot;
    QVariantAnimation *m_anim = nullptr;
};

// The picture of a LINE Official Account, clipped to the brand mark's
// rounding; the brand mark while it loads, without one or when it fails.
class OaAvatar : public QWidget
{
    Q_OBJECT
public:
    OaAvatar(const std::optional<QString> &url, int size, QWidget *parent = nullptr);
    bool hasPicture() const { return !m_picture.isNull(); }
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_size;
    QPixmap m_picture;
};

// One tab of the strip.
struct OaTabEntry {
    QString id;
    QString name;
    QString subtitle;
    std::optional<QString> pictureUrl;
    bool current = false;
    qint64 badge = 0;
    int pulse = 0;
    friend bool operator==(const OaTabEntry &, const OaTabEntry &) = default;
};

// The frame of a tab: a rounded box in a 52-high cell, selected with a bar
// along the bottom; disabled without an action.
class OaTabShell : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kHeight = 52;
    OaTabShell(QWidget *content, bool selected, std::function<void()> onTap, const QString &tooltip,
               const QString &label, QWidget *parent = nullptr);
    bool selected() const { return m_selected; }
    QWidget *content() const { return m_content; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QWidget *m_content;
    bool m_selected;
    bool m_hovered = false;
    bool m_focused = false;
};

// The strip of shop tabs across the top of the page area: one tab per shop
// and the add tab, scrolling sideways with arrows and the wheel.
class OaTabsBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 52;
    static constexpr int kArrowStep = 240;
    static constexpr int kScrollMs = 160;

    OaTabsBar(const QList<OaTabEntry> &entries, std::function<void(const QString &)> choose, AddOaState addState,
              const QString &addSubtitle, std::function<void()> onAdd, QWidget *parent = nullptr);

    // Updates in place (same tabs) or rebuilds; keeps the scroll offset.
    void setEntries(const QList<OaTabEntry> &entries, AddOaState addState, const QString &addSubtitle);
    const QList<OaTabEntry> &entries() const { return m_entries; }
    AddOaState addState() const { return m_addState; }

    OaTabShell *tab(const QString &id) const;
    OaTabShell *addTab() const { return m_addTab; }
    QAbstractButton *leftArrow() const { return m_left; }
    QAbstractButton *rightArrow() const { return m_right; }
    bool canScrollLeft() const { return m_canLeft; }
    bool canScrollRight() const { return m_canRight; }
    int offset() const;
    int maxOffset() const;
    // Scrolls by a distance with the 160 ms animation (the arrows).
    void scrollBy(int distance);
    void jumpTo(int offset);
    void revealCurrent();
    int sideSpace() const;

    static QString badgeText(qint64 badge);
    static QString tooltipOf(const OaTabEntry &entry);
    static QString labelOf(const OaTabEntry &entry);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    void updateArrows();
    void placeSides();

    QList<OaTabEntry> m_entries;
    std::function<void(const QString &)> m_choose;
    AddOaState m_addState;
    QString m_addSubtitle;
    std::function<void()> m_onAdd;

    QHBoxLayout *m_outer;
    QScrollArea *m_scroll;
    QWidget *m_row;
    QHBoxLayout *m_rowLayout;
    QWidget *m_leftSpace;
    QWidget *m_rightSpace;
    QAbstractButton *m_left;
    QAbstractButton *m_right;
    QHash<QString, OaTabShell *> m_tabs;
    QHash<QString, OaBadge *> m_badges;
    OaTabShell *m_addTab = nullptr;
    QVariantAnimation *m_anim;
    bool m_canLeft = false;
    bool m_canRight = false;
    bool m_revealed = false;
};

} // namespace widgets
