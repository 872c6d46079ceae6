#pragma once

// The rich-menu page's group list: one painted tile of fixed height per
// group (thumbnail, name, marks, pages and size, time, status), updated in
// place; the thumbnails' pictures are decoded and scaled on a worker thread.

#include "features/richmenu/data/richmenu_models.h"

#include <QAbstractListModel>
#include <QByteArray>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QListView>
#include <QSet>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QStackedWidget;
class QThreadPool;

namespace kit {
class Callout;
class EmptyState;
class Text;
} // namespace kit

namespace richmenu {

// What one tile shows.
struct RmGroupTile
{
    std::optional<qint64> id;  // none on the tile of a new, unsaved group
    QString name;
    int pageCount = 0;
    QString sizeText;
    QString timeText;  // empty on the unsaved tile
    QString status;
    bool isDefault = false;
    bool selected = false;
    bool unsaved = false;
    bool dirty = false;  // the dot: selected, saved before, with unsaved changes
    std::optional<models::RichMenu> firstPage;
    std::optional<QByteArray> picture;

    bool paintsAlike(const RmGroupTile &other) const;
};

// The tiles for a list: the new group's first when the open group is new,
// then one per listed group; a selected tile shows the open group's working
// copy, its time and status stay the listed group's.
struct RmTileInput
{
    QList<models::RichMenuGroup> groups;
    std::optional<qint64> defaultGroupId;
    std::optional<models::RichMenuGroup> open;
    bool dirty = false;
    std::function<std::optional<QByteArray>(const models::RichMenu &)> imageOf;
};
QList<RmGroupTile> rmGroupTiles(const RmTileInput &input);
// "小版" or "大版" when all pages agree, "大小版混合" otherwise.
QString rmGroupSizeText(const QList<models::RichMenu> &pages);
// "MM/dd HH:mm" of a Unix time, "—" without one.
QString rmTileTime(std::optional<qint64> updatedAt);

// Thumbnail pictures at their painted size, decoded off the UI thread; a
// picture is named by its page and the bytes' identity, so a new picture
// for the same page is decoded anew.
class RmThumbDecoder : public QObject
{
    Q_OBJECT
public:
    static constexpr int kCacheImages = 160;

    explicit RmThumbDecoder(QObject *parent = nullptr);
    ~RmThumbDecoder() override;

    static QString keyOf(const models::RichMenu &page, const QByteArray &bytes);
    // The scaled picture, or null while it decodes (the decode is started)
    // or when the bytes are no picture.
    QImage image(const models::RichMenu &page, const QByteArray &bytes, QSize pixels);
    int pending() const { return int(m_running.size()); }
    // Bytes to a picture of at most `pixels`; null when unreadable.
    static QImage decode(const QByteArray &bytes, QSize pixels);

Q_SIGNALS:
    // A picture is ready (or failed); pictureKey is keyOf() of its page.
    void decoded(const QString &pictureKey);

private:
    QThreadPool *m_pool;
    QCache<QString, QImage> m_cache;
    QSet<QString> m_running;
    QSet<QString> m_failed;
};

class RmGroupListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { TileRole = Qt::UserRole + 1 };
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    // Same tiles in the same order: only tiles that paint differently are
    // announced; anything else resets.
    void setTiles(const QList<RmGroupTile> &tiles);
    const QList<RmGroupTile> &tiles() const { return m_tiles; }
    int rowOf(std::optional<qint64> id) const;

private:
    QList<RmGroupTile> m_tiles;
};

class RmGroupTileDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kHeight = 84;
    static constexpr int kThumbWidth = 56;
    static constexpr int kPadX = 14;

    RmGroupTileDelegate(RmThumbDecoder *decoder, QObject *parent = nullptr);
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool helpEvent(QHelpEvent *event, QAbstractItemView *view, const QStyleOptionViewItem &option,
                   const QModelIndex &index) override;

    static QRectF thumbRect(const QRect &tile, const RmGroupTile &t);
    // Where the star and the unsaved dot sit (empty when not drawn).
    static QRect starRect(const QRect &tile, const RmGroupTile &t);
    static QRect dotRect(const QRect &tile, const RmGroupTile &t);

private:
    RmThumbDecoder *m_decoder;
};

// The list view: a tap or Enter/Space on a tile asks to open it; while the
// page is busy taps and keys do nothing and no tile shows hover.
class RmGroupListView : public QListView
{
    Q_OBJECT
public:
    explicit RmGroupListView(QWidget *parent = nullptr);
    void setBusy(bool busy);
    bool busy() const { return m_busy; }

Q_SIGNALS:
    void tileActivated(int row);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    bool m_busy = false;
};

// The card's contents: "我的選單" and the count, the notice of a failed
// reload, the list or its empty state, and the footer.
class RmGroupListPane : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 264;

    explicit RmGroupListPane(QWidget *parent = nullptr);

    void setTiles(const QList<RmGroupTile> &tiles);
    void setLoadError(const std::optional<QString> &error);
    void setBusy(bool busy);

    RmGroupListModel *model() const { return m_model; }
    RmGroupListView *view() const { return m_view; }
    RmThumbDecoder *decoder() const { return m_decoder; }
    kit::Callout *errorNotice() const { return m_error; }
    kit::Text *countText() const { return m_count; }
    bool showsEmptyState() const;

Q_SIGNALS:
    void tileActivated(int row);

private:
    RmThumbDecoder *m_decoder;
    RmGroupListModel *m_model;
    RmGroupListView *m_view;
    kit::Text *m_count;
    kit::Callout *m_error;
    QWidget *m_errorBox;
    kit::EmptyState *m_empty;
    QStackedWidget *m_stack;
};

// A five-pointed star (the mark of the menu in use).
void paintRmStar(QPainter &painter, const QRectF &box, const QColor &color);

} // namespace richmenu
