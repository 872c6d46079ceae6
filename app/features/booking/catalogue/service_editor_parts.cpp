/*
 * Implements the service editor's small widgets and row helpers. A picture box asks the shared
 * picture loader for an https address and repaints when the loader reports that address. A framed
 * box wraps a plain text edit and redraws when the edit gains or loses focus. A bar splits its
 * width between before, service and after minutes, and a tinted box paints a soft rounded fill.
 * The rest are chips with a capped natural width, a place that makes its body on the first build,
 * and helpers that build heads, switch rows and columns.
 */
#include "features/booking/catalogue/service_editor_parts.h"

#include "theme/app_theme.h"
#include "theme/colors.h"
#include "features/booking/kit/booking_marks.h"
#include "features/booking/kit/booking_status.h"
#include "features/booking/kit/booking_views.h"
#include "widgets/common/field_frame.h"
#include "widgets/common/settings_layout.h"
#include "widgets/common/spinner.h"
#include "widgets/common/text.h"
#include "widgets/common/toggle_switch.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;
using Pictures = core::net::PictureLoader;

namespace booking {

// ---- picture

PictureBox::PictureBox(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"servicePictureBox"_s);
    setFixedSize(120, 80);
    m_spinner = new kit::Spinner(20, theme::colorOf(theme::Role::primary), this);
    m_spinner->move(50, 30);
    m_spinner->hide();
    // The loader's updated signal fires for every address; only the address this box shows leads
    // to a refresh, which sets the spinner and repaints.
    connect(&Pictures::instance(), &Pictures::updated, this, [this](const QString &a) {
        if (a == m_address)
            refresh();
    });
    theme::whenThemeChanges(this, [this] { update(); });
}

void PictureBox::setAddress(const QString &text)
{
    // The text is trimmed before the comparison, so stray spaces around the same address neither
    // start a new request nor repaint.
    const QString address = text.trimmed();
    if (address == m_address)
        return;
    m_address = address;
    // Only https addresses reach the loader; any other text stays in the none state, and refresh
    // still runs so a spinner from an earlier address is hidden.
    if (m_address.startsWith(u"https://"_s))
        Pictures::instance().request(m_address, Pictures::kServicePicture);
    refresh();
}

Pictures::State PictureBox::state() const
{
    // This matches setAddress: an address that was never requested reports none instead of asking
    // the loader.
    if (!m_address.startsWith(u"https://"_s))
        return Pictures::State::none;
    return Pictures::instance().state(m_address, Pictures::kServicePicture);
}

void PictureBox::paintEvent(QPaintEvent *)
{
    const auto &s = theme::AppTheme::scheme();
    const auto &t = theme::AppTheme::tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    // The half-pixel inset puts the 1px border drawn last on pixel centres, so it isn't cut at the
    // widget's edges.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    clip.addRoundedRect(box, 10, 10);
    p.fillPath(clip, s.surfaceContainerLow);
    const auto st = state();
    if (st == Pictures::State::ready) {
        const QImage img = Pictures::instance().image(m_address, Pictures::kServicePicture);
        p.save();
        p.setClipPath(clip);
        // Expanding fills the whole box and the clip cuts off the overflow around the centre. For
        // example, a 400x200 image in the 119x79 box scales to 158x79, losing about 19.5 on each
        // side.
        const QSizeF scaled = QSizeF(img.size()).scaled(box.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(box.center().x() - scaled.width() / 2, box.center().y() - scaled.height() / 2,
                           scaled.width(), scaled.height()),
                    img);
        p.restore();
    } else if (st == Pictures::State::failed) {
        // The icon and text rects are fixed numbers laid out for the 120x80 size set in the
        // constructor.
        kit::paintIcon(&p, QRectF(49, 16, 22, 22), kit::Icon::error, s.error);
        p.setPen(s.error);
        p.setFont(theme::font(theme::TextStyle::labelSmall));
        p.drawText(QRectF(0, 44, width(), 20), Qt::AlignCenter, u"無法載入"_s);
    } else if (st == Pictures::State::none) {
        kit::paintIcon(&p, QRectF(47, 27, 26, 26), kit::Icon::designTool, s.onSurfaceVariant);
    }
    // The border is drawn after the picture so it stays on top of the image's edges.
    p.setPen(QPen(t.border, 1));
    p.setBrush(Qt::NoBrush);
    p.drawPath(clip);
}

void PictureBox::refresh()
{
    // The spinner shows only while loading; ready, failed and none are drawn by paintEvent
    // instead.
    m_spinner->setVisible(state() == Pictures::State::loading);
    update();
}

// ---- description box

AreaBox::AreaBox(QPlainTextEdit *edit, QWidget *parent) : QWidget(parent), m_edit(edit)
{
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(10, 6, 6, 6);
    box->addWidget(edit);
    edit->setFrameShape(QFrame::NoFrame);
    edit->viewport()->setAutoFillBackground(false);
    edit->setAttribute(Qt::WA_TranslucentBackground);
    // A palette, not a style sheet: a sheet swaps in a style-sheet style
    // whose first use costs the editor's opening tens of milliseconds.
    QPalette clear = edit->palette();
    clear.setColor(QPalette::Base, Qt::transparent);
    edit->setPalette(clear);
    // Focus events go through this filter so the frame can switch its focused look. The filter
    // returns false, so the edit still receives them.
    edit->installEventFilter(this);
    theme::whenThemeChanges(this, [this] { update(); });
}

bool AreaBox::eventFilter(QObject *, QEvent *event)
{
    if (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)
        update();
    return false;
}

void AreaBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    kit::paintFieldFrame(p, rect(), {.focused = m_edit->hasFocus(), .enabled = isEnabled()});
}

// ---- gaps

GapBar::GapBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"serviceGapBar"_s);
    setFixedHeight(30);
    setMinimumWidth(120);
    theme::whenThemeChanges(this, [this] { update(); });
}

void GapBar::setMinutes(int before, int service, int after)
{
    // Unchanged minutes skip the repaint. The fields start at -1, so the first call always stores
    // and paints.
    if (m_before == before && m_service == service && m_after == after)
        return;
    m_before = before;
    m_service = service;
    m_after = after;
    update();
}

void GapBar::paintEvent(QPaintEvent *)
{
    const auto &s = theme::AppTheme::scheme();
    const auto &t = theme::AppTheme::tokens();
    const QColor group = t.groupColor(u"bookings"_s).color;
    struct Block {
        QString text;
        int minutes;
        bool gap;
    };
    QList<Block> blocks;
    // A gap of zero minutes gets no block. The service block is always added, even at zero
    // minutes.
    if (m_before > 0)
        blocks.append({u"前 %1 分"_s.arg(m_before), m_before, true});
    blocks.append({u"服務 "_s + fmtMinutes(m_service), m_service, false});
    if (m_after > 0)
        blocks.append({u"後 %1 分"_s.arg(m_after), m_after, true});
    // The floor of one keeps the share division defined when every value is zero.
    const int total = std::max(1, m_before + m_service + m_after);
    QList<int> shares;
    int sum = 0;
    for (const Block &b : blocks) {
        // Each share is the block's rounded percent of the total, at least 1, so a short gap still
        // shows. For example, 10, 60 and 5 minutes give 13, 80 and 7; 1 and 300 give 1 and 100.
        // Widths are share over sum, so the rounding never overfills the bar.
        shares.append(std::max(1, int(std::lround(b.minutes * 100.0 / total))));
        sum += shares.last();
    }
    // The 3px gutters between blocks come off the width before it is shared out.
    const double room = width() - 3.0 * (blocks.size() - 1);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = theme::font(theme::TextStyle::labelSmall, 0, 600);
    p.setFont(f);
    double x = 0;
    for (int i = 0; i < blocks.size(); ++i) {
        const double w = room * shares.at(i) / sum;
        const QRectF box(x, 0, w, height());
        QPainterPath path;
        path.addRoundedRect(box, 6, 6);
        if (blocks.at(i).gap) {
            p.save();
            p.setClipPath(path);
            paintBookingHatch(&p, box, t.border, s.surface, 6);
            p.restore();
            p.setPen(QPen(t.border, 1));
            p.setBrush(Qt::NoBrush);
            p.drawPath(path);
            p.setPen(s.onSurfaceVariant);
        } else {
            QColor fill = group;
            fill.setAlphaF(t.dark ? 0.32 : 0.16);
            p.fillPath(path, fill);
            p.setPen(t.dark ? group.lighter(140) : group.darker(120));
        }
        p.save();
        // The text is clipped to the block minus 4px on each side, so a long label in a narrow
        // block doesn't spill into its neighbour.
        p.setClipRect(box.adjusted(4, 0, -4, 0));
        p.drawText(box.adjusted(4, 0, -4, 0), Qt::AlignCenter, blocks.at(i).text);
        p.restore();
        x += w + 3;
    }
}

// ---- boxes

void TintBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = theme::AppTheme::tokens().groupColor(u"bookings"_s).color;
    fill.setAlphaF(theme::AppTheme::tokens().dark ? 0.10 : 0.05);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(rect()), 10, 10);
}

QSize ResourceChips::sizeHint() const
{
    const QSize hint = kit::ChoiceChips::sizeHint();
    // The width is capped at 480 so a long chip list reports a few chips' width; the base height
    // is kept.
    return {std::min(hint.width(), 480), hint.height()};
}

// ---- lazy section

LazySection::LazySection(std::function<QWidget *()> make, QWidget *parent)
    : QWidget(parent), m_make(std::move(make))
{
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
}

QWidget *LazySection::build()
{
    if (m_body)
        return m_body;
    // exchange empties the maker after its one call, and the m_body check above keeps the
    // now-empty function from ever being called.
    m_body = std::exchange(m_make, nullptr)();
    layout()->addWidget(m_body);
    // The column asks this place anew, not its empty size of before.
    updateGeometry();
    if (isVisible()) {
        // Sized for its place before it shows: a widget lays itself out
        // when shown, and again at every new size.
        const int w = width();
        // The body's height-for-width is used when it has one, so wrapped text gets its height at
        // the place's current width rather than at its own hint width.
        const int h = m_body->hasHeightForWidth() ? m_body->heightForWidth(w) : m_body->sizeHint().height();
        m_body->resize(w, h);
        resize(w, h);
        m_body->show();
    }
    return m_body;
}

// ---- rows

QWidget *subHead(const QString &title)
{
    auto *w = new QWidget;
    auto *row = new QHBoxLayout(w);
    // The margins are the wanted gaps less theme::space::md; inside a column with the default md
    // spacing this gives 22 above and 14 below.
    row->setContentsMargins(0, 22 - theme::space::md, 0, 14 - theme::space::md);
    row->setSpacing(theme::space::md);
    row->addWidget(new kit::Text(title, theme::TextStyle::titleSmall, theme::Role::onSurface));
    class Line : public QWidget
    {
    public:
        using QWidget::QWidget;

    protected:
        void paintEvent(QPaintEvent *) override
        {
            QPainter(this).fillRect(rect(), theme::AppTheme::tokens().border);
        }
    };
    auto *rule = new Line;
    rule->setFixedHeight(1);
    // A stretch of 1 lets the rule fill the rest of the row beside the title; its fixed 1px height
    // is centred vertically.
    row->addWidget(rule, 1, Qt::AlignVCenter);
    return w;
}

QWidget *switchRow(const QString &title, const QString &text, kit::ToggleSwitch *toggle, kit::Icon icon)
{
    // The switch takes the row's title as its accessible name, because the row's title text isn't
    // tied to the switch.
    toggle->setAccessibleName(title);
    return new kit::SettingsRow(title, icon, text, {}, toggle);
}

QWidget *column(const QList<QWidget *> &children, int spacing)
{
    auto *w = new QWidget;
    auto *box = new QVBoxLayout(w);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(spacing);
    // Children are added in list order and become children of the new widget.
    for (QWidget *c : children)
        box->addWidget(c);
    return w;
}

} // namespace booking
