#pragma once

// The LINE chat as the console imitates it, for every preview of what a
// customer gets: the chat's colours (theme::lineChat()), its header, lines of
// text set on a fixed line height, bubbles, quick-reply pills, white cards
// and the chat's backdrop behind a card widget. The previews lay out their
// own content and paint it with these pieces.

#include "theme/line_chat_colors.h"

#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

class QFont;
class QPainter;

namespace kit::linechat {

// The chat's corner radius, bubbles' and cards' too.
inline constexpr int kRadius = 14;
inline constexpr int kHeader = 44;

// A line height of `factor` times the font size, whole pixels.
double lineHeight(double size, double factor = 1.4);

// Lines top-down, each centred on its line height; centred lines within
// `width` from `x`.
void paintLines(QPainter *p, const QStringList &lines, const QFont &font, double lineHeight, double x, double top,
                const QColor &color, double width = 0, bool centred = false);

// The chat header: a back arrow at the left, the account's name elided into
// `textRoom` from `textLeft`, and LINE's menu at the right when asked.
void paintHeader(QPainter *p, const QRectF &header, const QColor &fill, const QString &title, const QFont &font,
                 double textLeft, double textRoom, bool menu);

// A rounded fill without an outline: a bubble or a card.
void paintBubble(QPainter *p, const QRectF &box, double radius, const QColor &fill);

// A quick-reply pill in `pill`: LINE's green outline on near-white, its text
// elided.
void paintQuickReply(QPainter *p, const QRectF &pill, const QString &text, const QFont &font, double padX);

// The chat's backdrop behind a card widget: the chat colour, rounded.
class Backdrop : public QWidget
{
public:
    explicit Backdrop(QWidget *card, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

} // namespace kit::linechat
