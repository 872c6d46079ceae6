/*
 * Builds the report page's status, ranking, customer, AI and inbox cards, plus the small painted
 * widgets they share. Each card function reads its figures from a Report, lays out its rows with
 * the parts helpers, and returns a new SectionCard. Shares are always computed as part over a
 * stated whole, and fall back to a dash or 0 % when the whole is not positive. Colours are passed
 * as ColorFn where a widget paints them later, so painted marks follow theme changes. Ranked lists
 * show at most kMaxRanked rows.
 */
#include "features/reports/report_views.h"

#include "features/reports/report_parts.h"

#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/callout.h"
#include "widgets/common/elided_text.h"
#include "widgets/common/empty_state.h"
#include "widgets/common/format.h"
#include "widgets/common/meters.h"
#include "widgets/common/section_card.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/status_tone.h"
#include "widgets/common/text.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
using theme::ColorFn;
using theme::TextStyle;

namespace reports {

using namespace parts;

namespace {

constexpr int kMaxRanked = 8;

// A line of a small heading at the left and a figure at the right.
QWidget *headLine(const QString &label, const QString &value)
{
    auto *w = new QWidget;
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(text(label, TextStyle::bodySmall, muted(), 600), 1);
    row->addWidget(text(value, TextStyle::bodySmall, theme::colorOf(theme::Role::onSurface), 600));
    return w;
}

// Example: 3 of 8 gives 37.5, which fmtPct writes with one decimal. A zero or negative whole gives
// a dash instead of dividing.
QString shareText(qint64 part, qint64 whole)
{
    return whole > 0 ? fmtPct(double(part) / double(whole) * 100) : u"—"_s;
}

} // namespace

QWidget *eyebrow(const QString &s, QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *box = column(w);
    box->setContentsMargins(0, theme::space::xxlXxxl, 0, theme::space::md);
    auto *label = new kit::Text(s, TextStyle::labelLarge, theme::Role::onSurfaceVariant);
    QFont f = label->font();
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    label->setFont(f);
    box->addWidget(label);
    return w;
}

// ---- stacked bar

StackBar::StackBar(QList<Segment> segments, int height, QWidget *parent) : QWidget(parent), m_segments(std::move(segments))
{
    setFixedHeight(height);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    theme::whenThemeChanges(this, [this] { update(); });
}

// Width goes only to positive segments, in their order, in proportion to the sum of the positive
// counts. Example: counts 3, 0, 1 across 200 px give 150 and 50. With no positive count, the list
// is empty and only the ground is painted.
QList<double> StackBar::shownWidths(double width) const
{
    qint64 sum = 0;
    for (const Segment &s : m_segments)
        sum += std::max<qint64>(0, s.first);
    QList<double> out;
    if (sum <= 0)
        return out;
    for (const Segment &s : m_segments)
        if (s.first > 0)
            out << width * double(s.first) / double(sum);
    return out;
}

void StackBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = rect();
    const double h = box.height();
    QPainterPath clip;
    // Using the full height as the corner radius rounds both ends. The clip applies to the ground
    // and to every segment.
    clip.addRoundedRect(box, h, h);
    p.setClipPath(clip);
    p.fillRect(box, neutralGround());
    const QList<double> widths = shownWidths(box.width());
    double x = 0;
    int k = 0;
    const QColor separator = theme::AppTheme::scheme().surface;
    for (const Segment &s : m_segments) {
        // Non-positive segments are skipped exactly as in shownWidths, which keeps k in step with
        // the widths list.
        if (s.first <= 0)
            continue;
        const double w = widths.at(k++);
        p.fillRect(QRectF(x, 0, w, h), s.second());
        // From the second shown segment on, a 2 px strip in the surface colour is centred on the
        // join to separate neighbouring colours.
        if (k > 1)
            p.fillRect(QRectF(x - 1, 0, 2, h), separator);
        x += w;
    }
}

// ---- dot, badge, metric row

namespace {

class DotMark : public QWidget
{
public:
    explicit DotMark(ColorFn color) : m_color(std::move(color))
    {
        setFixedSize(8, 8);
        theme::whenThemeChanges(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(m_color());
        p.drawEllipse(rect());
    }

private:
    ColorFn m_color;
};

} // namespace

QWidget *dot(ColorFn color, const QString &s, QWidget *parent)
{
    auto *w = new QWidget(parent);
    auto *row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(theme::space::xsSm);
    row->addWidget(new DotMark(std::move(color)), 0, Qt::AlignVCenter);
    row->addWidget(text(s, TextStyle::bodySmall, secondary()));
    return w;
}

RankBadge::RankBadge(int rank, QWidget *parent) : QWidget(parent), m_rank(rank)
{
    setFixedSize(26, 26);
    theme::whenThemeChanges(this, [this] { update(); });
}

void RankBadge::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const theme::GroupTint tint = theme::AppTheme::tokens().groupColor(u"reports"_s);
    p.setPen(Qt::NoPen);
    // Rank 1 is a solid tint with white digits; every other rank is a soft tint with tinted
    // digits.
    p.setBrush(m_rank == 1 ? tint.color : tint.soft);
    p.drawRoundedRect(QRectF(rect()), 8, 8);
    p.setPen(m_rank == 1 ? QColor(Qt::white) : tint.color);
    p.setFont(theme::font(TextStyle::labelLarge, 13, 700));
    p.drawText(rect(), Qt::AlignCenter, QString::number(m_rank));
}

MetricRow::MetricRow(const QString &label, const QString &value, const Options &options, QWidget *parent)
    : QWidget(parent), m_label(label), m_value(value), m_percent(options.percent)
{
    auto *box = column(this);
    box->setContentsMargins(0, 7, 0, 7);
    auto *line = new QHBoxLayout;
    line->setSpacing(theme::space::sm);
    // The dot, the meter and its colour are all optional. With no percent there is no meter; with
    // a percent but no bar colour, the meter uses the scheme's primary colour.
    if (options.dotColor)
        line->addWidget(new DotMark(options.dotColor), 0, Qt::AlignVCenter);
    line->addWidget(new kit::ElidedText(label, TextStyle::bodyMedium, secondary()), 1);
    line->addWidget(text(value, TextStyle::bodyMedium, theme::colorOf(theme::Role::onSurface), 600));
    box->addLayout(line);
    if (options.percent) {
        box->addSpacing(7);
        const QColor color = options.barColor ? options.barColor() : theme::AppTheme::scheme().primary;
        box->addWidget(new kit::MeterBar(*options.percent, 6, 1000, color));
    }
}

// ---- status card

namespace {

struct StatusKind {
    const char *key;
    const char *label;
};
// The fixed order here sets the order of the status bar segments and rows. Statuses missing from
// this list never show, even if the report counts them.
constexpr StatusKind kStatuses[] = {
    {"pending", "待確認"},   {"confirmed", "已確認"}, {"checked_in", "已報到"}, {"completed", "已完成"},
    {"no_show", "未到"},     {"cancelled", "已取消"}, {"rejected", "已婉拒"},   {"expired", "逾期未確認"},
};

ColorFn statusColor(const QString &key)
{
    // The key is matched on every call so colours follow the theme. Any key not listed, such as
    // expired, falls back to the faint text colour.
    return [key] {
        const theme::AppTokens &t = theme::AppTheme::tokens();
        const QColor error = theme::AppTheme::scheme().error;
        if (key == "completed"_L1)
            return t.success;
        if (key == "checked_in"_L1)
            return theme::withAlpha(t.success, 0.6);
        if (key == "confirmed"_L1)
            return t.info;
        if (key == "pending"_L1)
            return t.warning;
        if (key == "no_show"_L1)
            return error;
        if (key == "cancelled"_L1 || key == "rejected"_L1)
            return theme::withAlpha(error, 0.55);
        return t.textFaint;
    };
}

// A 24-high space with a line in the border colour across its middle.
class Divider : public QWidget
{
public:
    Divider()
    {
        setFixedHeight(24);
        theme::whenThemeChanges(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRect(0, height() / 2, width(), 1), theme::AppTheme::tokens().border);
    }
};

} // namespace

kit::SectionCard *statusCard(const Report &report)
{
    const qint64 total = report.bookings.total;
    const QMap<QString, qint64> counts = report.bookings.byStatus;
    auto *body = new QWidget;
    auto *box = column(body);
    QList<StackBar::Segment> segments;
    QList<QWidget *> rows;
    for (const StatusKind &s : kStatuses) {
        const QString key = QString::fromLatin1(s.key);
        const qint64 count = counts.value(key, 0);
        // Statuses with no bookings get neither a segment nor a row.
        if (count <= 0)
            continue;
        segments.append(StackBar::Segment(count, statusColor(key)));
        MetricRow::Options o;
        o.dotColor = statusColor(key);
        // The share is of the report's total, not of the listed counts. Example: 12 of 40 gives
        // 30%.
        const QString share = total > 0 ? fmtPct(double(count) / double(total) * 100) : u"0%"_s;
        rows << new MetricRow(QString::fromUtf8(s.label), grouped(count) + u" 筆 · "_s + share, o);
    }
    // With no bookings, a single zero row stands in for the empty list, and the bar shows only its
    // ground.
    if (total == 0)
        rows << new MetricRow(u"預約"_s, u"0 筆"_s, {});
    auto *bar = new StackBar(segments, 12);
    bar->setObjectName(u"reportStatusBar"_s);
    box->addWidget(bar);
    // Subtracts the 7 px top margin every MetricRow has, so the first row sits md below the bar.
    box->addSpacing(theme::space::md - 7);
    for (QWidget *r : std::as_const(rows))
        box->addWidget(r);
    box->addWidget(new Divider);
    const QMap<QString, qint64> sources = report.bookings.bySource;
    const qint64 line = sources.value(u"line"_s, 0);
    const qint64 admin = sources.value(u"admin"_s, 0);
    // Only LINE and admin sources are counted. Example: 30 LINE and 10 admin bookings give a LINE
    // share of 75%.
    box->addWidget(headLine(u"預約來源"_s, line + admin > 0 ? u"LINE "_s + shareText(line, line + admin) : u"—"_s));
    box->addSpacing(theme::space::sm);
    box->addWidget(new StackBar({{line, group(u"line"_s)}, {admin, group(u"settings"_s)}}, 8));
    MetricRow::Options lineDot;
    lineDot.dotColor = group(u"line"_s);
    box->addWidget(new MetricRow(u"LINE 對話中預約"_s, kit::fmtInt(double(line)) + u" 筆"_s, lineDot));
    MetricRow::Options adminDot;
    adminDot.dotColor = group(u"settings"_s);
    box->addWidget(new MetricRow(u"App 後台建立"_s, kit::fmtInt(double(admin)) + u" 筆"_s, adminDot));
    box->addStretch(1);
    return card(u"預約狀況"_s, u"共 "_s + kit::fmtInt(double(total)) + u" 筆"_s, kit::Icon::form, body,
                u"reports"_s);
}

// ---- rankings

QString rankSubtitle(const QList<Rank> &items, const QString &unit)
{
    // No items gives an empty subtitle.
    if (items.isEmpty())
        return {};
    qint64 sum = 0;
    for (const Rank &r : items)
        sum += r.count;
    // Counts every item, including those beyond the shown eight. Example: 10 items totalling 57
    // are all counted.
    return u"共 "_s + QString::number(items.size()) + u" 項 · "_s + kit::fmtInt(double(sum)) + u" "_s + unit;
}

kit::SectionCard *rankCard(const QString &title, kit::Icon icon, const QList<Rank> &items, const QString &unit)
{
    auto *body = new QWidget;
    auto *box = column(body);
    if (items.isEmpty()) {
        kit::EmptyState::Options o;
        o.compact = true;
        o.group = u"reports"_s;
        box->addWidget(new kit::EmptyState(kit::Icon::barChart, u"沒有資料"_s, u"這段期間沒有資料"_s, o));
    } else {
        // The largest count sets the full meter length. Example: counts 20 and 12 give 100 % and
        // 60 % bars.
        qint64 top = 0;
        for (const Rank &r : items)
            top = std::max(top, r.count);
        // At most kMaxRanked rows are built, in the list's own order; items are not re-sorted
        // here.
        for (int k = 0; k < std::min<int>(kMaxRanked, int(items.size())); ++k) {
            const Rank &item = items.at(k);
            auto *rowWidget = new QWidget;
            rowWidget->setObjectName(u"reportRankRow"_s);
            auto *row = new QHBoxLayout(rowWidget);
            row->setContentsMargins(0, theme::space::sm, 0, theme::space::sm);
            row->setSpacing(theme::space::md);
            row->addWidget(new RankBadge(k + 1), 0, Qt::AlignVCenter);
            auto *col = new QVBoxLayout;
            col->setSpacing(theme::space::xsSm);
            auto *line = new QHBoxLayout;
            line->setSpacing(theme::space::sm);
            auto *name = new kit::ElidedText(item.name, TextStyle::bodyMedium, theme::colorOf(theme::Role::onSurface));
            name->setTextStyle(TextStyle::bodyMedium, 0, 500);
            line->addWidget(name, 1);
            line->addWidget(text(grouped(item.count) + u" "_s + unit, TextStyle::bodyMedium,
                                 theme::colorOf(theme::Role::onSurface), 600));
            if (item.note) {
                auto *note = text(*item.note, TextStyle::bodySmall, secondary());
                // The fixed width lines the notes up in one column across rows, whatever their
                // length.
                note->setFixedWidth(104);
                note->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                line->addWidget(note);
            }
            col->addLayout(line);
            const double percent = top > 0 ? double(item.count) / double(top) * 100 : 0;
            // The first row's bar is the full colour; later rows use 55 % alpha.
            col->addWidget(new kit::MeterBar(percent, 6, 1000, groupNow(u"reports"_s, k == 0 ? 1 : 0.55)));
            row->addLayout(col, 1);
            box->addWidget(rowWidget);
        }
        // Example: 11 items show eight rows and a line counting the remaining 3.
        if (items.size() > kMaxRanked) {
            box->addSpacing(theme::space::xs);
            auto *more = text(u"另有 "_s + QString::number(items.size() - kMaxRanked) + u" 項"_s, TextStyle::bodySmall,
                              muted());
            more->setObjectName(u"reportRankMore"_s);
            box->addWidget(more);
        }
    }
    box->addStretch(1);
    return card(title, rankSubtitle(items, unit), icon, body, u"reports"_s);
}

kit::SectionCard *topCustomersCard(const Report &report)
{
    const QList<models::reports::TopCustomer> &top = report.customers.top;
    auto *body = new QWidget;
    auto *box = column(body);
    if (top.isEmpty()) {
        kit::EmptyState::Options o;
        o.compact = true;
        o.group = u"reports"_s;
        box->addWidget(new kit::EmptyState(kit::Icon::contactCard, u"還沒有排行"_s, u"這段期間還沒有完成的預約"_s, o));
    }
    const int shown = std::min<int>(kMaxRanked, int(top.size()));
    for (int k = 0; k < shown; ++k) {
        const models::reports::TopCustomer &c = top.at(k);
        // A customer without a name is labelled by their id text.
        const QString name = c.name.isEmpty() ? u"顧客 #"_s + c.idText : c.name;
        auto *rowWidget = new QWidget;
        rowWidget->setObjectName(u"reportCustomerRow"_s);
        auto *row = new QHBoxLayout(rowWidget);
        row->setContentsMargins(0, theme::space::smMd, 0, theme::space::smMd);
        row->setSpacing(theme::space::md);
        row->addWidget(new RankBadge(k + 1), 0, Qt::AlignVCenter);
        auto *nameText = new kit::ElidedText(name, TextStyle::bodyMedium, theme::colorOf(theme::Role::onSurface));
        nameText->setTextStyle(TextStyle::bodyMedium, 0, 500);
        row->addWidget(nameText, 1);
        row->addWidget(new kit::StatusPill(u"到店 "_s + grouped(c.visits) + u" 次"_s,
                                           kit::StatusTone::neutral),
                       0, Qt::AlignVCenter);
        auto *spent = text(kit::fmtMoney(c.spent), TextStyle::bodyMedium,
                           theme::colorOf(theme::Role::onSurface), 600);
        spent->setFixedWidth(112);
        spent->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(spent);
        box->addWidget(rowWidget);
        // Rules go between rows only, never after the last.
        if (k + 1 < shown)
            box->addWidget(new kit::Rule(0));
    }
    box->addStretch(1);
    return card(u"消費排行"_s, u"依這段期間完成預約的實收金額"_s, kit::Icon::contactCard, body, u"reports"_s);
}

// ---- customers

namespace {

QWidget *customerBlock(const QString &label, qint64 count, qint64 all, ColorFn color)
{
    auto *w = new QWidget;
    auto *box = column(w, theme::space::xxs);
    auto *line = new QHBoxLayout;
    line->setSpacing(theme::space::xsSm);
    line->addWidget(new DotMark(std::move(color)), 0, Qt::AlignVCenter);
    line->addWidget(text(label, TextStyle::bodySmall, secondary()));
    line->addStretch(1);
    box->addLayout(line);
    auto *figures = new QHBoxLayout;
    figures->setSpacing(0);
    auto *value = text(kit::fmtInt(double(count)), TextStyle::headlineSmall, theme::colorOf(theme::Role::onSurface));
    value->setTextStyle(TextStyle::headlineSmall, 24, 700);
    figures->addWidget(value, 0, Qt::AlignBaseline);
    figures->addWidget(text(u"  "_s + shareText(count, all), TextStyle::bodySmall, muted(), 500), 0, Qt::AlignBaseline);
    figures->addStretch(1);
    box->addLayout(figures);
    return w;
}

} // namespace

kit::SectionCard *customersCard(const Report &report)
{
    const qint64 fresh = report.customers.fresh;
    const qint64 returning = report.customers.returning;
    const qint64 all = fresh + returning;
    // The returning share is over new plus returning customers. Example: 6 returning and 4 new
    // give 60%. With none, the share is 0 and the text shows a dash.
    const double share = all > 0 ? double(returning) / double(all) * 100 : 0;
    auto *body = new QWidget;
    auto *box = column(body);
    auto *top = new QHBoxLayout;
    top->setSpacing(theme::space::xxl);
    auto *centre = new QWidget;
    auto *centreBox = column(centre);
    auto *pctText = text(all > 0 ? fmtPct(share) : u"—"_s, TextStyle::titleLarge, theme::colorOf(theme::Role::onSurface));
    pctText->setTextStyle(TextStyle::titleLarge, 22, 700);
    pctText->setAlignment(Qt::AlignCenter);
    pctText->setObjectName(u"reportReturningShare"_s);
    centreBox->addWidget(pctText);
    auto *caption = text(u"回客"_s, TextStyle::bodySmall, muted());
    caption->setAlignment(Qt::AlignCenter);
    centreBox->addWidget(caption);
    // The track is the customers colour when there is anyone, so the ring reads as a
    // returning-versus-new split. With no customers it is the neutral ground.
    const QColor track = all > 0 ? groupNow(u"customers"_s, 0.75) : neutralGround();
    // The centre widget with the percentage and caption is passed to the ring, which hosts it.
    auto *ring = new kit::RingMeter(share, 108, 12, groupNow(u"reports"_s), track, centre);
    ring->setObjectName(u"reportReturningRing"_s);
    top->addWidget(ring, 0, Qt::AlignVCenter);
    auto *blocks = new QVBoxLayout;
    blocks->setSpacing(theme::space::md);
    blocks->addStretch(1);
    blocks->addWidget(customerBlock(u"回客"_s, returning, all, group(u"reports"_s)));
    blocks->addWidget(customerBlock(u"新客"_s, fresh, all, group(u"customers"_s)));
    blocks->addStretch(1);
    top->addLayout(blocks, 1);
    box->addLayout(top);
    box->addSpacing(theme::space::xxl);
    box->addWidget(new kit::Callout(u"回客比例越高代表熟客越多；可以到「顧客 › 群發訊息」邀請久未回訪的顧客。"_s,
                                    kit::StatusTone::neutral, kit::Icon::kbBulb));
    box->addStretch(1);
    return card(u"新客與回客"_s, u"這段期間完成預約的顧客"_s, kit::Icon::people, body, u"reports"_s);
}

// ---- AI and inbox

kit::SectionCard *aiCard(const Report &report)
{
    const models::reports::AiFigures &ai = report.ai;
    const qint64 q = ai.questions;
    auto *body = new QWidget;
    auto *box = column(body);
    struct Line {
        const char *label;
        qint64 count;
        ColorFn color;
    };
    const Line lines[] = {
        {"AI 直接回答", ai.answered, group(u"ai"_s)},
        {"帶顧客完成預約", ai.booking, group(u"bookings"_s)},
        {"轉真人", ai.handoff, [] { return theme::AppTheme::tokens().warning; }},
        {"答不出來", ai.fallback, [] { return theme::AppTheme::scheme().error; }},
    };
    for (const Line &line : lines) {
        const qint64 count = line.count;
        // Each line's share is of all questions, not of the other lines. The shares are shown as
        // the figures give them, so they need not add up to 100%.
        const double share = q > 0 ? double(count) / double(q) * 100 : 0;
        MetricRow::Options o;
        o.percent = share;
        o.barColor = line.color;
        auto *row = new MetricRow(QString::fromUtf8(line.label),
                                  kit::fmtInt(double(count)) + u"（"_s + fmtPct(share) + u"）"_s, o);
        row->setObjectName(u"reportAiRow"_s);
        box->addWidget(row);
    }
    box->addStretch(1);
    // The pill shows ai.answerRate as reported; it is not recomputed from the rows.
    auto *pill = new kit::StatusPill(u"回答率 "_s + fmtPct(ai.answerRate), kit::StatusTone::success);
    pill->setObjectName(u"reportAnswerRate"_s);
    return card(u"AI 客服"_s, u"顧客提問 "_s + kit::fmtInt(double(q)) + u" 則"_s, kit::Icon::sparkle, body, u"ai"_s, pill);
}

QList<std::pair<QString, QString>> inboxFacts(const Report &report)
{
    const models::reports::InboxFigures &inbox = report.inbox;
    // With no first-reply time, a dash is shown instead of a duration.
    const std::optional<double> firstReply = inbox.firstResponseSeconds;
    QList<std::pair<QString, QString>> facts{
        {u"有訊息的對話"_s, kit::fmtInt(double(inbox.conversations)) + u" 個"_s},
        {u"顧客傳來"_s, kit::fmtInt(double(inbox.messagesIn)) + u" 則"_s},
        {u"結案"_s, kit::fmtInt(double(inbox.closed)) + u" 個"_s},
        {u"真人平均首次回覆"_s, firstReply ? fmtDuration(*firstReply) : u"—"_s},
    };
    const qint64 sent = report.broadcasts.count;
    // The broadcast fact is added only when there was a broadcast, so the list has four or five
    // entries.
    if (sent > 0)
        facts.append({u"群發"_s, kit::fmtInt(double(sent)) + u" 次 · "_s
                                     + kit::fmtInt(double(report.broadcasts.recipients)) + u" 人"_s});
    return facts;
}

namespace {

// A fact on the neutral ground: the label over the value.
class FactBox : public QWidget
{
public:
    FactBox(const QString &label, const QString &value)
    {
        auto *box = column(this, theme::space::xxs);
        box->setContentsMargins(theme::space::md, theme::space::smMd, theme::space::md, theme::space::smMd);
        box->addWidget(text(label, TextStyle::bodySmall, muted()));
        auto *v = new kit::ElidedText(value, TextStyle::titleSmall, theme::colorOf(theme::Role::onSurface));
        box->addWidget(v);
        theme::whenThemeChanges(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(neutralGround());
        p.drawRoundedRect(QRectF(rect()), 10, 10);
    }
};

} // namespace

kit::SectionCard *inboxCard(const Report &report)
{
    auto *body = new QWidget;
    auto *box = column(body);
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(theme::space::md);
    grid->setVerticalSpacing(theme::space::md);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    const auto facts = inboxFacts(report);
    for (int k = 0; k < facts.size(); ++k) {
        auto *fact = new FactBox(facts.at(k).first, facts.at(k).second);
        fact->setObjectName(u"reportInboxFact"_s);
        // Facts fill two columns row by row. Example: the fifth fact (k = 4) goes to row 2, column
        // 0, leaving column 1 empty.
        grid->addWidget(fact, k / 2, k % 2);
    }
    box->addLayout(grid);
    box->addSpacing(theme::space::lg);
    const qint64 byAi = report.inbox.messagesOutAi;
    const qint64 byStaff = report.inbox.messagesOutStaff;
    box->addWidget(headLine(u"回覆：AI／真人"_s, kit::fmtInt(double(byAi)) + u"／"_s + kit::fmtInt(double(byStaff))));
    box->addSpacing(theme::space::sm);
    box->addWidget(new StackBar({{byAi, group(u"ai"_s)}, {byStaff, group(u"service"_s)}}, 8));
    box->addSpacing(theme::space::sm);
    auto *dots = new QHBoxLayout;
    dots->setSpacing(theme::space::lg);
    // Both shares are of AI plus staff replies, so with no replies both show a dash.
    dots->addWidget(dot(group(u"ai"_s), u"AI "_s + shareText(byAi, byAi + byStaff)));
    dots->addWidget(dot(group(u"service"_s), u"真人 "_s + shareText(byStaff, byAi + byStaff)));
    dots->addStretch(1);
    box->addLayout(dots);
    box->addStretch(1);
    return card(u"收件匣"_s, u"對話與回覆速度"_s, kit::Icon::chat, body, u"service"_s);
}

} // namespace reports
