#pragma once

// Geometry tools for tap areas: snapping while dragging, list operations
// (move, align, distribute, duplicate, delete, split) and grid generation.
// Each takes an area list and returns a new one; a selection is a list of
// indices and indices outside the list are ignored.

#include "features/richmenu/data/richmenu_models.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>

namespace models {

inline constexpr int kRmMinSide = 50;

struct SnapResult
{
    int dx = 0;
    int dy = 0;
    QList<int> xGuides;
    QList<int> yGuides;
};

enum class RmAlign { Left, HCenter, Right, Top, VMiddle, Bottom };

struct TrackResult
{
    std::optional<QList<int>> sizes;
    std::optional<QString> error;
};

struct RmEdges
{
    bool left = false;
    bool top = false;
    bool right = false;
    bool bottom = false;
};

struct SnapResize
{
    RichMenuArea area;
    QList<int> xGuides;
    QList<int> yGuides;
};

// Nearest multiple of 10, halves away from zero.
int snap10(double v);
std::pair<QList<int>, QList<int>> snapCandidates(const RichMenuAreas &others, int pageHeight);
// (shift, candidate) of the closest candidate within distance; the first met
// wins a tie.
std::optional<std::pair<double, int>> nearestCandidate(const QList<double> &edges, const QList<int> &candidates,
                                                        double distance);
SnapResize snapResize(const RichMenuArea &area, RmEdges edges, int pageHeight, const RichMenuAreas &others, double dx,
                      double dy, double distance, bool snap);
SnapResult snapMove(const RmBox &start, int pageHeight, const RichMenuAreas &others, bool snap, double dx, double dy,
                    double distance);

QList<int> areasInBox(const RichMenuAreas &areas, const RmBox &box);
RichMenuAreas moveAreasBy(const RichMenuAreas &areas, const QList<int> &selection, int dx, int dy, int pageHeight);
RichMenuAreas alignAreas(const RichMenuAreas &areas, const QList<int> &selection, RmAlign align, int pageHeight,
                         bool toPage);
RichMenuAreas distributeAreas(const RichMenuAreas &areas, const QList<int> &selection, bool horizontal);
std::pair<RichMenuAreas, QList<int>> duplicateAreas(const RichMenuAreas &areas, const QList<int> &selection,
                                                    int pageHeight);
RichMenuAreas deleteAreas(const RichMenuAreas &areas, const QList<int> &indices);
std::optional<RichMenuAreas> splitArea(const RichMenuArea &area, int parts, bool horizontal, int firstButton);
std::optional<std::pair<RichMenuAreas, QList<int>>> splitAreaAt(const RichMenuAreas &areas, int index, int parts,
                                                                bool horizontal);

TrackResult resolveTrackSizes(const QStringList &tracks, int total, bool pixelMode, const QString &noun);
QList<int> distributeByRatio(int total, const QList<double> &weights);
QList<int> splitEvenSigned(int total, int n);
TrackResult checkMinTracks(const QList<int> &sizes, const QString &noun);
RichMenuAreas gridAreas(const RmBox &box, const QList<int> &colWidths, const QList<RichMenuAction> &actions,
                        const QList<int> &rowHeights, int firstButton);
QList<RichMenuAction> actionsInReadingOrder(const RichMenuAreas &areas);

} // namespace models
