/*
 * Paints each tap area as a list row and keeps a reusable list of those rows. rmAreaRows turns a
 * page's areas and issues into plain Data values. RmAreaList::present creates rows and rules only
 * when more are needed, refills the first ones with that Data and hides the rest, so present never
 * deletes a row. Each RmAreaRow owns a Content child that paints from the row's Data and badge
 * colour, while the row handles taps, keys and its focus ring. A tap by mouse or by Enter, Return
 * or Space reports the area index and the Shift state through the same callback.
 */
#include "features/richmenu/richmenu_area_rows.h"

#include "theme/app_theme.h"
#include "theme/text_styles.h"
#include "widgets/common/elided_text.h"
#include "widgets/common/icons.h"

#include <QBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

using namespace Qt::StringLiterals;
using namespace models;
using theme::AppTheme;

namespace richmenu {

namespace {

// Diameter of the numbered circle; the text column starts this far in plus a gap.
constexpr int kBadge = 22;
// Content's fixed height, so every row has the same height.
constexpr int kRowHeight = 52;

// The badge colour used when an area has no mark.
QColor lineColor()
{
    return AppTheme::tokens().groupColor(u"line"_s).color;
}

} // namespace

class RmAreaRow::Content : public QWidget
{
public:
    Content()
    {
        setFixedHeight(kRowHeight);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Mouse events pass through to the row beneath, so the row's release handler can record
        // Shift.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Colours are read at paint time, so a repaint is enough to follow a theme change.
        theme::whenThemeChanges(this, [this] { update(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &tk = AppTheme::tokens();
        const auto &sc = AppTheme::scheme();
        const RmAreaRow::Data &d = m_row->data();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double cy = height() / 2.0;

        // Same colour the row reports through badgeColor(): error, warning or the line colour.
        const QColor badge = m_row->badgeColor();
        const QRectF circle(0, cy - kBadge / 2.0, kBadge, kBadge);
        p.setPen(Qt::NoPen);
        // The circle is a faint wash of the badge colour (0.22 alpha on dark, 0.12 on light), and
        // the number on it is drawn at full strength.
        p.setBrush(theme::withAlpha(badge, tk.dark ? 0.22 : 0.12));
        p.drawEllipse(circle);
        p.setPen(badge);
        p.setFont(theme::font(theme::TextStyle::labelSmall, 0, 700));
        // Shown 1-based: area index 0 appears as "1".
        p.drawText(circle, Qt::AlignCenter, QString::number(d.index + 1));

        const int icon = theme::size::iconSmall;
        // Icons are placed from the right edge leftwards; right ends as the left edge of the last
        // icon placed, which bounds the text.
        double right = width();
        right -= icon;
        kit::paintIcon(&p, QRectF(right, cy - icon / 2.0, icon, icon), kit::Icon::chevronRight, tk.textFaint);
        // The mark icon sits left of the chevron, an xs gap apart, and only for error or warning.
        if (d.mark != RmAreaRow::Mark::none) {
            right -= icon + theme::space::xs;
            const bool error = d.mark == RmAreaRow::Mark::error;
            kit::paintIcon(&p, QRectF(right, cy - icon / 2.0, icon, icon),
                           error ? kit::Icon::error : kit::Icon::warning, error ? sc.error : tk.warning);
        }
        const double left = kBadge + theme::space::md;
        // Text runs from left to an sm gap before the icons, clamped at 0 so a very narrow row
        // elides to nothing instead of getting a negative width.
        const int textWidth = int(std::max(0.0, right - theme::space::sm - left));

        const QFont titleFont = theme::font(theme::TextStyle::bodyMedium, 0, 500);
        const QFont subFont = theme::font(theme::TextStyle::bodySmall);
        const QFontMetrics tfm(titleFont);
        const QFontMetrics sfm(subFont);
        const int gap = theme::space::xxs;
        // Title, gap and summary are stacked as one block centred on cy.
        const double top = cy - (tfm.height() + gap + sfm.height()) / 2.0;
        p.setFont(titleFont);
        p.setPen(sc.onSurface);
        p.drawText(QRectF(left, top, textWidth, tfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   tfm.elidedText(d.title, Qt::ElideRight, textWidth));
        p.setFont(subFont);
        p.setPen(sc.onSurfaceVariant);
        p.drawText(QRectF(left, top + tfm.height() + gap, textWidth, sfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   sfm.elidedText(d.summary, Qt::ElideRight, textWidth));
    }

public:
    // Back pointer set by the row's constructor; paintEvent reads data and badge colour through
    // it, so it must be set before the first paint.
    RmAreaRow *m_row = nullptr;
};

RmAreaRow::RmAreaRow(std::function<void(int, bool)> onTap, QWidget *parent)
    : RmAreaRow(new Content, std::move(onTap), parent)
{
}

// The private constructor receives the Content so it can be handed to the base. The tap lambda
// reads m_data.index and m_shift when it runs, not when it is built, so a tap reports the current
// area and the Shift state recorded by the last release.
RmAreaRow::RmAreaRow(Content *content, std::function<void(int, bool)> onTap, QWidget *parent)
    : RmHoverRow(content, [this, onTap] { onTap(m_data.index, m_shift); }, false,
                 QMargins(theme::space::md, 0, theme::space::smMd, 0), parent),
      m_onTap(std::move(onTap)), m_content(content)
{
    content->m_row = this;
    // Tab focus lets the keyboard reach the row for Enter/Space taps and the focus ring.
    setFocusPolicy(Qt::TabFocus);
}

void RmAreaRow::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // Keys call m_onTap directly with the Shift state of this key press and do not touch m_shift.
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) {
        m_onTap(m_data.index, event->modifiers().testFlag(Qt::ShiftModifier));
        event->accept();
        return;
    }
    RmHoverRow::keyPressEvent(event);
}

void RmAreaRow::paintEvent(QPaintEvent *event)
{
    RmHoverRow::paintEvent(event);
    // The ring is drawn on top of the base painting, only while the row has focus and can take it.
    if (!hasFocus() || focusPolicy() == Qt::NoFocus)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppTheme::tokens().focusRing, 2));
    p.setBrush(Qt::NoBrush);
    // Inset by 2 so the 2-px pen stays inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(2, 2, -2, -2), theme::radius::tag, theme::radius::tag);
}

void RmAreaRow::focusInEvent(QFocusEvent *event)
{
    RmHoverRow::focusInEvent(event);
    // Repaint so the focus ring appears; the matching update on focus out removes it.
    update();
}

void RmAreaRow::focusOutEvent(QFocusEvent *event)
{
    RmHoverRow::focusOutEvent(event);
    update();
}

void RmAreaRow::setData(const Data &data)
{
    // Unchanged data is skipped to avoid needless repaints; this relies on Data's defaulted
    // equality.
    if (data == m_data)
        return;
    m_data = data;
    // Accessible name is the 1-based number and the title, e.g. index 2 titled "Menu" gives "3
    // Menu".
    setAccessibleName(QString::number(data.index + 1) + u' ' + data.title);
    m_content->update();
}

void RmAreaRow::setRowSelected(bool selected)
{
    // The flag backs selected(); the base keeps its own selected look.
    m_isSelected = selected;
    setSelected(selected);
}

QColor RmAreaRow::badgeColor() const
{
    // Error uses the scheme's error colour, warning the tokens' warning colour, none the line
    // colour.
    switch (m_data.mark) {
    case Mark::error:
        return AppTheme::scheme().error;
    case Mark::warning:
        return AppTheme::tokens().warning;
    case Mark::none:
        break;
    }
    return lineColor();
}

void RmAreaRow::mouseReleaseEvent(QMouseEvent *event)
{
    // The Shift state of this very click, not whatever is held later.
    m_shift = event->modifiers().testFlag(Qt::ShiftModifier);
    RmHoverRow::mouseReleaseEvent(event);
}

// ---- the list

RmAreaList::RmAreaList(std::function<void(int, bool)> onTap, QWidget *parent)
    : RmOutlineBox(false, parent), m_onTap(std::move(onTap))
{
    // Rows are stacked with no spacing and a 1-px inset.
    m_col = new QVBoxLayout(this);
    m_col->setContentsMargins(1, 1, 1, 1);
    m_col->setSpacing(0);
}

void RmAreaList::present(const QList<RmAreaRow::Data> &rows, const QList<int> &selection)
{
    // Widgets are only ever added. A rule goes before every row but the first, so m_rules[i - 1]
    // is the rule above row i.
    while (m_rows.size() < rows.size()) {
        if (!m_rows.isEmpty()) {
            auto *rule = new kit::Rule(0, this);
            m_rules.append(rule);
            m_col->addWidget(rule);
        }
        auto *row = new RmAreaRow(m_onTap, this);
        m_rows.append(row);
        m_col->addWidget(row);
    }
    // Walks every row ever created; those past rows.size() stay hidden for reuse.
    for (int i = 0; i < int(m_rows.size()); ++i) {
        RmAreaRow *row = m_rows.at(i);
        const bool shown = i < rows.size();
        if (shown) {
            row->setData(rows.at(i));
            // selection holds area indices, not row positions, so it is matched against the row's
            // Data index.
            row->setRowSelected(selection.contains(rows.at(i).index));
        }
        row->setVisible(shown);
        // The rule above a row is shown or hidden with that row, so no rule trails the last shown
        // row.
        if (i > 0)
            m_rules.at(i - 1)->setVisible(shown);
    }
}

QList<RmAreaRow *> RmAreaList::shownRows() const
{
    QList<RmAreaRow *> out;
    for (RmAreaRow *r : m_rows) {
        // isVisibleTo(this) tests the row's own visibility within the list, whether or not the
        // list itself is on screen.
        if (r->isVisibleTo(this))
            out << r;
    }
    return out;
}

QList<RmAreaRow::Data> rmAreaRows(const QList<int> &indices, const RichMenu &page, const RichMenuIssues &pageIssues,
                                  const QStringList &pageNames)
{
    QList<RmAreaRow::Data> out;
    out.reserve(indices.size());
    for (int index : indices) {
        // Each index must be a valid position in page.areas.
        const RichMenuArea &a = page.areas.at(index);
        RmAreaRow::Data d;
        d.index = index;
        // An empty or whitespace-only label gets a placeholder title; a label with content is
        // shown untrimmed.
        d.title = a.action.label.trimmed().isEmpty() ? u"未命名"_s : a.action.label;
        // A no-op action gets a fixed summary; other actions are summarised with the page names,
        // so page targets can be named.
        d.summary = a.action.isNoop() ? u"目前分頁標籤（不動作）"_s : a.action.summaryWith(pageNames);
        bool error = false;
        bool warning = false;
        for (const RichMenuIssue &i : pageIssues) {
            if (i.areaIndex == index)
                (i.warning ? warning : error) = true;
        }
        // Error outranks warning: an area with both kinds of issue is marked error.
        d.mark = error ? RmAreaRow::Mark::error : warning ? RmAreaRow::Mark::warning : RmAreaRow::Mark::none;
        out << d;
    }
    return out;
}

} // namespace richmenu
