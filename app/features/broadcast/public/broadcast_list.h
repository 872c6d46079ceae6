#pragma once

// The broadcasts section of the customers page: the shop's broadcasts with
// their status, timing and results, the LINE quota, counts by status, stop,
// cancel and delete; the editor takes its place while a broadcast is open.

#include "features/broadcast/data/broadcast_api.h"
#include "features/customers/data/customer_api.h"
#include "features/broadcast/data/broadcast_models.h"
#include "widgets/common/record_list_model.h"
#include "widgets/common/status_tone.h"

#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace core {
class Clock;
class ClockTimer;
class WorkspaceController;
}

namespace kit {
class Button;
class Callout;
class IconButton;
class PageBody;
class PageHeader;
class SectionCard;
class StatTile;
class StatusPill;
}

namespace broadcast {

// The broadcasts in list order, updated in place.
class BroadcastListModel : public kit::RecordListModel<models::broadcast::Broadcast>
{
    Q_OBJECT
public:
    using RecordListModel::RecordListModel;
    void setBroadcasts(const QList<models::broadcast::Broadcast> &items) { setRecords(items); }
    const QList<models::broadcast::Broadcast> &broadcasts() const { return m_items; }

protected:
    QString label(const models::broadcast::Broadcast &b) const override { return b.displayTitle(); }
    bool paintsAlike(const models::broadcast::Broadcast &a, const models::broadcast::Broadcast &b) const override;
};

// Paints one broadcast: a row of fixed height, taller while it sends (its
// progress row).
class BroadcastTileDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kHeight = 96;
    static constexpr int kSendingHeight = 124;
    enum class Part { none, body, cancel, remove };

    explicit BroadcastTileDelegate(QObject *parent = nullptr);
    ~BroadcastTileDelegate() override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // Where the tile's buttons sit in a tile's rectangle (empty when absent).
    static QRect cancelRect(const QRect &tile, const models::broadcast::Broadcast &b);
    static QRect removeRect(const QRect &tile, const models::broadcast::Broadcast &b);
    static Part partAt(const QRect &tile, const models::broadcast::Broadcast &b, const QPoint &pos);

    // The texts a tile shows.
    static QString previewText(const models::broadcast::Broadcast &b);
    static QString metaText(const models::broadcast::Broadcast &b);
    static QString progressText(const models::broadcast::Broadcast &b);
    // The figure block at the right: delivery once sending started, the
    // audience before; none without recipients.
    struct Figures {
        QString value;
        QString after;
        QString below;
        bool failed = false;
    };
    static std::optional<Figures> figures(const models::broadcast::Broadcast &b);
    static QString cancelLabel(const QString &status);

    // The last tile draws no line under it.
    void setHover(int row, Part part);

private:
    struct Faces;
    const Faces &faces() const;
    // The figure block before `right`; where the text column must end.
    int paintFigures(QPainter &p, const QRect &tile, const models::broadcast::Broadcast &b, int right) const;
    // Title and pill, preview, the meta line, and the progress while sending.
    void paintTexts(QPainter &p, const QRect &column, const models::broadcast::Broadcast &b,
                    kit::StatusTone tone) const;
    void paintProgress(QPainter &p, const QRect &row, const models::broadcast::Broadcast &b) const;
    void paintControls(QPainter &p, const QRect &tile, const models::broadcast::Broadcast &b, bool hover) const;

    mutable std::unique_ptr<Faces> m_faces;
    int m_hoverRow = -1;
    Part m_hoverPart = Part::none;
};

// The tiles' list: a click opens the broadcast, or presses one of its buttons.
class BroadcastTileList : public QListView
{
    Q_OBJECT
public:
    explicit BroadcastTileList(QWidget *parent = nullptr);
    BroadcastListModel *broadcasts() const { return m_model; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void openRequested(qint64 id);
    void cancelRequested(qint64 id);
    void removeRequested(qint64 id);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void hoverAt(const QPoint &pos);

    BroadcastListModel *m_model;
    BroadcastTileDelegate *m_delegate;
};

// A quota counts as low below a tenth of a limit of at least 1.
bool quotaLow(const models::broadcast::MessageQuota &q);
// The tone of a low quota: warning, or danger once nothing is left; none otherwise.
std::optional<kit::StatusTone> quotaAlarm(const models::broadcast::MessageQuota &q);

class BroadcastSectionView : public QWidget
{
    Q_OBJECT
public:
    // The clock times the 5-second poll (the program's when null).
    BroadcastSectionView(core::WorkspaceController *ws, core::BroadcastApi broadcasts, core::CustomerApi customers,
                         core::Clock *clock = nullptr, QWidget *parent = nullptr);
    ~BroadcastSectionView() override;

    static constexpr int kPollMs = 5000;
    static constexpr int kDetailReads = 5;

    // State, for the screens and tests.
    const std::optional<QList<models::broadcast::Broadcast>> &items() const { return m_items; }
    bool loading() const { return m_loading; }
    bool reloadFailed() const { return m_reloadError.has_value(); }
    bool polling() const;
    bool editorOpen() const { return m_editor != nullptr; }
    const std::optional<models::broadcast::MessageQuota> &quota() const { return m_quota; }

    // The list read again (the refresh button, "重試", the poll).
    void load();
    void loadQuota();
    void openEditor(std::optional<qint64> id);
    // The editor's close action: back to the list, which loads again when
    // something changed; the poll goes on either way.
    void closeEditor(bool changed);
    void cancelBroadcast(qint64 id);
    void removeBroadcast(qint64 id);

    BroadcastTileList *list() const { return m_list; }
    kit::PageHeader *header() const { return m_header; }
    kit::PageBody *body() const { return m_body; }

Q_SIGNALS:
    // After every change of what is shown (tests, screenshots).
    void changed();

private:
    void schedulePoll();
    void readSending(quint64 seq, QList<models::broadcast::Broadcast> items, int index, int done);
    void applyLoad(quint64 seq, const QList<models::broadcast::Broadcast> &items);
    void render();
    void renderHeader();
    void renderKpis();
    QWidget *buildListPage();
    void showFailed(const QString &text);
    const models::broadcast::Broadcast *find(qint64 id) const;

    QPointer<core::WorkspaceController> m_ws;
    core::BroadcastApi m_api;
    core::CustomerApi m_customers;
    core::Clock *m_clock;

    std::optional<QList<models::broadcast::Broadcast>> m_items;
    std::optional<core::ApiError> m_loadError;     // with nothing loaded yet
    std::optional<QString> m_reloadError;          // a reload failed; the items stay
    bool m_loading = false;
    quint64 m_loadSeq = 0;
    std::optional<models::broadcast::MessageQuota> m_quota;
    std::optional<QString> m_quotaError;
    bool m_lineMissing = false;
    QPointer<core::ClockTimer> m_poll;

    kit::PageHeader *m_header = nullptr;
    kit::PageBody *m_body = nullptr;
    QWidget *m_quotaPillBox = nullptr;
    QList<kit::StatusPill *> m_quotaPills;
    kit::IconButton *m_refresh = nullptr;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_listSide = nullptr;
    QWidget *m_skeleton = nullptr;
    QPointer<QWidget> m_failed;
    QString m_failedText;
    QWidget *m_empty = nullptr;
    QWidget *m_page = nullptr;
    kit::Callout *m_stale = nullptr;
    QWidget *m_kpiRow = nullptr;
    kit::StatTile *m_kpiQuota = nullptr;
    QString m_kpiQuotaKey;
    kit::StatTile *m_kpiSending = nullptr;
    kit::StatTile *m_kpiScheduled = nullptr;
    kit::StatTile *m_kpiDraft = nullptr;
    kit::SectionCard *m_card = nullptr;
    BroadcastTileList *m_list = nullptr;
    QPointer<QWidget> m_editor;
};

} // namespace broadcast
