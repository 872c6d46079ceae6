/*
 * Builds the small widgets the properties panel is assembled from. The custom-painted ones read
 * theme tokens at paint time and repaint when the theme changes. showPanelText ties a kit::Text's
 * visibility to whether it has text. RmFieldBlock relies on it: setting an error shows the error,
 * hides the note and flags the field, and clearing the error reverses all three. RmTabularText
 * measures its text with the same per-character rules it paints with, so sizeHint matches the
 * drawn width. RmPictureRow is an RmOutlineBox holding a thumbnail, a marked status line, a size
 * line and an upload button that calls the caller's callback.
 */
#include "features/richmenu/richmenu_panel_parts.h"

#include "theme/app_theme.h"
#include "theme/text_styles.h"
#include "widgets/common/button.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "features/richmenu/richmenu_views.h"

#include <QBoxLayout>
#include <QLineEdit>
#include <QPainter>

#include <cmath>

using namespace Qt::StringLiterals;
using theme::AppTheme;

namespace richmenu {

namespace {

// Width in pixels of the picture row's thumbnail; RichMenuThumb derives its height from the page
// size.
constexpr int kThumbWidth = 64;
// Shared by compact text buttons and the wrapping caption's minimum height, so a one-line caption
// is as tall as a compact trailing button.
constexpr int kCompactHeight = 28;

} // namespace

void showPanelText(kit::Text *t, const QString &text)
{
    // Only a changed text is set. An empty string hides the label, so callers clear and hide in
    // one call.
    if (t->text() != text)
        t->setText(text);
    t->setVisible(!text.isEmpty());
}

kit::Button *rmCompactTextButton(const QString &text, std::optional<kit::Icon> icon, QWidget *parent)
{
    // A text-variant button with the optional icon, held at the compact height.
    auto *b = new kit::Button(text, kit::Button::Variant::text, icon, parent);
    b->setFixedHeight(kCompactHeight);
    return b;
}

// ---- outlined box

RmOutlineBox::RmOutlineBox(bool soft, QWidget *parent) : QWidget(parent), m_soft(soft)
{
    // Colours are read in paintEvent, so a repaint is enough to follow a theme change.
    theme::whenThemeChanges(this, [this] { update(); });
}

void RmOutlineBox::paintEvent(QPaintEvent *)
{
    const auto &tk = AppTheme::tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the 1-pixel pen on pixel centres, so the outline is crisp and is
    // not cut off at the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // A soft box is a muted fill with no outline; otherwise it is an outline with no fill.
    p.setPen(m_soft ? Qt::NoPen : QPen(tk.border, 1));
    p.setBrush(m_soft ? QBrush(tk.fillMuted) : QBrush(Qt::NoBrush));
    p.drawRoundedRect(r, theme::radius::control, theme::radius::control);
}

// ---- icon button

RmIconBoxButton::RmIconBoxButton(kit::Icon icon, const QString &tooltip, QWidget *parent)
    : QAbstractButton(parent), m_icon(icon)
{
    setToolTip(kit::plainToolTip(tooltip));
    // The accessible name repeats the tooltip text; RmPropsPanel::multiButton can find the button
    // by either.
    setAccessibleName(tooltip);
    setFixedSize(kRmIconBox, kRmIconBox);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    // WA_Hover makes entering and leaving repaint, so underMouse() in paintEvent drives the hover
    // fill.
    setAttribute(Qt::WA_Hover);
    theme::whenThemeChanges(this, [this] { update(); });
}

void RmIconBoxButton::paintEvent(QPaintEvent *)
{
    const auto &tk = AppTheme::tokens();
    const auto &sc = AppTheme::scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const bool on = isEnabled();
    // Hover and pressed fill only while enabled; a disabled button never highlights.
    if (on && (isDown() || underMouse()))
        p.setBrush(tk.hover);
    else
        p.setBrush(Qt::NoBrush);
    // Focus wins: a 2-pixel primary ring. Otherwise the border is strong when enabled and plain
    // when disabled.
    p.setPen(QPen(hasFocus() ? sc.primary : (on ? tk.borderStrong : tk.border), hasFocus() ? 2 : 1));
    p.drawRoundedRect(r, theme::radius::tag, theme::radius::tag);
    // A disabled icon is drawn at 38% alpha of the normal ink.
    const QColor ink = on ? sc.onSurface : theme::withAlpha(sc.onSurface, 0.38);
    const double g = theme::size::iconMedium;
    // Centres the icon; for example, a 34-pixel box and a 20-pixel icon place it at 7,7.
    kit::paintIcon(&p, QRectF((width() - g) / 2, (height() - g) / 2, g, g), m_icon, ink);
}

// ---- wrapping section caption

WrapSectionLabel::WrapSectionLabel(QWidget *trailing, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, theme::space::smMd);
    row->setSpacing(theme::space::sm);
    m_text = new kit::Text(QString(), theme::TextStyle::labelMedium, theme::Role::onSurfaceVariant, this);
    QFont f = m_text->font();
    f.setWeight(QFont::DemiBold);
    // Same weight and letter spacing as RmSectionLabel's caption, so both captions look alike.
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    m_text->setFont(f);
    m_text->setWrapping(true);
    m_text->setMinimumHeight(kCompactHeight);
    row->addWidget(m_text, 1);
    // The trailing widget is reparented here and owned by this caption from now on.
    trailing->setParent(this);
    trailing->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // AlignTop keeps the trailing widget beside the first line when the caption wraps onto several
    // lines.
    row->addWidget(trailing, 0, Qt::AlignTop);
}

void WrapSectionLabel::setText(const QString &text)
{
    if (m_text->text() != text)
        m_text->setText(text);
}

QString WrapSectionLabel::text() const
{
    return m_text->text();
}

// ---- text with tabular figures

RmTabularText::RmTabularText(QWidget *parent) : QWidget(parent)
{
    // Width stretches with the panel; the height stays at sizeHint's height.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    theme::whenThemeChanges(this, [this] { update(); });
}

void RmTabularText::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    // The width hint depends on the text, so the layout is told to ask again.
    updateGeometry();
    update();
}

QSize RmTabularText::sizeHint() const
{
    const QFont f = theme::font(theme::TextStyle::bodyMedium);
    // Width is the measured advance plus md padding on each side; height is one bodyMedium line
    // plus smMd above and below, both rounded up.
    return {int(std::ceil(advance(f))) + 2 * theme::space::md,
            int(std::ceil(theme::lineHeightPx(theme::TextStyle::bodyMedium))) + 2 * theme::space::smMd};
}

void RmTabularText::paintEvent(QPaintEvent *)
{
    const auto &tk = AppTheme::tokens();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(Qt::NoPen);
    p.setBrush(tk.fillMuted);
    p.drawRoundedRect(box, theme::radius::control, theme::radius::control);
    const QFont f = theme::font(theme::TextStyle::bodyMedium);
    p.setFont(f);
    p.setPen(AppTheme::scheme().onSurface);
    const QFontMetricsF fm(f);
    const double cell = digitCell(fm);
    double x = theme::space::md;
    // Baseline that centres one line; for example, height 40, font height 20 and ascent 16 give 10
    // + 16 = 26.
    const double base = (height() - fm.height()) / 2 + fm.ascent();
    for (const QChar c : m_text) {
        if (c.isDigit()) {
            const double w = fm.horizontalAdvance(c);
            // Each digit is centred in the widest-digit cell; with a cell of 8 and a '1' of 5, the
            // digit starts 1.5 into its cell.
            p.drawText(QPointF(x + (cell - w) / 2, base), QString(c));
            x += cell;
        } else {
            p.drawText(QPointF(x, base), QString(c));
            x += fm.horizontalAdvance(c);
        }
    }
}

double RmTabularText::digitCell(const QFontMetricsF &fm)
{
    double cell = 0;
    // The cell is the widest advance among '0' to '9' in this font.
    for (char d = '0'; d <= '9'; ++d)
        cell = std::max(cell, fm.horizontalAdvance(QLatin1Char(d)));
    return cell;
}

double RmTabularText::advance(const QFont &f) const
{
    const QFontMetricsF fm(f);
    const double cell = digitCell(fm);
    double w = 0;
    // Mirrors paintEvent's stepping; with a cell of 8 and ':' of 3, "12:34" measures 8+8+3+8+8 =
    // 35.
    for (const QChar c : m_text)
        w += c.isDigit() ? cell : fm.horizontalAdvance(c);
    return w;
}

// ---- a labelled text field with counter, error and note

RmFieldBlock::RmFieldBlock(const QString &label, const QString &note, bool counter, QWidget *parent) : QWidget(parent)
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::xsSm);
    auto *head = new QHBoxLayout;
    head->setSpacing(theme::space::sm);
    head->addWidget(new kit::Text(label, theme::TextStyle::labelLarge, theme::Role::onSurface, this), 1);
    if (counter) {
        // The counter exists only when asked for; setCounter and counter() handle its absence.
        m_counter = new kit::Text(QString(), theme::TextStyle::labelMedium, theme::Role::onSurfaceVariant, this);
        head->addWidget(m_counter);
    }
    col->addLayout(head);
    field = new kit::TextField(this);
    col->addWidget(field);
    m_error = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::error, this);
    m_error->setWrapping(true);
    // Starts hidden; showPanelText shows it once an error text arrives.
    m_error->hide();
    col->addWidget(m_error);
    m_note = new kit::Text(note, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, this);
    m_note->setWrapping(true);
    col->addWidget(m_note);
}

void RmFieldBlock::setError(const QString &error)
{
    showPanelText(m_error, error);
    // The note and the error never show together.
    m_note->setVisible(error.isEmpty());
    field->setError(!error.isEmpty());
}

QString RmFieldBlock::error() const
{
    // isVisibleTo(this) checks visibility relative to the block, so the answer holds even while
    // the panel itself is hidden.
    return m_error->isVisibleTo(this) ? m_error->text() : QString();
}

void RmFieldBlock::setCounter(const QString &text)
{
    if (m_counter && m_counter->text() != text)
        m_counter->setText(text);
}

QString RmFieldBlock::counter() const
{
    return m_counter ? m_counter->text() : QString();
}

void RmFieldBlock::setReadOnly(bool readOnly)
{
    field->editor()->setReadOnly(readOnly);
}

// ---- the picture row

RmPictureRow::RmPictureRow(std::function<void()> onPick, QWidget *parent) : RmOutlineBox(false, parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(theme::space::smMd, theme::space::smMd, theme::space::smMd, theme::space::smMd);
    row->setSpacing(theme::space::md);
    // Starts with no page and no picture; owners fill them later through the public thumb member.
    thumb = new RichMenuThumb(std::nullopt, std::nullopt, kThumbWidth, this);
    row->addWidget(thumb, 0, Qt::AlignTop);
    auto *col = new QVBoxLayout;
    col->setSpacing(theme::space::xxs);
    auto *statusRow = new QHBoxLayout;
    statusRow->setSpacing(theme::space::xs);
    // The colour is read from good each time the mark paints: success when good, warning
    // otherwise.
    mark = new kit::IconView(kit::Icon::checkCircle, theme::size::iconSmall,
                             [this] { return good ? AppTheme::tokens().success : AppTheme::tokens().warning; },
                             this);
    // The mark sits on the first line of a status that may wrap.
    auto *markCol = new QVBoxLayout;
    // The 3-pixel top margin and the stretch below pin the mark to the top of its column.
    markCol->setContentsMargins(0, 3, 0, 0);
    markCol->addWidget(mark);
    markCol->addStretch(1);
    statusRow->addLayout(markCol);
    // Both lines wrap: the panel may be narrow and neither says much cut.
    status = new kit::Text(QString(), theme::TextStyle::bodyMedium, theme::Role::onSurface, this);
    status->setWrapping(true);
    statusRow->addWidget(status, 1);
    col->addLayout(statusRow);
    size = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, this);
    size->setWrapping(true);
    col->addWidget(size);
    // Under the texts: beside them it would leave the status a few
    // letters in a 300-wide panel.
    button = rmCompactTextButton(u"上傳"_s, std::nullopt, this);
    col->addSpacing(theme::space::xxs);
    col->addWidget(button, 0, Qt::AlignLeft);
    row->addLayout(col, 1);
    // The callback is copied into the lambda; with this row as context, the connection ends when
    // the row is destroyed.
    connect(button, &QAbstractButton::clicked, this, [onPick] { onPick(); });
}

} // namespace richmenu
