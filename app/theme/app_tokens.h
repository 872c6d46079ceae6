#pragma once

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>

namespace theme {

// A colour from a 0xAARRGGBB constant.
inline QColor argb(quint32 value)
{
    return QColor::fromRgba(value);
}

// The colour with its alpha replaced (not multiplied) by a, from 0 to 1.
QColor withAlpha(const QColor &color, double a);

// Per-channel blend, alpha included.
QColor lerpColor(const QColor &a, const QColor &b, double t);

// One layer of a box shadow: colour, offset and blur radius (spread 0).
struct ShadowLayer {
    QColor color;
    QPointF offset;
    double blur = 0;
};
using ShadowRecipe = QList<ShadowLayer>;

// The colour pair of a navigation group: its solid colour and a translucent
// background behind it.
struct GroupTint {
    QColor color;
    QColor soft;
};

// The design colours the colour scheme does not carry. One constant set per
// variant; widgets read the one in force through AppTheme::tokens().
struct AppTokens {
    QColor success;
    QColor successSoft;
    QColor successInk;
    QColor warning;
    QColor warningSoft;
    QColor warningInk;
    QColor info;
    QColor infoSoft;
    QColor infoInk;
    QColor sidebar;
    QColor border;
    QColor borderStrong;
    QColor fillMuted;
    QColor textFaint;
    QColor badge;
    QColor shadow;
    QColor canvas;
    QColor surfaceRaised;
    QColor focusRing;
    QColor keycap;
    QColor skeleton;
    QColor skeletonShine;
    QColor hover;
    bool dark = false;
    QColor sidebarText;
    QColor sidebarTextStrong;
    QColor sidebarMuted;
    QColor sidebarActive;
    QColor sidebarHover;
    QColor sidebarBorder;
    QColor sidebarAccent;
    QColor selected;
    QColor danger;
    // The badge of PDF files.
    QColor pdf;

    static const AppTokens &light();
    static const AppTokens &darkSet();

    ShadowRecipe shadowSm() const;
    ShadowRecipe shadowMd() const;
    ShadowRecipe shadowLg() const;
    ShadowRecipe shadowCard() const;

    // Blend towards other at t (0..1); the dark flag flips at 0.5. A null
    // other leaves this set unchanged.
    AppTokens lerp(const AppTokens *other, double t) const;

    // Colour and soft tint of a navigation group, from a group key or a
    // navigation id; unknown keys take the "overview" colour.
    GroupTint groupColor(const QString &keyOrId) const;

    // Maps a navigation id or group key to a key of the group-colour tables.
    static QString groupKeyOf(const QString &id);

    bool operator==(const AppTokens &other) const;
};

} // namespace theme
