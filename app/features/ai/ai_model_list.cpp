/*
 * Shows a provider's models as a bordered list of painted radio rows with no selection.
 * AiModelRows holds AiModelRow values and exposes each field through its own role. RowDelegate
 * reads those roles to paint a radio mark, right-aligned pills, the label and the id.
 * AiModelList::setRows passes rows to the model, which updates in place when the ids match and
 * resets otherwise, then fixes the widget's height from the row count up to a bound. A click emits
 * picked with the row's id while the widget is enabled; which row is current comes from the data,
 * not from the view's selection.
 */
#include "features/ai/ai_model_list.h"

#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/status_pill.h"

#include <QFontDatabase>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using theme::TextStyle;

namespace widgets {

namespace {

constexpr int kPadX = theme::space::md;
constexpr int kRadio = 18;
constexpr double kRadioRing = 1.5;
constexpr double kRadioDot = 8;
constexpr int kBorder = 1;

// Model ids use the system's fixed-pitch font at the bodySmall point size.
QFont idFont()
{
    QFont f = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    f.setPointSizeF(theme::font(TextStyle::bodySmall).pointSizeF());
    return f;
}

class RowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Every row is the same height. A width of 0 lets the view stretch rows to its own width.
    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override
    {
        return {0, AiModelList::kRowHeight};
    }

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const auto &t = theme::AppTheme::tokens();
        const auto &s = theme::AppTheme::scheme();
        // Pen, font and opacity all change below, so the painter state is restored before
        // returning to the view.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const QRect r = option.rect;
        const bool current = index.data(AiModelRows::CurrentRole).toBool();
        const bool enabled = option.state & QStyle::State_Enabled;
        // The hover tint appears only on enabled rows.
        if (enabled && (option.state & QStyle::State_MouseOver))
            p->fillRect(r, t.hover);
        // Every row except the last gets a separator line. The +0.5 puts the 1-pixel line on whole
        // pixels.
        if (index.row() < index.model()->rowCount() - 1) {
            p->setPen(QPen(t.border, 1));
            p->drawLine(QPointF(r.left(), r.bottom() + 0.5), QPointF(r.right(), r.bottom() + 0.5));
        }
        if (!enabled)
            p->setOpacity(0.6);

        // radio mark
        const QRectF radio(r.left() + kPadX, r.center().y() - kRadio / 2.0 + 0.5, kRadio, kRadio);
        // The ring is drawn inset by half its pen width so it stays within the 18-pixel box.
        p->setPen(QPen(current ? s.primary : t.borderStrong, kRadioRing));
        p->setBrush(Qt::NoBrush);
        p->drawEllipse(radio.adjusted(kRadioRing / 2, kRadioRing / 2, -kRadioRing / 2, -kRadioRing / 2));
        if (current) {
            p->setPen(Qt::NoPen);
            p->setBrush(s.primary);
            p->drawEllipse(QRectF(radio.center().x() - kRadioDot / 2, radio.center().y() - kRadioDot / 2, kRadioDot,
                                  kRadioDot));
        }

        // pills from the right
        double right = r.right() - kPadX;
        // Each pill is drawn to the left of the previous one and moves right leftward by its width
        // plus a gap. The in-use pill is therefore outermost, and the final right bounds the
        // label.
        const auto pill = [&](const QString &label, kit::StatusTone tone) {
            const QSize size = kit::StatusPill::pillSize(label, false, false);
            const QRectF box(right - size.width(), r.center().y() - size.height() / 2.0, size.width(), size.height());
            kit::StatusPill::paintPill(p, box, label, tone, std::nullopt, false);
            right = box.left() - theme::space::sm;
        };
        if (index.data(AiModelRows::InUseRole).toBool())
            pill(u"使用中"_s, kit::StatusTone::success);
        if (index.data(AiModelRows::LightRole).toBool())
            pill(u"省錢快速"_s, kit::StatusTone::brand);

        // label, then the id when it differs
        const QString id = index.data(AiModelRows::IdRole).toString();
        const QString label = index.data(AiModelRows::LabelRole).toString();
        QFont lf = theme::font(TextStyle::bodyMedium);
        if (current)
            lf.setWeight(QFont::DemiBold);
        const double left = radio.right() + theme::space::md;
        // The label may use only the space between the radio mark and the leftmost pill.
        double room = right - left;
        const QFontMetricsF lm(lf);
        const QString shownLabel = lm.elidedText(label, Qt::ElideRight, room);
        p->setFont(lf);
        p->setPen(s.onSurface);
        const QRectF labelBox(left, r.top(), room, r.height());
        p->drawText(labelBox, Qt::AlignLeft | Qt::AlignVCenter, shownLabel);
        // The id appears only when it differs from the label and the label was not elided. It
        // takes the remaining room after the label plus an ideographic space, and std::max stops a
        // negative width.
        if (id != label && shownLabel == label) {
            const double used = lm.horizontalAdvance(label + u"　"_s);
            const QFont idf = idFont();
            p->setFont(idf);
            p->setPen(s.onSurfaceVariant);
            const QRectF idBox(left + used, r.top(), room - used, r.height());
            p->drawText(idBox, Qt::AlignLeft | Qt::AlignVCenter,
                        QFontMetricsF(idf).elidedText(id, Qt::ElideRight, std::max(0.0, room - used)));
        }
        p->restore();
    }
};

} // namespace

int AiModelRows::rowCount(const QModelIndex &parent) const
{
    // A flat list: valid parents have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant AiModelRows::data(const QModelIndex &index, int role) const
{
    // Rows out of range return an invalid QVariant.
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const AiModelRow &r = m_rows[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case LabelRole:
        return r.label;
    case Qt::AccessibleTextRole:
        // Label and id are joined with an ideographic space, as painted, unless they are equal.
        return r.id == r.label ? r.label : r.label + u"　"_s + r.id;
    case IdRole:
        return r.id;
    case LightRole:
        return r.light;
    case CurrentRole:
        return r.current;
    case InUseRole:
        return r.inUse;
    default:
        return {};
    }
}

void AiModelRows::setRows(const QList<AiModelRow> &rows)
{
    // Ids are compared position by position. A size difference or any mismatch leads to a full
    // reset.
    bool sameIds = rows.size() == m_rows.size();
    for (int i = 0; sameIds && i < rows.size(); ++i)
        sameIds = rows[i].id == m_rows[i].id;
    if (!sameIds) {
        beginResetModel();
        m_rows = rows;
        endResetModel();
        return;
    }
    for (int i = 0; i < rows.size(); ++i) {
        // With matching ids, only rows that changed emit dataChanged. Moving current from row 0 to
        // row 2 updates just those two rows, without a model reset.
        if (rows[i] == m_rows[i])
            continue;
        m_rows[i] = rows[i];
        Q_EMIT dataChanged(index(i), index(i));
    }
}

AiModelList::AiModelList(QWidget *parent) : QWidget(parent), m_model(new AiModelRows(this))
{
    setObjectName(u"aiModelList"_s);
    m_view = new QListView(this);
    m_view->setModel(m_model);
    m_view->setItemDelegate(new RowDelegate(m_view));
    m_view->setFrameShape(QFrame::NoFrame);
    // Uniform sizes match the delegate's fixed 44-pixel rows.
    m_view->setUniformItemSizes(true);
    // There is no selection or focus. The radio mark follows CurrentRole from the data.
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->setMouseTracking(true);
    // Together with mouse tracking, this delivers State_MouseOver to the delegate for the hover
    // tint.
    m_view->viewport()->setAttribute(Qt::WA_Hover);
    m_view->viewport()->setCursor(Qt::PointingHandCursor);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setAutoFillBackground(false);
    m_view->viewport()->setAutoFillBackground(false);
    auto *col = new QVBoxLayout(this);
    // The one-pixel margin leaves room for the border drawn by paintEvent.
    col->setContentsMargins(kBorder, kBorder, kBorder, kBorder);
    col->addWidget(m_view);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Clicks while the widget is disabled emit nothing.
    connect(m_view, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (isEnabled())
            Q_EMIT picked(index.data(AiModelRows::IdRole).toString());
    });
}

void AiModelList::setRows(const QList<AiModelRow> &rows)
{
    m_model->setRows(rows);
    // The height is rows × 44, capped at 272, plus two border pixels. Three rows give 134. Ten
    // rows give 274, and the view scrolls.
    setFixedHeight(std::min<int>(int(rows.size()) * kRowHeight, kMaxHeight) + 2 * kBorder);
}

QRect AiModelList::rowRect(int row) const
{
    // visualRect is in viewport coordinates, so it is shifted by the viewport's offset inside this
    // widget.
    const QRect r = m_view->visualRect(m_model->index(row));
    return r.translated(m_view->viewport()->mapTo(this, QPoint(0, 0)));
}

void AiModelList::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(theme::AppTheme::tokens().border, kBorder));
    p.setBrush(Qt::NoBrush);
    // A half-pixel inset keeps the 1-pixel rounded border on whole pixels.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), theme::radius::control, theme::radius::control);
}

} // namespace widgets
