/*
 * Provides the painting pieces that the LINE-chat previews combine: a whole-pixel line height,
 * text lines placed on that height, the header, rounded fills, quick-reply pills, and a Backdrop
 * widget. The free functions set the painter's font, pen, brush or render hints and leave them
 * that way, so code that draws afterwards must set its own state again. Backdrop holds one card in
 * a padded layout and repaints itself whenever the theme changes.
 */
#include "widgets/common/line_chat.h"

#include "theme/app_theme.h"
#include "widgets/common/icons.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace kit::linechat {

namespace {

// Header icons are 20 pixels square. The back arrow sits 10 pixels in from the left edge, and the
// menu's left side sits 30 pixels in from the right edge.
constexpr int kIconSize = 20;
constexpr int kIconInset = 10;
constexpr int kMenuInset = 30;
// The gap on every side between the backdrop's rounded edge and the card.
constexpr int kBackdropPad = 16;

} // namespace

double lineHeight(double size, double factor)
{
    return std::ceil(size * factor);
}

void paintLines(QPainter *p, const QStringList &lines, const QFont &font, double lh, double x, double top,
                const QColor &color, double width, bool centred)
{
    p->setFont(font);
    p->setPen(color);
    const QFontMetricsF fm(font);
    // The glyph box (ascent plus descent) is centred in the line, then moved down by the ascent to
    // reach the baseline. With lh 19, ascent 12 and descent 4: (19 − 16) / 2 + 12 = 13.5.
    const double baseline = (lh - (fm.ascent() + fm.descent())) / 2 + fm.ascent();
    for (const QString &line : lines) {
        // A centred line is shifted by half of the width left over. With the default width 0, it
        // moves left by half its own advance, so x becomes the line's centre.
        const double lx = centred ? x + (width - fm.horizontalAdvance(line)) / 2 : x;
        p->drawText(QPointF(lx, top + baseline), line);
        top += lh;
    }
}

void paintHeader(QPainter *p, const QRectF &header, const QColor &fill, const QString &title, const QFont &font,
                 double textLeft, double textRoom, bool menu)
{
    p->fillRect(header, fill);
    // This centres the icons vertically. With the 44-pixel header height, they start 12 pixels
    // below the top.
    const double iconTop = header.top() + (header.height() - kIconSize) / 2.0;
    paintIcon(p, QRectF(header.left() + kIconInset, iconTop, kIconSize, kIconSize), Icon::chevronLeft, Qt::white);
    if (menu)
        paintIcon(p, QRectF(header.right() - kMenuInset, iconTop, kIconSize, kIconSize), Icon::menu, Qt::white);
    p->setFont(font);
    p->setPen(Qt::white);
    // The title is elided to textRoom and then left-aligned and vertically centred inside that
    // strip.
    p->drawText(QRectF(textLeft, header.top(), textRoom, header.height()), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetricsF(font).elidedText(title, Qt::ElideRight, textRoom));
}

void paintBubble(QPainter *p, const QRectF &box, double radius, const QColor &fill)
{
    p->setPen(Qt::NoPen);
    p->setBrush(fill);
    p->drawRoundedRect(box, radius, radius);
}

void paintQuickReply(QPainter *p, const QRectF &pill, const QString &text, const QFont &font, double padX)
{
    const auto &c = theme::lineChat();
    // The outline on the half pixel, so it stays one pixel wide.
    const QRectF box = pill.adjusted(0.5, 0.5, -0.5, -0.5);
    p->setRenderHint(QPainter::Antialiasing);
    p->setPen(QPen(c.lineGreen, 1));
    QColor fill(Qt::white);
    fill.setAlphaF(0.95);
    p->setBrush(fill);
    // A radius of half the height makes both ends of the pill fully round.
    p->drawRoundedRect(box, pill.height() / 2.0, pill.height() / 2.0);
    p->setFont(font);
    p->setPen(c.actionGreen);
    // The text area is the already-shrunk box, inset by padX − 1 on each side, while elision uses
    // pill.width − 2·padX. For a pill 100 wide with padX 12, the text is elided to 76 and centred
    // in 77.
    p->drawText(box.adjusted(padX - 1, 0, -padX + 1, 0), Qt::AlignCenter,
                QFontMetricsF(font).elidedText(text, Qt::ElideRight, pill.width() - 2 * padX));
}

// The layout takes the card as a child of the backdrop. The card keeps its own size and is pinned
// to the top left, 16 pixels from each edge.
Backdrop::Backdrop(QWidget *card, QWidget *parent) : QWidget(parent)
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(kBackdropPad, kBackdropPad, kBackdropPad, kBackdropPad);
    col->addWidget(card, 0, Qt::AlignLeft | Qt::AlignTop);
    theme::whenThemeChanges(this, [this] { update(); });
}

void Backdrop::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The whole widget is one outline-free bubble in the chat colour, with kRadius corners.
    paintBubble(&p, QRectF(rect()), kRadius, theme::lineChat().chat);
}

} // namespace kit::linechat
