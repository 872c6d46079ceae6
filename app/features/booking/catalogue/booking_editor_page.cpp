/*
 * Frames the full-page booking editors. It stacks a top bar and a thin progress line above a row
 * that holds a section list, a scrolling column of section widgets and a scroll area for an
 * optional side panel. arrange() reacts to width: the list appears from kNavFrom, and the panel
 * sits beside the column from kAsideFrom; below that it is placed in the column after section
 * asidePosition, or hidden. jumpTo() animates the column to a section and keeps following it
 * through event filters until the user scrolls. followScroll() maps the scroll position back to
 * m_current, which the list reads through a pointer. Dirty and saving state is combined through an
 * EditorForm, and leaving while dirty goes through a discard confirmation.
 */
#include "features/booking/catalogue/booking_editor_page.h"

#include "widgets/common/editor_form.h"

#include "theme/app_theme.h"
#include "theme/colors.h"
#include "features/booking/kit/booking_dialogs.h"
#include "features/booking/kit/booking_marks.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/elided_text.h"
#include "widgets/common/icon_chip.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/shadow.h"
#include "widgets/common/spinner.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"

#include <QCoreApplication>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSpacerItem>
#include <QVariantAnimation>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace booking {

namespace {

// Entry and heading heights are shared by entryRect, indexAt and painting, so hit-testing matches
// what is drawn.
constexpr int kEntryHeight = 42;
constexpr int kNavHeading = 36;

// Paints the bar's surface with a 1 px border along its bottom edge.
class TopBar : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), theme::AppTheme::scheme().surface);
        p.fillRect(QRect(0, height() - 1, width(), 1), theme::AppTheme::tokens().border);
    }
};

// The list of sections on wide windows.
class NavList : public QWidget
{
public:
    // Keeps pointers to the frame's own section list and current index, not copies, and reads them
    // at paint time. The frame therefore calls update() on it after changing either.
    NavList(BookingEditorScaffold *frame, const QList<BookingEditorSection> *sections, const int *current)
        : QWidget(frame), m_frame(frame), m_sections(sections), m_current(current)
    {
        setObjectName(u"bookingEditorNav"_s);
        setFixedWidth(BookingEditorScaffold::kNavWidth);
        setMouseTracking(true);
        theme::whenThemeChanges(this, [this] { update(); });
    }

    QRect entryRect(int index) const
    {
        // Entries stack 2 px apart under the heading, inset 12 px on each side. For example, index
        // 2 starts at 36 + 2 × 44 = 124.
        return {12, kNavHeading + index * (kEntryHeight + 2), width() - 24, kEntryHeight};
    }

protected:
    void mouseMoveEvent(QMouseEvent *event) override
    {
        const int hover = indexAt(event->position().toPoint());
        // Repaints and swaps the cursor only when the hovered entry changes, not on every move.
        if (hover != m_hover) {
            m_hover = hover;
            setCursor(hover >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
            update();
        }
    }
    void leaveEvent(QEvent *) override
    {
        m_hover = -1;
        update();
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        const int i = indexAt(event->position().toPoint());
        // Only a left click on an entry jumps; clicks on the heading or in gaps give -1.
        if (i >= 0 && event->button() == Qt::LeftButton)
            m_frame->jumpTo(i);
    }
    void paintEvent(QPaintEvent *) override
    {
        const auto &s = theme::AppTheme::scheme();
        const auto &t = theme::AppTheme::tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setFont(theme::font(theme::TextStyle::labelMedium));
        p.setPen(s.onSurfaceVariant);
        p.drawText(QRect(24, 8, width() - 48, kNavHeading - 12), Qt::AlignLeft | Qt::AlignVCenter, u"段落"_s);
        const QColor group = t.groupColor(u"bookings"_s).color;
        for (int i = 0; i < m_sections->size(); ++i) {
            const BookingEditorSection &sec = m_sections->at(i);
            const QRectF box = entryRect(i);
            const bool on = i == *m_current;
            if (on) {
                // The current entry gets a shadow only in the light theme; in the dark theme it
                // has just the border.
                if (!t.dark)
                    kit::paintShadow(&p, box, 10, t.shadowCard(), true);
                p.setPen(QPen(t.border, 1));
                p.setBrush(s.surface);
                // A half-pixel inset keeps the 1 px border on whole pixels.
                p.drawRoundedRect(box.adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
            } else if (i == m_hover) {
                p.setPen(Qt::NoPen);
                p.setBrush(t.hover);
                p.drawRoundedRect(box, 10, 10);
            }
            kit::paintIcon(&p, QRectF(box.left() + 12, box.center().y() - 9, 18, 18), sec.icon,
                           on ? group : s.onSurfaceVariant);
            QFont f = theme::font(theme::TextStyle::labelLarge, 0, on ? 700 : 500);
            p.setFont(f);
            const QFontMetrics fm(f);
            // The title starts after the 18 px icon, which sits 12 px in.
            double x = box.left() + 40;
            double room = box.right() - 12 - x;
            QString badge = sec.badge.value_or(QString());
            const QFont badgeFont = theme::font(theme::TextStyle::labelSmall);
            // A badge reserves its text width plus 8 px of spacing, and nothing when absent.
            const int badgeWidth = badge.isEmpty() ? 0 : QFontMetrics(badgeFont).horizontalAdvance(badge) + 8;
            // The title is elided to leave room for the badge.
            const QString title = fm.elidedText(sec.title, Qt::ElideRight, int(room - badgeWidth));
            p.setPen(on ? s.onSurface : s.onSurfaceVariant);
            p.drawText(QRectF(x, box.top(), room, box.height()), Qt::AlignLeft | Qt::AlignVCenter, title);
            if (!badge.isEmpty()) {
                p.setFont(badgeFont);
                p.setPen(s.error);
                // The badge follows the elided title's real width, so it stays close to a short
                // title.
                p.drawText(QRectF(x + fm.horizontalAdvance(title) + 8, box.top(), badgeWidth, box.height()),
                           Qt::AlignLeft | Qt::AlignVCenter, badge);
            }
        }
    }

private:
    // Returns -1 for points over the heading, between entries or below the last one.
    int indexAt(const QPoint &pos) const
    {
        for (int i = 0; i < m_sections->size(); ++i)
            if (entryRect(i).contains(pos))
                return i;
        return -1;
    }

    BookingEditorScaffold *m_frame;
    const QList<BookingEditorSection> *m_sections;
    const int *m_current;
    int m_hover = -1;
};

} // namespace

BookingEditorScaffold::BookingEditorScaffold(const Options &options, QWidget *parent)
    : QWidget(parent), m_sections(options.sections), m_aside(options.aside), m_asidePosition(options.asidePosition)
{
    setObjectName(u"bookingEditorScaffold"_s);
    setAutoFillBackground(false);
    // The page binds its inputs here, or says whether its draft is dirty,
    // and runs the save; a save it refused (a failing check) does not count
    // as started.
    m_form = new kit::EditorForm(this, {[this] {
                                            Q_EMIT saveRequested();
                                            // The return value is read right after the emit, so a
                                            // save counts as started only if a handler called
                                            // setSaving(true) during it. The dirty callback
                                            // prefers the editor's own word (m_dirty) once it has
                                            // been given.
                                            return m_saving;
                                        },
                                        [this] { return m_dirty ? *m_dirty : m_form->fieldsDirty(); },
                                        [] { return true; }, [this] { Q_EMIT closed(); }});
    // Each form update re-evaluates the unsaved mark.
    connect(m_form, &kit::EditorForm::updated, this, &BookingEditorScaffold::showDirty);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    outer->addWidget(buildTopBar(options));
    outer->addWidget(buildProgressLine());
    auto *body = new QHBoxLayout;
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(0);
    // The list holds the addresses of m_sections and m_current, so those members must stay the
    // same objects; setSections assigns into them.
    m_nav = new NavList(this, &m_sections, &m_current);
    body->addWidget(m_nav);
    // buildColumn and buildAside create m_scroll and m_asideScroll, so each must run before its
    // widget is added.
    buildColumn();
    body->addWidget(m_scroll, 1);
    buildAside();
    body->addWidget(m_asideScroll);
    outer->addLayout(body, 1);
    // The panel belongs to the frame until arrange() puts it beside or inside the column.
    if (m_aside)
        m_aside->setParent(this);

    // makeJump needs m_scroll; rebuildColumn fills the column; arrange() runs both of its branches
    // the first time because m_wide and m_asideSide start empty.
    makeJump();
    rebuildColumn();
    arrange();
}

// Close, icon, title and subtitle, the unsaved mark and save.
QWidget *BookingEditorScaffold::buildTopBar(const Options &options)
{
    auto *bar = new TopBar(this);
    bar->setFixedHeight(kTopBar);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 0, 20, 0);
    row->setSpacing(12);
    auto *close = new kit::IconButton(kit::Icon::close, u"關閉"_s, bar);
    close->setObjectName(u"bookingEditorClose"_s);
    m_close = close;
    // Close goes through requestClose(), so saving and dirty state are checked first.
    connect(close, &QAbstractButton::clicked, this, [this] { requestClose(); });
    row->addWidget(close);
    row->addWidget(new kit::IconChip(options.icon, 38, u"bookings"_s, std::nullopt, false, bar));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addStretch(1);
    m_title = new kit::Text(options.title, theme::TextStyle::titleMedium, theme::Role::onSurface, bar);
    m_title->setObjectName(u"bookingEditorTitle"_s);
    m_title->setTextStyle(theme::TextStyle::titleMedium, 0, 700);
    texts->addWidget(m_title);
    m_subtitle = new kit::ElidedText(options.subtitle, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, bar);
    m_subtitle->setVisible(!options.subtitle.isEmpty());
    // A minimum width of 1 lets the subtitle elide instead of widening the bar.
    m_subtitle->setMinimumWidth(1);
    texts->addWidget(m_subtitle);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    m_unsaved = new kit::StatusPill(u"尚未儲存"_s, kit::StatusTone::warning, std::nullopt, true, {}, bar);
    m_unsaved->hide();
    row->addWidget(m_unsaved);
    m_save = new kit::Button(options.saveLabel, kit::Button::Variant::filled, kit::Icon::check, bar);
    m_save->setObjectName(u"bookingEditorSave"_s);
    connect(m_save, &QAbstractButton::clicked, this, [this] {
        // Presses during a save are dropped here; the form's save callback has no such check.
        if (!m_saving)
            Q_EMIT saveRequested();
    });
    row->addWidget(m_save);
    return bar;
}

// The thin line that moves while saving.
QWidget *BookingEditorScaffold::buildProgressLine()
{
    auto *line = new QWidget(this);
    line->setFixedHeight(2);
    auto *lineBox = new QVBoxLayout(line);
    lineBox->setContentsMargins(0, 0, 0, 0);
    m_progress = new kit::LinearProgress(theme::colorOf(theme::Role::primary),
                                         [] { return QColor(Qt::transparent); }, line);
    m_progress->setFixedHeight(2);
    // Shown only by setSaving(true).
    m_progress->hide();
    lineBox->addWidget(m_progress);
    return line;
}

// The scrolling column of sections.
void BookingEditorScaffold::buildColumn()
{
    m_scroll = new kit::ScrollArea(this);
    m_scroll->setObjectName(u"bookingEditorColumn"_s);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_columnBox = new QWidget;
    // The column draws nothing itself: growing below (sections made late)
    // repaints only what it uncovers, not every section on screen.
    m_columnBox->setAttribute(Qt::WA_StaticContents);
    m_columnAlign = new QHBoxLayout(m_columnBox);
    auto *inner = new QWidget(m_columnBox);
    inner->setAttribute(Qt::WA_StaticContents);
    inner->setObjectName(u"bookingEditorSections"_s);
    inner->setMaximumWidth(kColumnMax);
    m_columnLayout = new QVBoxLayout(inner);
    m_columnLayout->setContentsMargins(0, 0, 0, 0);
    m_columnLayout->setSpacing(16);
    // The trailing stretch keeps the sections packed at the top; rebuildColumn inserts them before
    // it.
    m_columnLayout->addStretch(1);
    // Wide: the column at the left; narrow: centred.
    m_leftRoom = new QSpacerItem(0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
    m_columnAlign->addItem(m_leftRoom);
    m_columnAlign->addWidget(inner, 1);
    // Together with an expanding m_leftRoom, this right spacer centres the column on narrow
    // windows.
    m_columnAlign->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_scroll->setContent(m_columnBox);
}

// The side panel's own scroll area, shown on wide windows.
void BookingEditorScaffold::buildAside()
{
    m_asideScroll = new kit::ScrollArea(this);
    m_asideScroll->setObjectName(u"bookingEditorAside"_s);
    m_asideScroll->setFixedWidth(kAsideWidth);
    auto *asideBox = new QWidget;
    auto *asideColumn = new QVBoxLayout(asideBox);
    asideColumn->setContentsMargins(0, 22, 24, 64);
    asideColumn->addStretch(1);
    m_asideScroll->setContent(asideBox);
    // Stays hidden until arrange() puts the panel beside the column.
    m_asideScroll->hide();
}

void BookingEditorScaffold::makeJump()
{
    m_jump = new QVariantAnimation(this);
    m_jump->setDuration(kJumpMs);
    m_jump->setEasingCurve(QEasingCurve::OutCubic);
    // The animation drives the scrollbar value directly, and that in turn updates the current
    // section.
    connect(m_jump, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &v) { m_scroll->verticalScrollBar()->setValue(v.toInt()); });
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { followScroll(); });
    // When the content grows or shrinks, a followed section is re-aimed first, and then the
    // current section is read again.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] {
        if (m_followed)
            aimJump();
        followScroll();
    });
}

QAbstractButton *BookingEditorScaffold::closeButton() const
{
    return m_close;
}

QAbstractButton *BookingEditorScaffold::saveButton() const
{
    return m_save;
}

QWidget *BookingEditorScaffold::progressLine() const
{
    return m_progress;
}

QScrollArea *BookingEditorScaffold::column() const
{
    return m_scroll;
}

QRect BookingEditorScaffold::navEntryRect(int index) const
{
    // m_nav is always the NavList made in the constructor, so the cast holds.
    return static_cast<NavList *>(m_nav)->entryRect(index);
}

QString BookingEditorScaffold::errorText() const
{
    return m_error ? m_error->message() : QString();
}

bool BookingEditorScaffold::navigationShown() const
{
    // isVisibleTo answers for the layout state even while the frame itself is hidden.
    return m_nav->isVisibleTo(this);
}

bool BookingEditorScaffold::asideInColumn() const
{
    // The panel counts as in the column when its parent is the inner sections widget and it is
    // visible within the frame.
    return m_aside && m_aside->parentWidget() && m_aside->parentWidget()->objectName() == "bookingEditorSections"_L1
           && m_aside->isVisibleTo(this);
}

void BookingEditorScaffold::setDirty(bool dirty)
{
    m_dirty = dirty;
    showDirty();
}

bool BookingEditorScaffold::dirty() const
{
    return m_form->dirty();
}

void BookingEditorScaffold::showDirty()
{
    // The mark stays hidden during a save even when the draft is dirty.
    m_unsaved->setVisible(dirty() && !m_saving);
}

void BookingEditorScaffold::setSaving(bool saving)
{
    // Only on the change from saving to not saving is the form told whether the save left the
    // draft clean; a repeated setSaving(false) reports nothing.
    if (m_saving && !saving)
        m_form->finished(!dirty());
    m_saving = saving;
    m_save->setBusy(saving);
    m_progress->setVisible(saving);
    showDirty();
}

void BookingEditorScaffold::setError(const std::optional<QString> &error)
{
    // No message deletes the banner; an existing one just takes the new text.
    if (!error) {
        delete m_error;
        m_error = nullptr;
        return;
    }
    if (m_error) {
        m_error->setMessage(*error);
        return;
    }
    m_error = new BookingInlineError(*error);
    // The banner goes first in the column, and rebuildColumn then starts the sections at index 1.
    m_columnLayout->insertWidget(0, m_error);
}

void BookingEditorScaffold::setSubtitle(const QString &subtitle)
{
    m_subtitle->setText(subtitle);
    m_subtitle->setVisible(!subtitle.isEmpty());
}

void BookingEditorScaffold::setTitle(const QString &title)
{
    m_title->setText(title);
}

QString BookingEditorScaffold::title() const
{
    return m_title->text();
}

void BookingEditorScaffold::setSections(const QList<BookingEditorSection> &sections)
{
    const bool sameCount = sections.size() == m_sections.size();
    QList<QWidget *> old;
    for (const auto &s : std::as_const(m_sections))
        old.append(s.content);
    m_sections = sections;
    // Contents no longer listed go with the frame's column.
    for (QWidget *w : old) {
        bool kept = false;
        for (const auto &s : sections)
            kept |= s.content == w;
        if (!kept)
            w->deleteLater();
    }
    if (!sameCount)
        m_current = std::min(m_current, std::max(0, int(m_sections.size()) - 1));
    rebuildColumn();
    // Clearing the side state makes arrange() place the panel again, since the section it follows
    // may have moved.
    m_asideSide.reset();
    arrange();
    m_nav->update();
}

void BookingEditorScaffold::rebuildColumn()
{
    // Error first, then the sections in order; the aside is placed by arrange().
    for (const auto &s : std::as_const(m_sections)) {
        if (s.content) {
            m_columnLayout->removeWidget(s.content);
        }
    }
    if (m_aside)
        m_columnLayout->removeWidget(m_aside);
    // Sections come after the error banner when there is one.
    int at = m_error ? 1 : 0;
    for (const auto &s : std::as_const(m_sections)) {
        if (s.content)
            m_columnLayout->insertWidget(at++, s.content);
    }
}

void BookingEditorScaffold::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

void BookingEditorScaffold::arrange()
{
    const int w = width();
    const bool wide = w >= kNavFrom;
    const bool asideSide = m_aside && w >= kAsideFrom;
    // Layout changes happen only when the width crosses kNavFrom, not on every resize.
    if (m_wide != wide) {
        m_wide = wide;
        m_nav->setVisible(wide);
        // The left margin is 8 px beside the list and 24 px alone; 22 px at the top is the offset
        // aimJump subtracts.
        m_columnAlign->setContentsMargins(wide ? 8 : 24, 22, 24, 64);
        // A fixed left spacer keeps the column at the left; an expanding one centres it.
        m_leftRoom->changeSize(0, 0, wide ? QSizePolicy::Fixed : QSizePolicy::Expanding, QSizePolicy::Minimum);
        m_columnAlign->invalidate();
    }
    if (m_aside && m_asideSide != asideSide) {
        m_asideSide = asideSide;
        m_columnLayout->removeWidget(m_aside);
        auto *asideColumn = static_cast<QVBoxLayout *>(m_asideScroll->widget()->layout());
        asideColumn->removeWidget(m_aside);
        if (asideSide) {
            asideColumn->insertWidget(0, m_aside);
            m_aside->show();
        } else {
            // The position is clamped to the section count. asidePosition 1 puts the panel after
            // the first section's content, and 0 hides it.
            const int position = std::clamp(m_asidePosition, 0, int(m_sections.size()));
            if (position == 0) {
                m_aside->setParent(this);
                m_aside->hide();
            } else {
                QWidget *after = m_sections.at(position - 1).content;
                m_columnLayout->insertWidget(m_columnLayout->indexOf(after) + 1, m_aside);
                m_aside->show();
            }
        }
        // The side scroll area is visible only while it holds the panel.
        m_asideScroll->setVisible(asideSide);
    }
}

void BookingEditorScaffold::setCurrent(int index)
{
    // Same index: no repaint.
    if (index == m_current)
        return;
    m_current = index;
    m_nav->update();
}

void BookingEditorScaffold::jumpTo(int index)
{
    if (index < 0 || index >= m_sections.size())
        return;
    // Emitted before any layout pass, so handlers can still create the target section and those
    // above it.
    Q_EMIT aboutToJump(index);
    // What the jump made (sections, lines) is laid out and the column grown
    // to it first: read before, the target is clamped to the old range.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    fitColumn();
    QWidget *section = m_sections.at(index).content;
    // Not laid out yet: nothing to scroll to.
    if (!section || !section->isVisible() || section->height() <= 0)
        return;
    // The list highlights the target at once; scrolling later may change it through followScroll.
    setCurrent(index);
    follow(section);
}

void BookingEditorScaffold::follow(QWidget *section)
{
    // Removes the previous follow's filters before new ones are installed.
    stopFollowing();
    m_followed = section;
    // Where the section lands is read again whenever the column or the
    // section moves: content made or arriving after the jump started moves it.
    section->installEventFilter(this);
    // A user's own scrolling, wherever in the column it starts, ends it.
    QCoreApplication::instance()->installEventFilter(this);
    m_jump->stop();
    aimJump();
}

void BookingEditorScaffold::aimJump()
{
    // A destroyed section (the QPointer reads null) or a hidden one ends the follow.
    if (!m_followed || !m_followed->isVisible()) {
        stopFollowing();
        return;
    }
    QScrollBar *bar = m_scroll->verticalScrollBar();
    // The target is the section's top in the column, less the 22 px top margin, clamped to the
    // scroll range. A section at y 522 gives 500.
    const int target =
        std::clamp(m_followed->mapTo(m_columnBox, QPoint(0, 0)).y() - 22, bar->minimum(), bar->maximum());
    const bool running = m_jump->state() == QAbstractAnimation::Running;
    // Skips restarting when already heading to, or resting at, the target, so repeated Move events
    // don't restart the animation.
    if (running ? m_jump->endValue().toInt() == target : bar->value() == target)
        return;
    m_jump->stop();
    // The animation restarts from wherever the scrollbar is now.
    m_jump->setStartValue(bar->value());
    m_jump->setEndValue(target);
    m_jump->start();
}

void BookingEditorScaffold::stopFollowing()
{
    if (m_followed)
        m_followed->removeEventFilter(this);
    m_followed = nullptr;
    // The application-wide filter goes too, so unrelated input is no longer watched.
    QCoreApplication::instance()->removeEventFilter(this);
}

bool BookingEditorScaffold::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_followed)
        return false;
    // A moved section is re-aimed, and the event still passes on.
    if (watched == m_followed && event->type() == QEvent::Move) {
        aimJump();
        return false;
    }
    switch (event->type()) {
    case QEvent::Wheel:
    case QEvent::MouseButtonPress:
    case QEvent::KeyPress:
    case QEvent::TouchBegin:
        // Only input aimed at the column or something inside it ends the follow; input elsewhere
        // keeps it.
        if (watched->isWidgetType()
            && (watched == m_scroll || m_scroll->isAncestorOf(static_cast<QWidget *>(watched)))) {
            // The user takes the column over: the jump neither goes on nor follows.
            m_jump->stop();
            stopFollowing();
        }
        break;
    default:
        break;
    }
    // The filter only watches and never consumes an event.
    return false;
}

void BookingEditorScaffold::fitColumn()
{
    if (!m_columnBox->isVisible())
        return;
    const int w = m_columnBox->width();
    // Uses height-for-width when the layout offers it, otherwise the size hint.
    const int h = m_columnBox->hasHeightForWidth() ? m_columnBox->heightForWidth(w) : m_columnBox->sizeHint().height();
    // The content is never shorter than the viewport.
    m_columnBox->resize(w, std::max(h, m_scroll->viewport()->height()));
}

void BookingEditorScaffold::followScroll()
{
    if (m_sections.isEmpty())
        return;
    const QScrollBar *bar = m_scroll->verticalScrollBar();
    int current = 0;
    // Within 4 px of the bottom the last section is current, since short final sections may never
    // reach the follow line.
    if (bar->maximum() > 0 && bar->value() >= bar->maximum() - 4) {
        current = int(m_sections.size()) - 1;
    } else {
        for (int i = 0; i < m_sections.size(); ++i) {
            QWidget *s = m_sections.at(i).content;
            // The last visible section whose top is at or above kFollowLine wins. Tops at 80, 150
            // and 400 give index 1; none above the line gives 0.
            if (s && s->isVisible() && s->mapTo(this, QPoint(0, 0)).y() <= kFollowLine)
                current = i;
        }
    }
    setCurrent(current);
}

void BookingEditorScaffold::askDiscard()
{
    // Only one dialog at a time; m_asking is a QPointer and reads null once the dialog is gone.
    if (m_asking)
        return;
    // The guarded pointer lets the answer arrive after the frame is destroyed without touching
    // freed memory.
    QPointer<BookingEditorScaffold> self(this);
    m_asking = confirmBookingAction(this, u"離開後，這次的修改不會被儲存。"_s, u"放棄變更"_s, u"放棄未儲存的變更？"_s,
                                    true, [self](bool confirmed) {
                                        // Closes only on a confirmation while the frame is still
                                        // visible.
                                        if (confirmed && self && self->isVisible())
                                            Q_EMIT self->closed();
                                    });
}

void BookingEditorScaffold::requestClose()
{
    // Close is ignored during a save.
    if (m_saving)
        return;
    if (dirty()) {
        askDiscard();
        return;
    }
    Q_EMIT closed();
}

bool BookingEditorScaffold::allowBack()
{
    if (m_saving)
        return false;
    if (dirty()) {
        // Returns false at once; if the user confirms the discard, the dialog's callback emits
        // closed.
        askDiscard();
        return false;
    }
    return true;
}

} // namespace booking
