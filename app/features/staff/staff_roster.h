#pragma once

#include "features/staff/data/staff_api.h"
#include "widgets/common/record_list_model.h"

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QSet>
#include <QWidget>

#include <optional>

class QPainter;
class QTimer;
class QVariantAnimation;

#include <array>
#include <functional>

namespace widgets {

// The roster, one member to a painted row, updated in place.
class StaffRosterModel : public kit::RecordListModel<core::StaffMember>
{
    Q_OBJECT
public:
    using RecordListModel::RecordListModel;
    void setMembers(const QList<core::StaffMember> &members) { setRecords(members); }
    const QList<core::StaffMember> &members() const { return m_items; }
    const core::StaffMember &member(int row) const { return m_items.at(row); }
    // Replaces the member with the same id, when shown.
    bool replace(const core::StaffMember &m);

protected:
    QString label(const core::StaffMember &m) const override { return m.label(); }
    bool paintsAlike(const core::StaffMember &a, const core::StaffMember &b) const override { return a == b; }
};

// The four switches of a row, in column order.
enum class StaffSwitch { notifyBooking, notifyAllBookings, notifyHandoff, active };
inline constexpr int kStaffSwitches = 4;
bool staffSwitchValue(const core::StaffMember &m, StaffSwitch which);
core::StaffMember withStaffSwitch(const core::StaffMember &m, StaffSwitch which, bool on);
// The notice after a switch was saved.
QString staffSwitchNotice(const core::StaffMember &m, StaffSwitch which, bool on);
// "a 位在職・n − a 位已停用・點一位員工查看業績".
QString staffRosterSubtitle(const QList<core::StaffMember> &members);

// The roster rows: wide (a heading row, one line a member) from 880,
// narrow (three lines a member) below.
class StaffRosterList : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWideFrom = 880;
    static constexpr int kHeadHeight = 40;
    static constexpr int kWideRow = 64;
    static constexpr int kNarrowRow = 128;
    // The fewest pictures kept, however few rows show.
    static constexpr int kMinPictures = 8;

    StaffRosterList(StaffRosterModel *model, const QSet<qint64> *busy, bool canEdit, QWidget *parent = nullptr);

    bool wide() const { return width() >= kWideFrom; }
    int rowHeight() const { return wide() ? kWideRow : kNarrowRow; }
    int headHeight() const { return wide() ? kHeadHeight : 0; }
    bool canEdit() const { return m_canEdit; }

    struct Geometry {
        QRect row, avatar, identity, lineId, copy, link, menu;
        std::array<QRect, kStaffSwitches> switches;
    };
    Geometry geometry(int row) const;
    int rowAt(const QPoint &pos) const;
    QSize sizeHint() const override;
    // The member's LINE picture once it has arrived (null until then).
    QImage picture(const QString &url) const;
    // How many pictures are kept: those of the rows on screen and a few
    // more, the least lately painted going first.
    int keptPictures() const { return int(m_pictures.size()); }
    int pictureRoom() const;
    // Whether the busy rows' rings are turning.
    bool spinning() const;

Q_SIGNALS:
    void switchToggled(int row, widgets::StaffSwitch which, bool on);
    void copyRequested(int row);
    void menuRequested(int row, const QPoint &globalPos);
    void rowTapped(int row);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    bool busy(const core::StaffMember &m) const { return m_busy && m_busy->contains(m.id); }
    void relayout();
    int idWidth(int row) const;
    void spinBusyRows();
    void paintHead(QPainter &p) const;
    void paintRow(QPainter &p, int row);
    void paintIdentity(QPainter &p, const core::StaffMember &m, const Geometry &g) const;
    void paintAvatar(QPainter &p, const core::StaffMember &m, const QRect &box) const;
    void keepPicture(const QString &url, const QImage &image);

    StaffRosterModel *m_model;
    const QSet<qint64> *m_busy;
    bool m_canEdit;
    bool m_wasWide = false;
    // The selection's tint moves from the row left to the row chosen.
    QVariantAnimation *m_fade;
    std::optional<qint64> m_shownSelected;
    std::optional<qint64> m_leaving;
    // Pictures by address, least lately painted first in the order; an
    // address is asked once while its picture is kept or on its way.
    QHash<QString, QImage> m_pictures;
    mutable QStringList m_pictureOrder;
    mutable QSet<QString> m_asked;
    // Turns the busy rows' rings while any is painted.
    QTimer *m_spin;
    QElapsedTimer m_clock;
};

} // namespace widgets
