/*
 * Draws the staff roster as one painted widget. Each member row shows an avatar and identity, a
 * shortened LINE user id with a copy button, the linked booking resource, the notification and
 * active switches, and a menu, laid out either on one wide line or on three stacked lines. The
 * free functions map a StaffSwitch to a member field, build the updated member, and word the
 * notices and subtitle. StaffRosterList reads StaffRosterModel and repaints on its signals. It
 * fades the selection tint between rows, loads pictures on demand into a bounded recently-used
 * cache, and runs a spinner timer while some row is busy. Clicks turn into signals rather than
 * edits.
 */
#include "features/staff/staff_roster.h"

#include "theme/app_theme.h"
#include "theme/app_tokens.h"
#include "theme/color_scheme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "widgets/common/contact_avatar.h"
#include "widgets/common/icons.h"
#include "widgets/common/spinner.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/status_tone.h"
#include "widgets/common/text.h"

#include <QFontDatabase>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QTextBoundaryFinder>
#include <QToolTip>
#include <QPointer>
#include <QVariantAnimation>

using namespace Qt::StringLiterals;
using core::StaffMember;

namespace widgets {

namespace {
// Pixel sizes for the wide and narrow row layouts, used by both geometry and hit tests.
constexpr int kPad = 16;
constexpr int kAvatarCol = 50;
constexpr int kRosterAvatar = 36;
constexpr int kSwitchCol = 74;
constexpr int kMenuCol = 40;
constexpr int kMenuSize = 28;
constexpr int kCopySize = 24;
constexpr int kIndent = 48;
constexpr QSize kSwitch{40, 24};
constexpr QSize kSmallSwitch{32, 19};  // 80 %
constexpr int kBar = 3;
constexpr int kFadeMs = 200;
// About 30 frames a second for the busy spinner.
constexpr int kSpinFrameMs = 33;

// Switch titles and tips, indexed by StaffSwitch value. The order must match the enum, because
// geometry, painting and hit tests turn the loop index into a StaffSwitch with StaffSwitch(i).
const char16_t *const kTitles[] = {u"預約通知", u"全店預約", u"轉真人", u"在職"};
const char16_t *const kTips[] = {u"自己被預約、取消或改期時通知", u"全店所有預約都通知",
                                 u"顧客要求真人客服、AI 異常時通知", u"停用後不會收到任何通知"};

// Returns the system fixed-width font at the point size of like, or at 9pt when like is sized in
// pixels, since pointSizeF() returns -1 in that case.
QFont monoFont(const QFont &like)
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSizeF(like.pointSizeF() > 0 ? like.pointSizeF() : 9);
    return f;
}

// Returns the width actually drawn, capped at the box, so a caller can place something right after
// the elided text, as paintIdentity does with the inactive pill.
int drawText(QPainter &p, const QRect &box, const QString &text, const QFont &font, const QColor &color,
             Qt::Alignment align = Qt::AlignLeft)
{
    const QFontMetrics fm(font);
    const QString shown = fm.elidedText(text, Qt::ElideRight, std::max(0, box.width()));
    p.setFont(font);
    p.setPen(color);
    p.drawText(box, int(align | Qt::AlignVCenter) | Qt::TextSingleLine, shown);
    return std::min(fm.horizontalAdvance(shown), box.width());
}

// Draws the track and the knob; a disabled switch is drawn at 45% opacity. An inset of 3 gives the
// 24px switch an 18px knob, and an inset of 2 gives the 19px small switch a 15px knob. The +1
// makes up for QRect::right() being one less than left + width.
void paintSwitch(QPainter &p, const QRect &sw, bool on, bool enabled)
{
    const auto &scheme = theme::AppTheme::scheme();
    p.save();
    p.setOpacity(enabled ? 1.0 : 0.45);
    p.setPen(Qt::NoPen);
    p.setBrush(on ? scheme.primary : scheme.surfaceContainerHighest);
    p.drawRoundedRect(sw, sw.height() / 2.0, sw.height() / 2.0);
    const int inset = sw.height() > 20 ? 3 : 2;
    const int knob = sw.height() - 2 * inset;
    p.setBrush(on ? scheme.onPrimary : scheme.outline);
    p.drawEllipse(QRect(on ? sw.right() - inset - knob + 1 : sw.left() + inset, sw.top() + inset, knob, knob));
    p.restore();
}

QString linkText(const StaffMember &m)
{
    // A linked member whose resource has no name still shows a generic linked label.
    return m.resourceName.isEmpty() ? u"已連結"_s : m.resourceName;
}
} // namespace

// ---- model and texts

bool StaffRosterModel::replace(const StaffMember &m)
{
    // Returns false when the id is not in the model. An equal member returns true without emitting
    // dataChanged, so the list neither repaints nor checks the selection fade.
    const int row = rowOf(m.id);
    if (row < 0)
        return false;
    if (m_items.at(row) == m)
        return true;
    m_items[row] = m;
    Q_EMIT dataChanged(index(row), index(row));
    return true;
}

bool staffSwitchValue(const StaffMember &m, StaffSwitch which)
{
    switch (which) {
    case StaffSwitch::notifyBooking: return m.notifyBooking;
    case StaffSwitch::notifyAllBookings: return m.notifyAllBookings;
    case StaffSwitch::notifyHandoff: return m.notifyHandoff;
    case StaffSwitch::active: return m.active;
    }
    // Reached only with a value that none of the enum's cases match.
    return false;
}

StaffMember withStaffSwitch(const StaffMember &m, StaffSwitch which, bool on)
{
    // Only the field that matches which is assigned in the Changes passed to copyWith.
    StaffMember::Changes c;
    switch (which) {
    case StaffSwitch::notifyBooking: c.notifyBooking = on; break;
    case StaffSwitch::notifyAllBookings: c.notifyAllBookings = on; break;
    case StaffSwitch::notifyHandoff: c.notifyHandoff = on; break;
    case StaffSwitch::active: c.active = on; break;
    }
    return m.copyWith(c);
}

QString staffSwitchNotice(const StaffMember &m, StaffSwitch which, bool on)
{
    const QString label = m.label();
    switch (which) {
    case StaffSwitch::notifyBooking:
        return (on ? u"已開啟 "_s : u"已關閉 "_s) + label + u" 的預約通知"_s;
    case StaffSwitch::notifyAllBookings:
        return on ? QString(label + u" 會收到全店預約通知"_s) : QString(u"已關閉 "_s + label + u" 的全店預約通知"_s);
    case StaffSwitch::notifyHandoff:
        return on ? QString(label + u" 會收到轉真人通知"_s) : QString(u"已關閉 "_s + label + u" 的轉真人通知"_s);
    case StaffSwitch::active:
        return on ? QString(u"已將 "_s + label + u" 設為在職"_s) : QString(u"已停用 "_s + label);
    }
    return {};
}

// For example, 5 members with 4 active give "4 位在職・1 位已停用" followed by the hint; when every member
// is active, the disabled count is left out.
QString staffRosterSubtitle(const QList<StaffMember> &members)
{
    qsizetype active = 0;
    for (const auto &m : members)
        active += m.active ? 1 : 0;
    QString out = QString::number(active) + u" 位在職"_s;
    if (members.size() > active)
        out += u"・"_s + QString::number(members.size() - active) + u" 位已停用"_s;
    return out + u"・點一位員工查看業績"_s;
}

// ---- rows

StaffRosterList::StaffRosterList(StaffRosterModel *model, const QSet<qint64> *busy, bool canEdit, QWidget *parent)
    : QWidget(parent), m_model(model), m_busy(busy), m_canEdit(canEdit)
{
    setObjectName(u"staffRoster"_s);
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Any change in row count resets the fixed height through relayout.
    connect(model, &QAbstractItemModel::modelReset, this, &StaffRosterList::relayout);
    connect(model, &QAbstractItemModel::rowsInserted, this, &StaffRosterList::relayout);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &StaffRosterList::relayout);
    m_fade = new QVariantAnimation(this);
    m_fade->setStartValue(0.0);
    m_fade->setEndValue(1.0);
    m_fade->setDuration(kFadeMs);
    // While the fade runs, every step repaints the whole widget, so both the row fading in and the
    // row fading out are redrawn.
    connect(m_fade, &QVariantAnimation::valueChanged, this, [this] { update(); });
    // Every data change compares the model's selected id with the one last shown. When they
    // differ, the old id becomes m_leaving so it can fade out while the new one fades in, and the
    // fade restarts from zero. Only the rows that changed are repainted directly.
    connect(model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &from, const QModelIndex &to) {
        if (m_model->selectedId() != m_shownSelected) {
            m_leaving = m_shownSelected;
            m_shownSelected = m_model->selectedId();
            m_fade->stop();
            m_fade->start();
        }
        update(QRect(0, headHeight() + from.row() * rowHeight(), width(), (to.row() - from.row() + 1) * rowHeight()));
    });
    // A reset adopts the current selection with no fade, and forgets any row still fading out.
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        m_shownSelected = m_model->selectedId();
        m_leaving.reset();
    });
    m_spin = new QTimer(this);
    m_spin->setInterval(kSpinFrameMs);
    connect(m_spin, &QTimer::timeout, this, &StaffRosterList::spinBusyRows);
    // The spinner's phase comes from this clock's elapsed seconds, not from a frame count, so a
    // missed timer tick does not slow it.
    m_clock.start();
    relayout();
}

QImage StaffRosterList::picture(const QString &url) const
{
    // An empty url gets no picture, and paintAvatar then draws the letter avatar.
    if (url.isEmpty())
        return {};
    // A cached picture moves its url to the end of m_pictureOrder, marking it as the most recently
    // painted.
    if (const auto it = m_pictures.constFind(url); it != m_pictures.cend()) {
        m_pictureOrder.removeOne(url);
        m_pictureOrder.append(url);
        return *it;
    }
    // A url already requested but not yet loaded returns empty, so each picture is requested only
    // once while it is in flight.
    if (m_asked.contains(url))
        return {};
    m_asked.insert(url);
    // The QPointer lets the callback do nothing if the list has been destroyed before the picture
    // arrives.
    QPointer<const StaffRosterList> self(this);
    // picture() is const because painting calls it, so const_cast is used to hand the list to the
    // request and to store the result.
    kit::ContactAvatar::requestPicture(url, const_cast<StaffRosterList *>(this), [self, url](const QImage &image) {
        if (!self || image.isNull())
            return;
        auto *me = const_cast<StaffRosterList *>(self.data());
        me->keepPicture(url, image);
        me->update();
    });
    return {};
}

int StaffRosterList::pictureRoom() const
{
    // The most rows the window can show, and as many again for a short
    // scroll back; steady while the list scrolls in and out of sight.
    const QWidget *shownIn = window();
    // For example, a 700px window with 70px rows gives 12 rows, so room for 24 pictures, unless
    // kMinPictures is larger.
    const int shown = shownIn->height() / rowHeight() + 2;
    return std::max(kMinPictures, 2 * shown);
}

void StaffRosterList::keepPicture(const QString &url, const QImage &image)
{
    m_pictures.insert(url, image);
    m_pictureOrder.removeOne(url);
    m_pictureOrder.append(url);
    // The least lately painted go; asked again when their rows come back.
    while (m_pictureOrder.size() > pictureRoom()) {
        const QString gone = m_pictureOrder.takeFirst();
        m_pictures.remove(gone);
        m_asked.remove(gone);
    }
}

bool StaffRosterList::spinning() const
{
    return m_spin->isActive();
}

void StaffRosterList::spinBusyRows()
{
    bool any = false;
    // Repaints only the menu cell of each busy row, where the spinner sits. The timer stops itself
    // once no row is busy or the widget is hidden, and paintRow starts it again.
    for (int row = 0; row < m_model->rowCount(); ++row) {
        if (busy(m_model->member(row))) {
            any = true;
            update(geometry(row).menu);
        }
    }
    if (!any || !isVisible())
        m_spin->stop();
}

void StaffRosterList::hideEvent(QHideEvent *event)
{
    // Stops the timer while hidden; the next paint of a busy row restarts it.
    m_spin->stop();
    QWidget::hideEvent(event);
}

void StaffRosterList::relayout()
{
    setFixedHeight(headHeight() + m_model->rowCount() * rowHeight());
    update();
}

void StaffRosterList::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Only a flip between the wide and narrow modes triggers relayout; within one mode, a resize
    // simply repaints.
    if (wide() != m_wasWide) {
        m_wasWide = wide();
        relayout();
    }
}

QSize StaffRosterList::sizeHint() const
{
    return {900, headHeight() + m_model->rowCount() * rowHeight()};
}

int StaffRosterList::rowAt(const QPoint &pos) const
{
    const int y = pos.y() - headHeight();
    if (y < 0)
        return -1;
    const int row = y / rowHeight();
    return row < m_model->rowCount() ? row : -1;
}

int StaffRosterList::idWidth(int row) const
{
    // The copy button sits right after the shown id.
    // The heading row asks for a row that may not exist.
    const QFontMetrics fm(monoFont(theme::font(theme::TextStyle::bodySmall)));
    // Falls back to a fixed sample text when row is past the end, as happens when paintHead
    // measures row 0 of an empty list.
    const QString shown = row < m_model->rowCount() ? core::shortLineUserId(m_model->member(row).lineUserId)
                                                    : u"Uxxxx…xxxx"_s;
    return fm.horizontalAdvance(shown) + 2;
}

StaffRosterList::Geometry StaffRosterList::geometry(int row) const
{
    Geometry g;
    const int top = headHeight() + row * rowHeight();
    g.row = QRect(0, top, width(), rowHeight());
    if (wide()) {
        const int cy = top + kWideRow / 2;
        // After the fixed avatar, switch and menu columns, the flexible width is split into 13
        // units: 5 for identity, 4 for the LINE id and 4 for the link. At width 1000 with four
        // switches: flex = 1000 − 32 − 50 − 296 − 40 = 582, so unit = 44.
        const int flex = std::max(0, width() - 2 * kPad - kAvatarCol - kStaffSwitches * kSwitchCol - kMenuCol);
        const int unit = flex / 13;
        int x = kPad;
        g.avatar = QRect(x, cy - kRosterAvatar / 2, kRosterAvatar, kRosterAvatar);
        x += kAvatarCol;
        g.identity = QRect(x, top, unit * 5 - 12, kWideRow);
        x += unit * 5;
        // The id column is only as wide as the shown id, capped so that the copy button and its
        // gap still fit within the id's 4 units.
        g.lineId = QRect(x, top, std::min(idWidth(row), unit * 4 - kCopySize - 16), kWideRow);
        g.copy = QRect(g.lineId.right() + 6, cy - kCopySize / 2, kCopySize, kCopySize);
        x += unit * 4;
        g.link = QRect(x, top, unit * 4 - 12, kWideRow);
        // The switches and the menu are aligned from the right edge, each switch centred in its
        // own 74px column.
        x = width() - kPad - kMenuCol - kStaffSwitches * kSwitchCol;
        for (int i = 0; i < kStaffSwitches; ++i)
            g.switches[i] = QRect(x + i * kSwitchCol + (kSwitchCol - kSwitch.width()) / 2, cy - kSwitch.height() / 2,
                                  kSwitch.width(), kSwitch.height());
        x += kStaffSwitches * kSwitchCol;
        g.menu = QRect(x + (kMenuCol - kMenuSize) / 2, cy - kMenuSize / 2, kMenuSize, kMenuSize);
        return g;
    }
    // Narrow: identity and menu, then LINE id and link, then the switches.
    const int cy = top + 12 + 20;
    g.avatar = QRect(kPad, cy - kRosterAvatar / 2, kRosterAvatar, kRosterAvatar);
    g.menu = QRect(width() - kPad - kMenuSize, cy - kMenuSize / 2, kMenuSize, kMenuSize);
    // The identity block takes the 48px between the avatar indent and the menu, and is never
    // narrower than zero.
    g.identity = QRect(kPad + kIndent, top + 8, std::max(0, g.menu.left() - 8 - kPad - kIndent), 48);
    const int left = kPad + kIndent;
    const int line2 = top + 60;
    g.lineId = QRect(left, line2, idWidth(row), 28);
    g.copy = QRect(g.lineId.right() + 6, line2 + 2, kCopySize, kCopySize);
    g.link = QRect(g.copy.right() + 16, line2, std::max(0, width() - kPad - g.copy.right() - 16), 28);
    const int line3 = top + 92;
    const QFontMetrics fm(theme::font(theme::TextStyle::labelSmall));
    int x = left;
    // Each small switch follows its title's measured width plus 6px; paintRow draws that title
    // right-aligned just before the switch.
    for (int i = 0; i < kStaffSwitches; ++i) {
        x += fm.horizontalAdvance(QString::fromUtf16(kTitles[i])) + 6;
        g.switches[i] = QRect(x, line3 + (28 - kSmallSwitch.height()) / 2, kSmallSwitch.width(), kSmallSwitch.height());
        x += kSmallSwitch.width() + 16;
    }
    return g;
}

void StaffRosterList::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The column head exists only in the wide mode, and is painted only when the exposed area
    // reaches it.
    if (wide() && event->rect().top() < kHeadHeight)
        paintHead(p);
    const int rh = rowHeight();
    const int first = std::max(0, (event->rect().top() - headHeight()) / rh);
    const int last = std::min(m_model->rowCount() - 1, (event->rect().bottom() - headHeight()) / rh);
    for (int row = first; row <= last; ++row)
        paintRow(p, row);
}

void StaffRosterList::paintHead(QPainter &p) const
{
    const auto &scheme = theme::AppTheme::scheme();
    const QFont head = theme::font(theme::TextStyle::labelMedium, 0, 600);
    const Geometry g = geometry(0);
    const int y = 0;
    drawText(p, QRect(g.identity.left(), y, g.identity.width(), kHeadHeight), u"員工"_s, head,
             scheme.onSurfaceVariant);
    drawText(p, QRect(g.lineId.left(), y, g.lineId.width(), kHeadHeight), u"LINE userId"_s, head,
             scheme.onSurfaceVariant);
    drawText(p, QRect(g.link.left(), y, g.link.width(), kHeadHeight), u"預約人員"_s, head, scheme.onSurfaceVariant);
    for (int i = 0; i < kStaffSwitches; ++i)
        drawText(p, QRect(g.switches[i].center().x() - kSwitchCol / 2, y, kSwitchCol, kHeadHeight),
                 QString::fromUtf16(kTitles[i]), head, scheme.onSurfaceVariant, Qt::AlignHCenter);
    p.fillRect(QRect(0, kHeadHeight - 1, width(), 1), theme::AppTheme::tokens().border);
}

void StaffRosterList::paintRow(QPainter &p, int row)
{
    const auto &scheme = theme::AppTheme::scheme();
    const auto &tokens = theme::AppTheme::tokens();
    const QFont small = theme::font(theme::TextStyle::bodySmall);
    const QFont label = theme::font(theme::TextStyle::labelSmall);
    const bool isWide = wide();
    const std::optional<qint64> selected = m_model->selectedId();
    // Outside the fade the value is 1, so the selected row shows its full tint and a row that was
    // leaving shows none.
    const double fade = m_fade->state() == QAbstractAnimation::Running ? m_fade->currentValue().toDouble() : 1.0;
    const StaffMember &m = m_model->member(row);
    const Geometry g = geometry(row);
    const bool isBusy = busy(m);
    const bool isSelected = selected && *selected == m.id;
    // The selected row's tint grows with the fade, the leaving row's tint shrinks with it, and all
    // other rows get no tint.
    const double strength = isSelected ? fade : (m_leaving && *m_leaving == m.id ? 1.0 - fade : 0.0);
    if (strength > 0) {
        QColor tint = scheme.primary;
        // A stronger tint is used in the dark scheme (0.16 against 0.07), scaled by the fade
        // strength.
        tint.setAlphaF((tokens.dark ? 0.16 : 0.07) * strength);
        p.fillRect(g.row, tint);
    }
    // The accent bar is not faded; it appears at once on the selected row.
    if (isSelected)
        p.fillRect(QRect(g.row.left(), g.row.top(), kBar, g.row.height()), scheme.primary);
    if (row > 0)
        p.fillRect(QRect(0, g.row.top(), width(), 1), tokens.border);
    paintIdentity(p, m, g);

    // LINE id and its copy button.
    drawText(p, g.lineId, core::shortLineUserId(m.lineUserId), monoFont(small), scheme.onSurfaceVariant);
    kit::paintIcon(&p, QRectF(g.copy).adjusted(3, 3, -3, -3), kit::Icon::copy, scheme.onSurfaceVariant);

    // Link.
    if (m.resourceId) {
        const QString text = linkText(m);
        // The pill keeps its natural width unless the link column is narrower.
        QSize ps = kit::StatusPill::pillSize(text, true, false);
        ps.setWidth(std::min(ps.width(), g.link.width()));
        kit::StatusPill::paintPill(&p, QRectF(g.link.left(), g.link.center().y() - ps.height() / 2.0, ps.width(),
                                              ps.height()),
                                   text, kit::StatusTone::brand, kit::Icon::person, false);
    } else {
        drawText(p, g.link, u"未連結"_s, small, tokens.textFaint);
    }

    // Switches.
    const bool enabled = m_canEdit && !isBusy;
    for (int i = 0; i < kStaffSwitches; ++i) {
        // In narrow rows each title sits in a 200px box that ends 6px before its switch,
        // right-aligned so it hugs the switch.
        if (!isWide)
            drawText(p, QRect(g.switches[i].left() - 200 - 6, g.switches[i].center().y() - 10, 200, 20),
                     QString::fromUtf16(kTitles[i]), label, scheme.onSurfaceVariant, Qt::AlignRight);
        paintSwitch(p, g.switches[i], staffSwitchValue(m, StaffSwitch(i)), enabled);
    }

    // Menu, or the spinner while busy.
    if (isBusy) {
        // The spinner replaces the menu icon while busy, with its angle taken from the shared
        // clock.
        kit::paintSpinner(&p, QRectF(g.menu).adjusted(6, 6, -6, -6), scheme.primary, 2, m_clock.elapsed() / 1000.0);
        // Painting a busy row is what starts the timer, and spinBusyRows stops it again.
        if (!m_spin->isActive())
            m_spin->start();
    } else if (m_canEdit) {
        kit::paintIcon(&p, QRectF(g.menu).adjusted(4, 4, -4, -4), kit::Icon::kbMore, scheme.onSurfaceVariant);
    }
}

void StaffRosterList::paintIdentity(QPainter &p, const StaffMember &m, const Geometry &g) const
{
    const auto &scheme = theme::AppTheme::scheme();
    const QFont name = theme::font(theme::TextStyle::bodyMedium, 0, 600);
    const QFont small = theme::font(theme::TextStyle::bodySmall);
    // Identity, faded for an inactive member.
    p.save();
    // An inactive member's avatar and text are drawn at 55% opacity.
    p.setOpacity(m.active ? 1.0 : 0.55);
    paintAvatar(p, m, g.avatar);
    QStringList sub;
    if (!m.lineName.isEmpty())
        sub << u"LINE："_s + m.lineName;
    if (!m.note.isEmpty())
        sub << m.note;
    // The name is centred on its own when there is no sub line; otherwise it is raised 20px so the
    // 18px sub line fits beneath it.
    const int nameTop = sub.isEmpty() ? g.identity.center().y() - 11 : g.identity.center().y() - 20;
    const QSize pill = kit::StatusPill::pillSize(u"已停用"_s, false, false);
    // An inactive member's name gives up room for the disabled pill and an 8px gap, so the pill
    // still fits after a long name.
    const int nameRoom = m.active ? g.identity.width() : std::max(0, g.identity.width() - pill.width() - 8);
    const int drawn = drawText(p, QRect(g.identity.left(), nameTop, nameRoom, 22), m.label(), name, scheme.onSurface);
    // The pill is placed right after the drawn, possibly elided, name, which is why drawText
    // returns its width.
    if (!m.active)
        kit::StatusPill::paintPill(&p, QRectF(g.identity.left() + drawn + 8, nameTop + 11 - pill.height() / 2.0,
                                              pill.width(), pill.height()),
                                   u"已停用"_s, kit::StatusTone::neutral, std::nullopt, false);
    if (!sub.isEmpty())
        drawText(p, QRect(g.identity.left(), nameTop + 22, g.identity.width(), 18), sub.join(u"・"_s), small,
                 scheme.onSurfaceVariant);
    p.restore();
}

void StaffRosterList::paintAvatar(QPainter &p, const StaffMember &m, const QRect &box) const
{
    if (const QImage pic = picture(m.pictureUrl); !pic.isNull()) {
        // The LINE picture covers the circle, cropping the longer side.
        p.save();
        QPainterPath circle;
        circle.addEllipse(QRectF(box));
        p.setClipPath(circle);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Scales the picture to cover the circle; for example, a 72×48 picture gets max(0.5, 0.75)
        // = 0.75, giving 54×36, and the circle crops its width.
        const double scale = std::max(double(kRosterAvatar) / pic.width(), double(kRosterAvatar) / pic.height());
        const QSizeF drawn = QSizeF(pic.size()) * scale;
        p.drawImage(QRectF(box.center().x() + 0.5 - drawn.width() / 2,
                           box.center().y() + 0.5 - drawn.height() / 2, drawn.width(), drawn.height()),
                    pic);
        p.restore();
    } else {
        // Without a picture, the circle's tint and letter come from the member's label, so the
        // same label always gets the same colours.
        const theme::GroupTint tint = theme::AppTheme::tokens().groupColor(kit::ContactAvatar::tintKey(m.label()));
        p.setPen(Qt::NoPen);
        p.setBrush(tint.soft);
        p.drawEllipse(box);
        p.setPen(tint.color);
        // The letter's size is 42% of the avatar's diameter.
        p.setFont(theme::font(theme::TextStyle::titleMedium, kRosterAvatar * 0.42, 600));
        p.drawText(box, Qt::AlignCenter, kit::firstLetter(m.label()));
    }
}

void StaffRosterList::mouseMoveEvent(QMouseEvent *event)
{
    setCursor(rowAt(event->position().toPoint()) >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QWidget::mouseMoveEvent(event);
}

void StaffRosterList::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    const QPoint pos = event->position().toPoint();
    const int row = rowAt(pos);
    if (row < 0)
        return;
    const Geometry g = geometry(row);
    const StaffMember &m = m_model->member(row);
    // Hit tests run in a fixed order: the copy button (with 4px of slack), then the menu, then the
    // switches, and only then the row itself. A hit on an earlier target keeps later ones from
    // firing.
    if (g.copy.adjusted(-4, -4, 4, 4).contains(pos)) {
        Q_EMIT copyRequested(row);
        return;
    }
    if (m_canEdit && g.menu.contains(pos)) {
        // A click on a busy row's menu is swallowed, so it neither opens the menu nor counts as a
        // row tap.
        if (!busy(m))
            Q_EMIT menuRequested(row, mapToGlobal(g.menu.bottomLeft()));
        return;
    }
    for (int i = 0; i < kStaffSwitches; ++i) {
        if (g.switches[i].adjusted(-4, -6, 4, 6).contains(pos)) {
            // The signal carries the new value, the opposite of the current field; the model
            // itself is not changed here. Slack of 4px sideways and 6px vertically widens the
            // target.
            if (m_canEdit && !busy(m))
                Q_EMIT switchToggled(row, StaffSwitch(i), !staffSwitchValue(m, StaffSwitch(i)));
            return;
        }
    }
    Q_EMIT rowTapped(row);
}

bool StaffRosterList::event(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    auto *help = static_cast<QHelpEvent *>(event);
    const QPoint pos = help->pos();
    QString tip;
    // Over the wide head, a tip explains the switch whose 74px column contains the pointer.
    if (wide() && pos.y() < kHeadHeight && m_model->rowCount() > 0) {
        const Geometry g = geometry(0);
        for (int i = 0; i < kStaffSwitches; ++i)
            if (qAbs(pos.x() - g.switches[i].center().x()) < kSwitchCol / 2)
                tip = QString::fromUtf16(kTips[i]);
    } else if (const int row = rowAt(pos); row >= 0) {
        const Geometry g = geometry(row);
        const StaffMember &m = m_model->member(row);
        // Tips follow the same targets as clicks. The LINE id cell shows the full id that the row
        // shortens, and an unlinked link cell tells where to make the link.
        if (g.copy.contains(pos))
            tip = u"複製 LINE userId"_s;
        else if (g.lineId.contains(pos))
            tip = m.lineUserId;
        else if (m_canEdit && g.menu.contains(pos) && !busy(m))
            tip = u"更多"_s;
        else if (g.link.contains(pos) && !m.resourceId)
            tip = u"到「預約 › 人員與資源」編輯人員，在「員工」選擇他"_s;
        else
            for (int i = 0; i < kStaffSwitches; ++i)
                if (g.switches[i].contains(pos))
                    tip = QString::fromUtf16(kTitles[i]);
    }
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), kit::plainToolTip(tip), this);
    // The event is consumed even when no tip applies, after hiding any open tip.
    return true;
}

} // namespace widgets
