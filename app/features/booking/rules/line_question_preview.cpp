/*
 * Builds and paints a mock LINE chat from the booking-form questions. Free functions turn each
 * field into the shop's question text, its quick-reply pills and a sample answer. items() strings
 * these after the fixed name and phone exchange, and layout() walks that list once at a given
 * width. The same pass measures when given no painter and paints when given one, so the height
 * reported to layouts and what paintEvent draws come from one set of arithmetic. The measured
 * height is cached per width and dropped when setInputs changes a value or when the palette, style
 * or font changes.
 */
#include "features/booking/rules/line_question_preview.h"

#include "widgets/common/line_chat.h"
#include "widgets/common/wrapped_lines.h"
#include "theme/app_theme.h"
#include "theme/text_styles.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
using models::BookingFormField;
using models::FormFieldType;

namespace booking {

namespace {

using kit::linechat::kHeader;
using kit::linechat::kRadius;
using kit::linechat::lineHeight;
// kBubblePad is the chat's outer margin and the left edge of shop bubbles, pills, cards and notes;
// kGap is the space left under each element.
constexpr int kBubblePad = 12;
constexpr int kGap = 8;
constexpr int kBubblePadX = 12;
constexpr int kBubblePadY = 8;
constexpr int kPillHeight = 26;
constexpr int kPillPadX = 10;
constexpr int kPillGap = 6;
constexpr int kCardPad = 14;
constexpr int kCardButton = 40;
constexpr double kMessageSize = 12.5;
constexpr double kSmallSize = 11.5;
constexpr int kMinCard = 160;

// Only these free-typing types get the placeholder as an example line in the question text.
bool isTyped(FormFieldType t)
{
    return t == FormFieldType::text || t == FormFieldType::textarea || t == FormFieldType::number
           || t == FormFieldType::email;
}

QFont messageFont(int weight = 0)
{
    return theme::font(theme::TextStyle::bodyMedium, kMessageSize, weight);
}

QFont smallFont(int weight = 0)
{
    return theme::font(theme::TextStyle::bodySmall, kSmallSize, weight);
}


// Lines set on the line height of their font size.
void drawLines(QPainter *p, const QStringList &lines, const QFont &font, double size, double x, double top,
               const QColor &color, double width = 0, bool centred = false)
{
    // Line spacing comes from lineHeight(size), the same value the lay* functions add up when
    // measuring, so painted text fills exactly the height that was measured.
    kit::linechat::paintLines(p, lines, font, lineHeight(size), x, top, color, width, centred);
}

} // namespace

// Example: an optional select labelled 性別 with no help gives the single line "請選擇性別（選填）". A text
// field with placeholder "王小明" gets a second line "例如：王小明"; a placeholder that already starts with
// 例如 is used as is, so the prefix is not doubled. Help, when set, comes between the two.
QString lineQuestionText(const BookingFormField &field)
{
    QString first;
    // There is no default case; a type outside these cases leaves the first line holding only the
    // optional suffix, if any.
    switch (field.type) {
    case FormFieldType::select:
    case FormFieldType::date:
        first = u"請選擇"_s + field.label;
        break;
    case FormFieldType::multiselect:
        first = u"請選擇"_s + field.label + u"（可複選，選完按「完成」）"_s;
        break;
    case FormFieldType::text:
    case FormFieldType::textarea:
    case FormFieldType::number:
    case FormFieldType::email:
        first = u"請輸入"_s + field.label;
        break;
    }
    if (!field.required)
        first += u"（選填）"_s;
    QStringList lines{first};
    if (!field.help.isEmpty())
        lines << field.help;
    if (isTyped(field.type) && !field.placeholder.isEmpty())
        lines << (field.placeholder.startsWith(u"例如"_s) ? field.placeholder : u"例如："_s + field.placeholder);
    return lines.join(u'\n');
}

// Pills are appended in a fixed order: up to six options followed by "…" when there are more, then
// 完成 for multiselect, the date button for date fields, and 略過 for optional fields. An empty result
// makes items() skip the quick-reply row.
QStringList lineQuickReplies(const BookingFormField &field)
{
    QStringList pills;
    if (isChoice(field.type)) {
        pills << field.options.mid(0, 6);
        if (field.options.size() > 6)
            pills << u"…"_s;
    }
    if (field.type == FormFieldType::multiselect)
        pills << u"完成"_s;
    if (field.type == FormFieldType::date)
        pills << u"📅 選擇日期"_s;
    if (!field.required)
        pills << u"略過"_s;
    return pills;
}

// The chat and the confirmation card both take their answers from here, so the two show the same
// values; multiselect joins the first two options with 、. The final return is reached only for a
// type outside the switch.
QString lineSampleAnswer(const BookingFormField &field)
{
    switch (field.type) {
    case FormFieldType::text:
    case FormFieldType::textarea:
        return field.placeholder.isEmpty() ? u"（顧客輸入的文字）"_s : field.placeholder;
    case FormFieldType::number:
        return u"2"_s;
    case FormFieldType::select:
        return field.options.isEmpty() ? u"（選項）"_s : field.options.first();
    case FormFieldType::multiselect:
        return field.options.isEmpty() ? u"（選項）"_s : field.options.mid(0, 2).join(u"、"_s);
    case FormFieldType::date:
        return u"1990/05/12"_s;
    case FormFieldType::email:
        return QString::fromUtf16(kLineSampleEmail);
    }
    return {};
}

// Height-for-width is switched on so that parent layouts ask heightForWidth instead of relying on
// sizeHint alone.
LineQuestionPreview::LineQuestionPreview(const QList<BookingFormField> &questions, const QString &serviceName,
                                         const QString &accountName, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(u"lineQuestionPreview"_s);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(u"LINE 預覽"_s);
    setInputs(questions, serviceName, accountName);
}

void LineQuestionPreview::setInputs(const QList<BookingFormField> &questions, const QString &serviceName,
                                    const QString &accountName)
{
    // Identical inputs return at once, so callers may push the same values on every change without
    // causing a relayout or repaint.
    if (questions == m_questions && serviceName == m_service && accountName == m_account)
        return;
    m_questions = questions;
    m_service = serviceName;
    m_account = accountName;
    // -1 matches no real width, so the next heightForWidth lays the chat out again; updateGeometry
    // makes the parent layout ask for it.
    m_heightWidth = -1;
    updateGeometry();
    update();
}

QString LineQuestionPreview::headerTitle() const
{
    // An empty account name falls back to a generic title.
    return m_account.isEmpty() ? u"你的官方帳號"_s : m_account;
}

QList<LineQuestionPreview::Item> LineQuestionPreview::items() const
{
    using K = Item::Kind;
    // Order: the fixed name and phone exchange, then for each question the shop message, its pills
    // if any, and the sample answer, then the confirmation card. Example: two questions, one of
    // them with pills, give 4 + 3 + 2 + 1 = 10 items. The note appears only when there are no
    // questions.
    QList<Item> out{{K::shop, u"請問您的大名？"_s, {}},
                    {K::customer, QString::fromUtf16(kLineSampleName), {}},
                    {K::shop, u"請輸入手機號碼"_s, {}},
                    {K::customer, QString::fromUtf16(kLineSamplePhone), {}}};
    for (const BookingFormField &f : m_questions) {
        out.append({K::shop, lineQuestionText(f), {}});
        const QStringList pills = lineQuickReplies(f);
        if (!pills.isEmpty())
            out.append({K::quickReplies, {}, pills});
        out.append({K::customer, lineSampleAnswer(f), {}});
    }
    out.append({K::confirm, u"請確認預約內容"_s, {}});
    if (m_questions.isEmpty())
        out.append({K::note, u"沒有自訂問題：填完姓名電話後直接顯示確認卡片。"_s, {}});
    return out;
}

QList<std::pair<QString, QString>> LineQuestionPreview::confirmRows() const
{
    // The time row is a fixed sample; each question adds one row labelled with its field label.
    QList<std::pair<QString, QString>> rows{{u"服務"_s, m_service},
                                            {u"時間"_s, u"5/20（三）14:00"_s},
                                            {u"姓名"_s, QString::fromUtf16(kLineSampleName)},
                                            {u"電話"_s, QString::fromUtf16(kLineSamplePhone)}};
    for (const BookingFormField &f : m_questions)
        rows.append({f.label, lineSampleAnswer(f)});
    return rows;
}

// Widths under 120 are treated as 120. The painting branch uses height(), the widget's real
// height, for the clip and background, while the value returned is the measured y.
int LineQuestionPreview::layout(int width, QPainter *p) const
{
    using K = Item::Kind;
    const auto &pal = theme::lineChat();
    const double w = std::max(width, 120);
    if (p) {
        QPainterPath clip;
        clip.addRoundedRect(QRectF(0.5, 0.5, w - 1, height() - 1), kRadius, kRadius);
        p->setClipPath(clip);
        p->fillRect(QRectF(0, 0, w, height()), pal.chat);
        kit::linechat::paintHeader(p, QRectF(0, 0, w, kHeader), pal.header, headerTitle(),
                                   theme::font(theme::TextStyle::titleSmall, 13, 600), 38, w - 40 - kBubblePad, false);
    }
    // Content starts below the header, one outer margin down.
    double y = kHeader + kBubblePad;
    const double inner = w - 2 * kBubblePad;
    const QList<Item> all = items();
    for (qsizetype i = 0; i < all.size(); ++i) {
        const Item &item = all[i];
        switch (item.kind) {
        case K::shop:
        case K::customer:
            // A message gets the tighter gap only when the very next item is its quick-reply row.
            y = layMessage(p, item, y, w, i + 1 < all.size() && all[i + 1].kind == K::quickReplies);
            break;
        case K::quickReplies:
            y = layQuickReplies(p, item, y, inner);
            break;
        case K::confirm:
            y = layConfirm(p, item, y, inner);
            break;
        case K::note:
            y = layNote(p, item, y, inner);
            break;
        }
    }
    // This replaces the last element's trailing kGap with bottom padding: 12 - 8 + 2 adds a net 6.
    y += kBubblePad - kGap + 2;
    // Clipping is switched off before the outline is drawn, so the 1-pixel border lies over the
    // content; the half-pixel inset keeps it on whole pixels.
    if (p) {
        p->setClipping(false);
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(QPen(theme::AppTheme::tokens().border, 1));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(QRectF(0.5, 0.5, w - 1, height() - 1), kRadius, kRadius);
    }
    // Rounded up so that fractional line heights never cut off the last pixel row.
    return int(std::ceil(y));
}

// A message bubble, the shop's at the left, the customer's at the right.
double LineQuestionPreview::layMessage(QPainter *p, const Item &item, double y, double w, bool pillsNext) const
{
    const auto &pal = theme::lineChat();
    const double inner = w - 2 * kBubblePad;
    // A bubble keeps kSideFree clear on the far side but never narrows below 60. Example: at width
    // 320, inner is 296, bubbleMax is 248, and text wraps at 224.
    const double bubbleMax = std::max(60.0, inner - kSideFree);
    const bool shop = item.kind == Item::Kind::shop;
    const QFont font = messageFont();
    const kit::WrappedLines text = kit::wrapLines(item.text, font, bubbleMax - 2 * kBubblePadX);
    // The bubble width follows the widest wrapped line, so short messages get narrow bubbles;
    // customer bubbles are right-aligned using that width.
    const double bw = std::ceil(text.width) + 2 * kBubblePadX;
    const double bh = text.lines.size() * lineHeight(kMessageSize) + 2 * kBubblePadY;
    const double x = shop ? kBubblePad : w - kBubblePad - bw;
    if (p) {
        p->setRenderHint(QPainter::Antialiasing);
        kit::linechat::paintBubble(p, QRectF(x, y, bw, bh), kRadius, shop ? pal.shopBubble : pal.customerBubble);
        drawLines(p, text.lines, font, kMessageSize, x + kBubblePadX, y + kBubblePadY,
                  shop ? pal.shopInk : pal.ink);
    }
    // Quick replies hang close under their question.
    return y + bh + (pillsNext ? kPillGap : kGap);
}

// The quick-reply pills, wrapping.
double LineQuestionPreview::layQuickReplies(QPainter *p, const Item &item, double y, double inner) const
{
    // Pills use the small font at weight 500, and each pill is capped at the full inner width.
    const QFont font = smallFont(500);
    const QFontMetricsF fm(font);
    double x = kBubblePad;
    for (const QString &pill : item.pills) {
        const double pw = std::min(inner, std::ceil(fm.horizontalAdvance(pill)) + 2 * kPillPadX);
        // A pill wraps to a new row when it would cross the right edge, but never when it is first
        // on its row. An over-wide pill therefore takes a row of its own instead of wrapping
        // forever.
        if (x > kBubblePad && x + pw > kBubblePad + inner) {
            x = kBubblePad;
            y += kPillHeight + kPillGap;
        }
        if (p)
            kit::linechat::paintQuickReply(p, QRectF(x, y, pw, kPillHeight), pill, font, kPillPadX);
        x += pw + kPillGap;
    }
    // Adds the last row's pill height, since y still points at that row's top.
    return y + kPillHeight + kGap;
}

// The confirmation card: title, the rows of label and value, the button.
double LineQuestionPreview::layConfirm(QPainter *p, const Item &item, double y, double inner) const
{
    const auto &pal = theme::lineChat();
    // The card is kCardWidth wide when that fits. Example: at inner 296 it is 240; at inner 150
    // both bounds are 150, so it is 150. Taking min with kMinCard keeps the lower bound at or
    // under the upper bound, as std::clamp requires.
    const double cw = std::clamp<double>(kCardWidth, std::min<double>(kMinCard, inner), inner);
    const double cx = kBubblePad;
    const double textW = cw - 2 * kCardPad;
    // Example: cw 240 gives textW 212 and valueW 140; the value column never falls under 40.
    const double valueW = std::max(40.0, textW - kLabelColumn);
    const QFont titleFont = theme::font(theme::TextStyle::titleSmall, 13, 700);
    const QFont rowFont = smallFont();
    const double rowLine = lineHeight(kSmallSize);
    double cy = y + kCardPad;
    const kit::WrappedLines title = kit::wrapLines(item.text, titleFont, textW);
    // The whole height is measured before anything is painted, because the card background must be
    // drawn first at its full height. Each row adds the taller of its label and value plus 4, and
    // the button area adds a gap, a 1-pixel rule and kCardButton.
    double h = kCardPad + title.lines.size() * lineHeight(13) + kGap;
    struct Row {
        kit::WrappedLines label;
        kit::WrappedLines value;
    };
    QList<Row> rows;
    for (const auto &row : confirmRows()) {
        // Labels wrap 6 short of the column, which leaves a gap before the value column.
        Row r{kit::wrapLines(row.first, rowFont, kLabelColumn - 6),
              kit::wrapLines(row.second, rowFont, valueW)};
        h += std::max(r.label.lines.size(), r.value.lines.size()) * rowLine + 4;
        rows.append(std::move(r));
    }
    h += kGap + 1 + kCardButton;
    if (p) {
        p->setRenderHint(QPainter::Antialiasing);
        kit::linechat::paintBubble(p, QRectF(cx, y, cw, h), kRadius, pal.card);
        drawLines(p, title.lines, titleFont, 13, cx + kCardPad, cy, pal.ink);
        cy += title.lines.size() * lineHeight(13) + kGap;
        // Painting replays the measuring increments exactly; if one side changes, the text drifts
        // out of the card's background.
        for (const Row &r : std::as_const(rows)) {
            drawLines(p, r.label.lines, rowFont, kSmallSize, cx + kCardPad, cy, pal.label);
            drawLines(p, r.value.lines, rowFont, kSmallSize, cx + kCardPad + kLabelColumn, cy, pal.ink);
            cy += std::max(r.label.lines.size(), r.value.lines.size()) * rowLine + 4;
        }
        cy += kGap;
        p->fillRect(QRectF(cx, cy, cw, 1), pal.cardRule);
        const QFont button = messageFont(700);
        p->setFont(button);
        p->setPen(pal.lineGreen);
        p->drawText(QRectF(cx, cy + 1, cw, kCardButton), Qt::AlignCenter, u"確認預約"_s);
    }
    return y + h + kGap;
}

// A note is centred across the inner width, in white at 90% opacity.
double LineQuestionPreview::layNote(QPainter *p, const Item &item, double y, double inner) const
{
    const QFont font = smallFont();
    const kit::WrappedLines text = kit::wrapLines(item.text, font, inner);
    if (p) {
        QColor ink(Qt::white);
        ink.setAlphaF(0.9);
        drawLines(p, text.lines, font, kSmallSize, kBubblePad, y, ink, inner, true);
    }
    return y + text.lines.size() * lineHeight(kSmallSize) + kGap;
}

// Only one width is cached; the const method can update it because both cache members are mutable.
int LineQuestionPreview::heightForWidth(int width) const
{
    if (width != m_heightWidth) {
        m_height = layout(width, nullptr);
        m_heightWidth = width;
    }
    return m_height;
}

QSize LineQuestionPreview::sizeHint() const
{
    // The preferred size is a 320-wide chat at whatever height that width needs.
    return {320, heightForWidth(320)};
}

QSize LineQuestionPreview::minimumSizeHint() const
{
    // Height 0 leaves the real height to heightForWidth.
    return {200, 0};
}

void LineQuestionPreview::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Painting runs the same layout at the current width.
    layout(width(), &p);
}

void LineQuestionPreview::changeEvent(QEvent *event)
{
    // These changes can alter text metrics, so the cached height is dropped and the layout asked
    // again.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange
        || event->type() == QEvent::FontChange) {
        m_heightWidth = -1;
        updateGeometry();
        update();
    }
    QWidget::changeEvent(event);
}

} // namespace booking
