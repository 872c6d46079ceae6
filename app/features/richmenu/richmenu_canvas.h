#pragma once

// One page of a rich menu at screen scale: the background picture and the
// tap areas, which are selected, moved, resized and drawn with the mouse and
// moved, selected, deleted and duplicated with the keyboard. It owns no menu
// data: every change goes to the owner through a callback as a whole new
// value, the owner applies it and passes the input back. During a drag the
// canvas shows its own live copy and reports once, on release.

#include "features/richmenu/data/richmenu_models.h"

#include <QByteArray>
#include <QImage>
#include <QPen>
#include <QPixmap>
#include <QPointF>
#include <QRegion>
#include <QHash>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QTimer;

namespace richmenu {

class RichMenuCanvas : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMargin = 14;

    struct Input
    {
        QString size = QStringLiteral("large");
        models::RichMenuAreas areas;
        QList<int> selected;
        std::optional<QByteArray> imageBytes;
        bool imageLoading = false;
        bool locked = false;
        bool drawMode = false;
        bool snap = true;
        QSet<int> errorAreas;
        QSet<int> warningAreas;
        int currentPage = 0;
        QStringList pageNames;
    };

    enum class Op { None, Move, Resize, Band, Draw };
    enum class Handle { TL, T, TR, R, BR, B, BL, L };

    explicit RichMenuCanvas(QWidget *parent = nullptr);

    std::function<void(const QList<int> &)> onSelectionChanged;
    std::function<void(const models::RichMenuAreas &, const QString &, const std::optional<QString> &)>
        onAreasChanged;
    // None disables drawing (the owner clears it when locked).
    std::function<void(const models::RichMenuArea &)> onAreaDrawn;
    std::function<void(const QList<int> &)> onDelete;
    std::function<void()> onDuplicate;
    std::function<void(bool)> onDrawModeChanged;

    // Repaints only when something shown differs.
    void setInput(const Input &input);
    const Input &input() const { return m_in; }
    // Drops a drag, band, draw or hover in progress, as a fresh canvas
    // would start (another page or size is shown).
    void restart();

    double scale() const { return m_scale; }
    int pageHeight() const;
    QPointF toView(QPointF real) const;
    QPointF toReal(QPointF view) const;
    QRectF viewRect(const models::RichMenuArea &area) const;
    // The page's box inside the widget, in view pixels.
    QRectF pageRect() const;
    std::optional<int> hoveredIndex() const { return m_hovered; }
    Op activeOp() const { return m_active; }
    // Paint passes so far; hover that changes nothing must not add one.
    int paintCount() const { return m_paints; }
    // A background picture is still being decoded.
    bool decoding() const { return m_decoding; }
    // The picture as kept: scaled to the view, never the full-size decode.
    QSize keptPictureSize() const { return m_decoded.size(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;

private:
    // Handles smaller boxes leave out: the side ones below this size.
    static constexpr double kSideHandleMin = 48.0;
    static QPointF handlePoint(const QRectF &r, Handle h);
    static bool isSide(Handle h);

    QList<int> validSelection() const;
    const models::RichMenuAreas &shownAreas() const;
    void layoutScale();
    std::optional<Handle> hitHandle(QPointF view) const;
    std::optional<int> hitArea(QPointF real) const;
    models::RmBox realBox(QPointF a, QPointF b, bool snap) const;
    void start();
    void updateOp();
    QRegion dirtyRegion() const;
    void finish();
    void reset();
    void hover(QPointF view);
    void setHover(Qt::CursorShape cursor, std::optional<int> index);
    bool isCurrentTab(const models::RichMenuArea &area) const;
    void rebuildBackground();
    // Remakes the kept background for the page's box at this scale.
    void makeBackground(const QRectF &page);
    QPixmap placeholder(const QString &text) const;
    // Paint steps over the kept layer, in order.
    void paintSpinner(QPainter &p, const QRectF &page);
    void paintGuides(QPainter &p, const QRectF &page) const;
    void paintGesture(QPainter &p) const;
    // How one area is drawn: its box, fill, frame and marks.
    struct AreaLook
    {
        QRectF rect;
        QColor fill;
        QPen border;
        bool current = false;
        bool error = false;
        bool warning = false;
        QRectF borderRect() const;
    };
    AreaLook lookOf(int index, const models::RichMenuArea &area, bool hasPicture) const;
    void paintArea(QPainter &p, int index, const models::RichMenuArea &area, bool hasPicture) const;
    void paintCurrentBar(QPainter &p, const QRectF &r) const;
    void paintChip(QPainter &p, int index, const models::RichMenuArea &area, const AreaLook &look) const;
    // Selected, dragged and hovered areas, in index order.
    QList<int> liveAreas() const;
    void updateLayer(const QRectF &page, const models::RichMenuAreas &areas, const QList<int> &moving,
                     bool hasPicture);
    QPixmap chipPixmap(int index, const QString &label, const QString &summary, bool tabIcon, bool current, bool error,
                       bool warning, QSizeF box) const;
    void paintSelection(QPainter &p) const;
    void paintCoordTag(QPainter &p, const QRectF &rect, const QString &text) const;

    Input m_in;
    double m_scale = 1.0;
    QPointF m_origin; // view point of the page's top-left corner

    Op m_pending = Op::None;
    Op m_active = Op::None;
    QPointF m_pressView;
    QPointF m_pressReal;
    QPointF m_current;
    std::optional<int> m_hit;
    bool m_shiftAtPress = false;
    bool m_collapse = false;
    QList<int> m_selAtPress;
    models::RichMenuAreas m_startAreas;
    QList<int> m_dragIndices;
    std::optional<Handle> m_handle;
    std::optional<models::RichMenuAreas> m_live;
    QList<int> m_xGuides;
    QList<int> m_yGuides;
    QList<int> m_bandBase;
    std::optional<int> m_hovered;
    QRegion m_lastDirty;
    Qt::CursorShape m_cursor = Qt::ArrowCursor;

    // The background at view scale, rebuilt only when the picture, size,
    // scale or theme changes, so hover and drags never rescale it.
    QPixmap m_background;
    bool m_backgroundDirty = true;
    bool m_pictureBroken = false;
    // The background is the plain ground under the loading spinner.
    bool m_waitingGround = false;
    // The picture is decoded and scaled to the view off the UI thread (a
    // full-size picture is 17 MB and slow to scale); only the scaled copy is
    // kept, and a new scale asks for a new one. A newer picture drops an
    // older decode's result.
    QImage m_decoded;
    QSize m_natural;      // the picture's own size
    QSize m_scaledFor;    // the box m_decoded was made for, in device pixels
    bool m_rescaling = false;
    int m_decodeGen = 0;
    bool m_decoding = false;
    void decodePicture(bool rescale);
    // The last pictures fitted to the view, newest first, so a page shown
    // again needs no new decode; at most ten (a group's pages) and 48 MB.
    struct Fitted
    {
        QByteArray bytes;
        QSize box;
        QImage image;
        QSize natural;
    };
    static constexpr int kFittedKept = 10;
    static constexpr qint64 kFittedBytes = 48LL * 1024 * 1024;
    QList<Fitted> m_fitted;
    void keepFitted(const QByteArray &bytes, QSize box, const QImage &image, QSize natural);
    int m_paints = 0;
    QTimer *m_spinTimer = nullptr;
    int m_spinAngle = 0;
    // Label chips by their content, state and box size.
    mutable QHash<QString, QPixmap> m_chips;
    int m_chipGeneration = 0;
    // The background with every area that is not live drawn on it, and
    // what it was drawn from: remade only when one of these differs.
    struct LayerKey
    {
        QRectF page;
        qreal dpr = 1;
        qint64 background = 0;
        bool hasPicture = false;
        QSet<int> errorAreas;
        QSet<int> warningAreas;
        int currentPage = 0;
        QStringList pageNames;
        int chipGeneration = 0;
        QList<int> indices;
        models::RichMenuAreas areas;
        bool operator==(const LayerKey &) const = default;
    };
    QPixmap m_layer;
    LayerKey m_layerKey;
};

} // namespace richmenu
