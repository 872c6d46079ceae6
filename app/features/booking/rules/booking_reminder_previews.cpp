/*
 * Paints look-alikes of two LINE chat cards, a booking reminder and a review invitation, each
 * sized in setMessage from the word-wrapped height of its message, so the fixed size and the
 * painted layout always use the same font and width. The helpers in the anonymous namespace are
 * shared: wrappedHeight and cardFont feed both the sizing and the painting, and paintCard draws
 * the bubble behind each card. The review card works out its button rectangle from the message
 * height, and the painting, the hover cursor and the click test all use that one rectangle.
 * ReminderPreviewFrame wraps any card with a title, a chat backdrop, an optional caption and an
 * opacity effect that fades the card.
 */
#include "features/booking/rules/booking_reminder_previews.h"

#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "theme/text_styles.h"
#include "widgets/common/line_chat.h"
#include "widgets/common/open_url.h"
#include "widgets/common/text.h"

#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace booking {

namespace {

using kit::linechat::kRadius;
// Layout constants in pixels, shared by the sizing and the painting, so changing one moves both
// the painted content and the widget's fixed height.
constexpr int kPad = 14;
constexpr int kBandHeight = 38;
constexpr int kRowHeight = 22;
constexpr int kButtonHeight = 34;
constexpr int kButtonGap = 8;
constexpr int kLabelWidth = 44;

// The sample booking of the reminder card; made up, like the customer.
const QString &sampleStaff()
{
    static const QString s = u"範例設計師 小安"_s;
    return s;
}

const QString &sampleAddress()
{
    static const QString s = u"範例市範例路 1 號"_s;
    return s;
}

QFont cardFont(int weight = 0)
{
    return theme::font(theme::TextStyle::bodyMedium, 0, weight);
}

// The 10000-pixel box only stops the height from limiting the result, so the width alone decides
// where lines wrap; sizing and painting call this with the same font and width so they agree.
int wrappedHeight(const QString &text, const QFont &font, int width)
{
    return QFontMetrics(font).boundingRect(QRect(0, 0, width, 10000), Qt::TextWordWrap, text).height();
}

void paintCard(QPainter &p, const QRect &r)
{
    kit::linechat::paintBubble(&p, QRectF(r), kRadius, theme::lineChat().card);
}

} // namespace

// The address is trimmed before parsing, and the scheme is lowercased before the comparison, so a
// capitalised scheme still passes; a valid URL with any other scheme, or with an empty host, is
// refused.
bool isOpenableReviewUrl(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == "https"_L1 || scheme == "http"_L1) && !url.host().isEmpty();
}

// ---- reminder card

ReminderCardPreview::ReminderCardPreview(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"reminderCardPreview"_s);
    // Setting an empty message gives the widget its fixed size, with the placeholder text, before
    // it is first shown.
    setMessage({});
}

void ReminderCardPreview::setMessage(const QString &message)
{
    m_message = message;
    // The height depends on how the message wraps, so the fixed size is worked out again for every
    // message rather than once.
    setFixedSize(kWidth, contentHeight());
    update();
}

QString ReminderCardPreview::shownMessage() const
{
    // A message of only whitespace counts as blank and shows the placeholder; any other message is
    // shown untrimmed.
    return m_message.trimmed().isEmpty() ? u"（提醒訊息）"_s : m_message;
}

int ReminderCardPreview::contentHeight() const
{
    // With constants 38, 14, 22, 34 and 8 the height is the wrapped text height plus
    // 38+14+14+88+14+102+16+14 = 300, so a two-line message 40 px tall gives a 340 px card.
    return kBandHeight + kPad + wrappedHeight(shownMessage(), cardFont(), kWidth - 2 * kPad) + kPad
           + 4 * kRowHeight + kPad + 3 * kButtonHeight + 2 * kButtonGap + kPad;
}

void ReminderCardPreview::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto &c = theme::lineChat();
    const QRect r = rect();
    paintCard(p, r);
    // The green band at the top, rounded with the card.
    QPainterPath band;
    band.addRoundedRect(QRectF(r), kRadius, kRadius);
    QPainterPath top;
    top.addRect(QRectF(r.left(), r.top(), r.width(), kBandHeight));
    p.setBrush(c.band);
    p.drawPath(band.intersected(top));
    p.setPen(c.actionGreen);
    p.setFont(cardFont(700));
    p.drawText(QRect(kPad, 0, r.width() - 2 * kPad, kBandHeight), Qt::AlignVCenter | Qt::AlignLeft, u"預約提醒"_s);

    int y = kBandHeight + kPad;
    const QFont body = cardFont();
    p.setFont(body);
    // The placeholder is drawn in the muted colour, so it reads differently from a real message.
    p.setPen(m_message.trimmed().isEmpty() ? c.muted : c.ink);
    const int textHeight = wrappedHeight(shownMessage(), body, r.width() - 2 * kPad);
    p.drawText(QRect(kPad, y, r.width() - 2 * kPad, textHeight), Qt::TextWordWrap, shownMessage());
    y += textHeight + kPad;

    const std::pair<QString, QString> rows[] = {{u"服務"_s, u"剪髮"_s},
                                                {u"時間"_s, u"5/20（三）14:00–15:00"_s},
                                                {u"人員"_s, sampleStaff()},
                                                {u"地址"_s, sampleAddress()}};
    // Row values are elided to the space left after the label column: 270 − 28 − 44 = 198 px at
    // the fixed card width.
    const QFontMetrics fm(body);
    for (const auto &row : rows) {
        p.setPen(c.muted);
        p.drawText(QRect(kPad, y, kLabelWidth, kRowHeight), Qt::AlignVCenter | Qt::AlignLeft, row.first);
        p.setPen(c.ink);
        const int w = r.width() - 2 * kPad - kLabelWidth;
        p.drawText(QRect(kPad + kLabelWidth, y, w, kRowHeight), Qt::AlignVCenter | Qt::AlignLeft,
                   fm.elidedText(row.second, Qt::ElideRight, w));
        y += kRowHeight;
    }
    y += kPad;

    p.setFont(cardFont(600));
    for (const QString &label : {u"✅ 確認會到"_s, u"🔁 我要改期"_s, u"❌ 取消預約"_s}) {
        // The half-pixel offset and the 1 px shrink keep the 1 px border on whole pixels; each
        // button moves y down by 34 + 8 = 42 px, matching contentHeight.
        const QRectF button(kPad + 0.5, y + 0.5, r.width() - 2 * kPad - 1, kButtonHeight - 1);
        p.setPen(QPen(c.buttonBorder, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(button, 8, 8);
        p.setPen(c.actionGreen);
        p.drawText(button, Qt::AlignCenter, label);
        y += kButtonHeight + kButtonGap;
    }
}

// ---- review card

ReviewCardPreview::ReviewCardPreview(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"reviewCardPreview"_s);
    // Tracking lets mouseMoveEvent run without a pressed button, so the cursor can change on
    // hover.
    setMouseTracking(true);
    setMessage({});
}

void ReviewCardPreview::setMessage(const QString &message)
{
    m_message = message;
    // Height is the message height plus three paddings and the button: 14+14+34+14, so 76 px more
    // than the text.
    setFixedSize(kWidth, kPad + messageHeight() + kPad + kButtonHeight + kPad);
    update();
}

void ReviewCardPreview::setAddress(const QString &address)
{
    m_address = address;
    // The address is not painted, so no repaint is needed; the cursor is cleared until the next
    // mouse move decides it again.
    unsetCursor();
}

QString ReviewCardPreview::shownMessage() const
{
    return m_message.trimmed().isEmpty() ? u"（邀請訊息）"_s : m_message;
}

int ReviewCardPreview::messageHeight() const
{
    return wrappedHeight(shownMessage(), cardFont(), kWidth - 2 * kPad);
}

QRect ReviewCardPreview::buttonRect() const
{
    // The button sits one padding below the wrapped message, so its place moves whenever the
    // message changes.
    return QRect(kPad, kPad + messageHeight() + kPad, kWidth - 2 * kPad, kButtonHeight);
}

void ReviewCardPreview::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto &c = theme::lineChat();
    paintCard(p, rect());
    const QFont body = cardFont();
    p.setFont(body);
    p.setPen(m_message.trimmed().isEmpty() ? c.muted : c.ink);
    p.drawText(QRect(kPad, kPad, width() - 2 * kPad, messageHeight()), Qt::TextWordWrap, shownMessage());
    const QRect button = buttonRect();
    p.setPen(Qt::NoPen);
    p.setBrush(c.actionGreen);
    p.drawRoundedRect(button, 8, 8);
    p.setPen(Qt::white);
    p.setFont(cardFont(700));
    p.drawText(button, Qt::AlignCenter, u"⭐ 留下評價"_s);
}

void ReviewCardPreview::mouseMoveEvent(QMouseEvent *event)
{
    // The hand cursor appears only when the address could actually be opened, so a blank or
    // refused address never looks clickable.
    const bool over = buttonRect().contains(event->position().toPoint()) && isOpenableReviewUrl(m_address);
    if (over)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    QWidget::mouseMoveEvent(event);
}

void ReviewCardPreview::mouseReleaseEvent(QMouseEvent *event)
{
    // The base handler runs first; only a left-button release that ends inside the button goes on.
    QWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton || !buttonRect().contains(event->position().toPoint()))
        return;
    // Only a web address with a host leaves the console; the kit's opener
    // refuses other schemes as well.
    if (isOpenableReviewUrl(m_address))
        kit::openUrl(this, QUrl(m_address.trimmed()));
}

// ---- frame

ReminderPreviewFrame::ReminderPreviewFrame(const QString &title, QWidget *card, QWidget *parent)
    : QWidget(parent), m_card(card)
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(theme::space::sm);
    col->addWidget(new kit::Text(title, theme::TextStyle::labelMedium, theme::Role::onSurfaceVariant, this));
    col->addWidget(new kit::linechat::Backdrop(card, this));
    m_caption = new kit::Text({}, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, this);
    m_caption->setObjectName(u"previewCaption"_s);
    m_caption->setWordWrap(true);
    m_caption->hide();
    col->addWidget(m_caption);
    // The effect is attached to the card but starts disabled at full opacity, so the card renders
    // normally until a lower opacity is set.
    m_fade = new QGraphicsOpacityEffect(card);
    m_fade->setOpacity(1.0);
    m_fade->setEnabled(false);
    card->setGraphicsEffect(m_fade);
    setMaximumWidth(kWidth);
}

void ReminderPreviewFrame::setCaption(const QString &caption)
{
    m_caption->setText(caption);
    m_caption->setVisible(!caption.isEmpty());
}

QString ReminderPreviewFrame::caption() const
{
    return m_caption->text();
}

void ReminderPreviewFrame::setCardOpacity(double opacity)
{
    // The value is kept separately so cardOpacity reports it directly.
    m_opacity = opacity;
    m_fade->setOpacity(opacity);
    // A full-opacity effect would only cost an off-screen pass.
    m_fade->setEnabled(opacity < 1.0);
}

} // namespace booking
