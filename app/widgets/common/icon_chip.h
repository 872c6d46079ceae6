#pragma once

#include "widgets/common/icons.h"

#include <QWidget>

#include <optional>

namespace kit {

// The group of the surrounding shell scope, or "overview" outside any. The
// home shell marks its page area with the property kShellScopeProperty.
inline constexpr const char *kShellScopeProperty = "ravoskShellScope";
QString scopeGroupOf(const QWidget *widget);

// The solid colour and soft tint an element uses: a given colour with its
// tint, or the colours of the group (or of the surrounding scope).
struct Tint {
    QColor color;
    QColor soft;
};
Tint tintFor(const QWidget *widget, const QString &group, const std::optional<QColor> &color);

// A rounded square tinted in a group's colour with an icon.
class IconChip : public QWidget
{
    Q_OBJECT
public:
    IconChip(Icon icon, int size, const QString &group = {},
             std::optional<QColor> color = std::nullopt, bool filled = false,
             QWidget *parent = nullptr);

    void setIcon(Icon icon);
    void setGroup(const QString &group);
    void setColor(std::optional<QColor> color);
    Icon icon() const { return m_icon; }
    QString group() const { return m_group; }
    Tint tint() const { return tintFor(this, m_group, m_color); }

    // Paints a chip into a square (for delegates).
    static void paint(QPainter *painter, const QRectF &square, Icon icon, const Tint &tint,
                      bool filled);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Icon m_icon;
    int m_size;
    QString m_group;
    std::optional<QColor> m_color;
    bool m_filled;
};

} // namespace kit
