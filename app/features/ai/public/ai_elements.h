#pragma once

#include "widgets/common/icons.h"

#include <QColor>
#include <QList>
#include <QMargins>
#include <QWidget>

#include <functional>
#include <optional>

namespace widgets {

// The header builder the AI page hands its sections: the section's title
// block with the given actions and an optional element under it.
using AiHeaderBuilder = std::function<QWidget *(const QList<QWidget *> &actions, QWidget *bottom)>;

// A section: the header across the full width, the body in the rest.
QWidget *aiWithHeader(const AiHeaderBuilder &header, QWidget *body, const QList<QWidget *> &actions = {});

// A section's content margins for the available width.
QMargins aiGutter(int width, int bottom = 32);

// A row that highlights under the pointer when it can be tapped, with a
// bar on its left edge when selected.
class AiHoverRow : public QWidget
{
    Q_OBJECT
public:
    AiHoverRow(QWidget *content, std::function<void()> onTap = {}, bool selected = false, bool divider = false,
               QMargins padding = {}, int minHeight = 0, QWidget *parent = nullptr);

    void setSelected(bool selected);
    bool hovered() const { return m_hover; }
    // The fill behind the content now; invalid when none.
    QColor background() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_onTap;
    bool m_selected;
    bool m_divider;
    bool m_hover = false;
};

// The failure panel of an AI section with a "重試" button.
QWidget *aiErrorView(const QString &title, const QString &message, std::function<void()> retry, bool compact = false,
                     QWidget *parent = nullptr);

// A label on a pill with fully curved ends.
class AiPill : public QWidget
{
    Q_OBJECT
public:
    AiPill(const QString &label, QColor background, QColor foreground, std::optional<kit::Icon> icon = std::nullopt,
           const QString &tooltip = {}, QWidget *parent = nullptr);

    QString label() const { return m_label; }
    std::optional<kit::Icon> icon() const { return m_icon; }
    QColor backgroundColor() const { return m_background; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_label;
    QColor m_background;
    QColor m_foreground;
    std::optional<kit::Icon> m_icon;
};

// Where an AI reply came from, as a pill.
AiPill *aiSourceBadge(const QString &kind, QWidget *parent = nullptr);

// One fact of an AI reply in an outlined chip.
class AiMetaChip : public QWidget
{
    Q_OBJECT
public:
    AiMetaChip(kit::Icon icon, const QString &label, const QString &tooltip, QWidget *parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    kit::Icon m_icon;
    QString m_label;
};

// The small label that heads a group of rows.
QWidget *aiOverline(const QString &text, QWidget *parent = nullptr);

// A rating of five dots.
class AiDots : public QWidget
{
    Q_OBJECT
public:
    explicit AiDots(int value, QWidget *parent = nullptr);
    int filled() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_value;
};

} // namespace widgets
