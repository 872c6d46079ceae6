/*
 * Paints the always-dark brand panel shown beside the login form: a scrolling column with the
 * brand row, a sample chat, a headline, a lead line and three feature rows, drawn over a gradient
 * with a corner glow and a dot grid. Its colours come from fixed values, so it looks the same in
 * both themes. The chat preview builds two speech bubbles sized to their own text and paints its
 * own translucent card. The panel hides that preview whenever it is resized to kChatMinHeight or
 * less. The helper widgets paint themselves and take fixed sizes, so the layouts only place them.
 */
#include "screens/login_brand_panel.h"

#include "app_info.h"
#include "theme/app_tokens.h"
#include "theme/fixed_colors.h"
#include "theme/metrics.h"
#include "widgets/common/brand_mark.h"
#include "widgets/common/glow.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/text.h"

#include <QHBoxLayout>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using theme::TextStyle;

namespace screens {

namespace {

// Insetting by half a pixel keeps a 1-pixel pen's stroke wholly inside the widget instead of half
// clipped at its edge.
constexpr double kHairline = 0.5;  // a 1-pixel border on the pixel grid
constexpr int kChatRadius = 18;

constexpr int kFeatureIcon = 36;
constexpr int kFooterGap = 5;
constexpr int kChatGap = 36;  // under the sample chat
constexpr int kLeadGap = 30;   // under the lead text

// The panel's own colours: it is dark in both themes.
const QColor kGradientStart = theme::argb(theme::fixed::brandPanelTop);
const QColor kGradientEnd = theme::argb(theme::fixed::brandPanelBottom);
const QColor kBrandGreen = theme::argb(theme::fixed::brandGreenBright);
const QColor kLineGreen = theme::argb(theme::fixed::lineGreen);
const QColor kMutedText = theme::argb(theme::fixed::brandPanelMuted);
const QColor kCustomerText = theme::argb(theme::fixed::chatCustomerText);
// The first dot sits 12 px in from the top-left corner, then one every 22 px. For example, a 100
// px wide panel gets dots at x = 12, 34, 56 and 78.
constexpr double kDotStep = 22.0;
constexpr double kDotStart = 12.0;

// Wraps a fixed colour as a colour function, so kit widgets that take theme colour functions keep
// it in either theme.
theme::ColorFn fixed(QColor c)
{
    return [c] { return c; };
}

// One speech bubble; the lower corner on the speaker's side stays sharp.
class Bubble : public QWidget
{
public:
    static constexpr int kPadX = 13;
    static constexpr int kPadY = 9;

    // Sizes itself once, from its text. The wrap width is the text's natural advance plus one
    // pixel, or the bubble maximum minus both paddings, whichever is smaller; with 260 and 13, any
    // text wider than 234 px wraps at 234. The 10000 px tall box lets boundingRect measure every
    // wrapped line.
    Bubble(const QString &text, QColor fill, QColor textColor, bool fromRight, QWidget *parent)
        : QWidget(parent), m_text(text), m_fill(fill), m_textColor(textColor), m_fromRight(fromRight)
    {
        m_font = theme::font(TextStyle::bodySmall, theme::fontSize::chatBubble);
        const QFontMetrics fm(m_font);
        const int maxText = ChatPreview::kBubbleMaxWidth - 2 * kPadX;
        const int natural = fm.horizontalAdvance(text);
        const int textWidth = std::min(natural + 1, maxText);
        m_textRect = fm.boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, text);
        setFixedSize(m_textRect.width() + 2 * kPadX, m_textRect.height() + 2 * kPadY + 1);
    }

protected:
    // Traces the outline clockwise from the top-left corner. The lower corner on the speaker's
    // side gets a 4 px radius and the other three get kRadius (16). For a right-side bubble, br is
    // 4 and bl is 16.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect());
        const double k = ChatPreview::kRadius;
        const double sharp = 4;
        QPainterPath path;
        const double bl = m_fromRight ? k : sharp;
        const double br = m_fromRight ? sharp : k;
        path.moveTo(r.left() + k, r.top());
        path.lineTo(r.right() - k, r.top());
        path.arcTo(QRectF(r.right() - 2 * k, r.top(), 2 * k, 2 * k), 90, -90);
        path.lineTo(r.right(), r.bottom() - br);
        path.arcTo(QRectF(r.right() - 2 * br, r.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
        path.lineTo(r.left() + bl, r.bottom());
        path.arcTo(QRectF(r.left(), r.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
        path.lineTo(r.left(), r.top() + k);
        path.arcTo(QRectF(r.left(), r.top(), 2 * k, 2 * k), 180, -90);
        path.closeSubpath();
        p.fillPath(path, m_fill);
        p.setFont(m_font);
        p.setPen(m_textColor);
        // Text is drawn into the same padded rect that was measured, so it wraps exactly as it did
        // when the fixed size was set.
        p.drawText(QRect(kPadX, kPadY, m_textRect.width(), m_textRect.height()), Qt::TextWordWrap, m_text);
    }

private:
    QString m_text;
    QColor m_fill;
    QColor m_textColor;
    bool m_fromRight;
    QFont m_font;
    QRect m_textRect;
};

class Dot : public QWidget
{
public:
    Dot(QColor color, int size, QWidget *parent) : QWidget(parent), m_color(color)
    {
        setFixedSize(size, size);
    }

protected:
    // The outer ellipse at 25% alpha forms a halo. The inner one is inset 2 px on each side and
    // drawn solid, so a 10 px dot gets a 6 px core.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(theme::withAlpha(m_color, 0.25));
        p.drawEllipse(QRectF(rect()));
        p.setBrush(m_color);
        p.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
    }

private:
    QColor m_color;
};

// An icon in a small rounded square, as in the feature rows.
class FeatureIcon : public QWidget
{
public:
    FeatureIcon(kit::Icon icon, QWidget *parent) : QWidget(parent), m_icon(icon) { setFixedSize(kFeatureIcon, kFeatureIcon); }

protected:
    // The border and fill are translucent, so the panel's gradient shows through. The 20 px icon
    // sits 8 px in, which centres it in the 36 px square (8 + 20 + 8).
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(theme::withAlpha(Qt::white, 0.10), 1));
        p.setBrush(theme::withAlpha(kBrandGreen, 0.14));
        const double r = theme::radius::control;
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
        kit::paintIcon(&p, QRectF(8, 8, 20, 20), m_icon, kBrandGreen);
    }

private:
    kit::Icon m_icon;
};

// The icon stays at the top while the description wraps, and the text column takes all the
// leftover width.
QWidget *featureRow(kit::Icon icon, const QString &title, const QString &description, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(theme::space::mdLg);
    layout->addWidget(new FeatureIcon(icon, row), 0, Qt::AlignTop);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(theme::space::xxs);
    auto *t = new kit::Text(title, TextStyle::titleSmall, theme::Role::white, row);
    auto *d = new kit::Text(description, TextStyle::bodySmall, fixed(kMutedText), row);
    d->setWordWrap(true);
    texts->addWidget(t);
    texts->addWidget(d);
    layout->addLayout(texts, 1);
    return row;
}

} // namespace

// Capped at kMaxWidth but free to expand below that. The customer's bubble aligns left and the
// reply aligns right.
ChatPreview::ChatPreview(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"chatPreview"_s);
    setMaximumWidth(kMaxWidth);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(theme::space::lg, theme::space::mdLg, theme::space::lg, theme::space::lg);
    layout->setSpacing(theme::space::smMd);

    auto *header = new QHBoxLayout;
    header->setSpacing(theme::space::sm);
    header->addWidget(new Dot(kBrandGreen, 10, this), 0, Qt::AlignVCenter);
    header->addWidget(new kit::Text(u"AI 客服運作中"_s, TextStyle::labelMedium, theme::Role::white, this));
    header->addStretch(1);
    header->addWidget(new kit::Text(u"剛剛"_s, TextStyle::labelSmall, fixed(kMutedText), this));
    layout->addLayout(header);
    layout->addSpacing(theme::space::xxs);

    layout->addWidget(new Bubble(u"請問明天下午兩點還可以預約剪髮嗎？"_s, Qt::white, kCustomerText, false, this),
                      0, Qt::AlignLeft);
    layout->addWidget(new Bubble(u"可以的！已先為您保留明天 14:00 設計師 Mia 的剪髮時段，請問怎麼稱呼您呢？"_s,
                                 kLineGreen, Qt::white, true, this),
                      0, Qt::AlignRight);

    auto *footer = new QHBoxLayout;
    footer->setSpacing(kFooterGap);
    footer->addStretch(1);
    footer->addWidget(new kit::IconView(kit::Icon::sparkle, 12, fixed(kBrandGreen), this), 0, Qt::AlignVCenter);
    footer->addWidget(new kit::Text(u"由 AI 依知識庫回覆"_s, TextStyle::labelSmall, fixed(kMutedText), this));
    layout->addLayout(footer);
}

void ChatPreview::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme::withAlpha(Qt::white, 0.10), 1));
    p.setBrush(theme::withAlpha(Qt::white, 0.05));
    p.drawRoundedRect(QRectF(rect()).adjusted(kHairline, kHairline, -kHairline, -kHairline), kChatRadius, kChatRadius);
}

// The content sits in a scroll area, so a short panel scrolls instead of squeezing its rows. The
// top padding is 4 px less than the other sides.
LoginBrandPanel::LoginBrandPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(u"loginBrandPanel"_s);
    auto *scroll = new kit::ScrollArea(this);
    auto *content = new QWidget;
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(scroll);

    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(kPadding, kPadding - 4, kPadding, kPadding);
    column->setSpacing(0);

    auto *top = new QHBoxLayout;
    top->setSpacing(theme::space::md);
    top->addWidget(new kit::BrandMark(36, content), 0, Qt::AlignVCenter);
    auto *name = new kit::Text(QStringLiteral(RAVOSK_PRODUCT_NAME), TextStyle::titleLarge, theme::Role::white, content);
    name->setTextStyle(TextStyle::titleLarge, theme::fontSize::brandName, 700);
    top->addWidget(name, 0, Qt::AlignVCenter);
    top->addStretch(1);
    column->addLayout(top);
    // This stretch (factor 1) and the one after the feature rows (factor 2) share any spare
    // height: one part above the chat, two parts below the rows.
    column->addStretch(1);
    column->addSpacing(theme::space::xxlXxxl);

    m_chat = new ChatPreview(content);
    column->addWidget(m_chat);
    column->addSpacing(kChatGap);

    auto *headline = new kit::Text(u"讓 AI 幫你\n24 小時回覆 LINE 顧客"_s, TextStyle::displaySmall, theme::Role::white, content);
    headline->setTextStyle(TextStyle::displaySmall, theme::fontSize::brandHeadline);
    headline->setWordWrap(true);
    column->addWidget(headline);
    column->addSpacing(theme::space::mdLg);
    auto *lead = new kit::Text(u"專為小店設計的 LINE 客服工作台：回覆、預約、顧客一次搞定。"_s, TextStyle::bodyLarge,
                               fixed(theme::withAlpha(Qt::white, 0.72)), content);
    lead->setWordWrap(true);
    column->addWidget(lead);
    column->addSpacing(kLeadGap);

    column->addWidget(featureRow(kit::Icon::sparkle, u"AI 自動回覆"_s, u"依店家知識庫回答，答不出來就轉給你"_s, content));
    column->addSpacing(theme::space::lgXl);
    column->addWidget(featureRow(kit::Icon::calendarCheck, u"LINE 內直接預約"_s, u"自動確認、提醒與評價邀請"_s, content));
    column->addSpacing(theme::space::lgXl);
    column->addWidget(featureRow(kit::Icon::lock, u"資料在你自己手上"_s, u"服務與資料都存在你的 Cloudflare 帳號"_s, content));
    column->addStretch(2);
    scroll->setContent(content);
}

// Answers from isHidden rather than isVisible, so it reports the panel's own setting even while
// the panel itself is off screen.
bool LoginBrandPanel::chatShown() const
{
    return !m_chat->isHidden();
}

// The test is strict, so at exactly 640 px high the chat is hidden.
void LoginBrandPanel::resizeEvent(QResizeEvent *event)
{
    m_chat->setVisible(event->size().height() > kChatMinHeight);
    QWidget::resizeEvent(event);
}

// Everything is clipped to the rounded rect, so the gradient, glow and dots all stop at the
// rounded corners. The gradient runs diagonally from top-left to bottom-right. The glow is centred
// on the top-right corner and reaches 60% of the larger side.
void LoginBrandPanel::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect());
    QPainterPath shape;
    shape.addRoundedRect(r, kRadius, kRadius);
    p.setClipPath(shape);
    QLinearGradient g(r.topLeft(), r.bottomRight());
    g.setColorAt(0, kGradientStart);
    g.setColorAt(1, kGradientEnd);
    p.fillRect(r, g);
    kit::paintRadialGlow(&p, r, r.topRight(), std::max(r.width(), r.height()) * 0.6, kBrandGreen, 0.22);
    p.setPen(Qt::NoPen);
    p.setBrush(theme::withAlpha(Qt::white, 0.05));
    for (double y = kDotStart; y < r.height(); y += kDotStep)
        for (double x = kDotStart; x < r.width(); x += kDotStep)
            p.drawEllipse(QPointF(x, y), 1.0, 1.0);
}

} // namespace screens
