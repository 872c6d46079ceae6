#pragma once

#include "widgets/common/icons.h"
#include "widgets/common/status_tone.h"

#include <QWidget>

#include <optional>

namespace kit {

// A capsule that names a state in a tone: an icon or a dot, then the label.
class StatusPill : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPadX = 9;
    static constexpr int kPadY = 4;
    static constexpr int kIconSize = 14;
    static constexpr int kIconGap = 5;
    static constexpr int kDotSize = 7;
    static constexpr int kDotGap = 6;

    StatusPill(const QString &label, StatusTone tone, std::optional<Icon> icon = std::nullopt,
               bool dot = false, const QString &tooltip = {}, QWidget *parent = nullptr);

    QString label() const { return m_label; }
    StatusTone tone() const { return m_tone; }
    std::optional<Icon> icon() const { return m_icon; }
    bool dot() const { return m_dot; }
    // What is actually drawn in front of the label (an icon wins over the dot).
    bool showsDot() const { return m_dot && !m_icon; }

    void setLabel(const QString &label);
    void setTone(StatusTone tone);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Size and painting of a pill without a widget (delegates).
    static QSize pillSize(const QString &label, bool hasIcon, bool dot);
    static void paintPill(QPainter *painter, const QRectF &box, const QString &label, StatusTone tone,
                          std::optional<Icon> icon, bool dot);

protected:
    void paintEvent(QPaintEvent *event) override;

private:

    QString m_label;
    StatusTone m_tone;
    std::optional<Icon> m_icon;
    bool m_dot;
};

} // namespace kit
