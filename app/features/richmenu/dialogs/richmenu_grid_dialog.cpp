/*
 * Builds the grid generator dialog, which splits either the whole rich menu or the selected area
 * into rows and columns of new areas and previews the result. RmGridState::start seeds the
 * editable state from the input. RmGridView holds that input and state, and every control writes
 * its part of the state and calls refresh. refresh runs computeRmGrid again, hands the computation
 * to RmGridPreview and the summary text, and then re-syncs the controls with their signals
 * blocked. showRichMenuGridDialog wraps the view in an AppDialog, enables Apply only while the
 * computation has a result, and reports that result through done when the dialog closes.
 */
#include "features/richmenu/dialogs/richmenu_grid_dialog.h"

#include "features/richmenu/data/richmenu_tools.h"
#include "theme/app_theme.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/check_box.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/segmented_control.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QRadioButton>

using namespace models;
using namespace Qt::StringLiterals;
using theme::AppTheme;

namespace richmenu {

// ---- computing

bool RmGridInput::insideAvailable() const
{
    // True only when an index was passed and it points at an existing area.
    return selected && *selected >= 0 && *selected < int(areas.size());
}

RmGridState RmGridState::start(const RmGridInput &input)
{
    RmGridState s;
    // Starts with one row for the "small" size and two otherwise. The scope starts as
    // insideSelected whenever any index was passed, even one that insideAvailable would reject.
    s.rows = input.size == u"small"_s ? 1 : 2;
    s.scope = input.selected ? RmGridScope::insideSelected : RmGridScope::replaceAll;
    return s;
}

RmGridComputation computeRmGrid(const RmGridInput &input, const RmGridState &state)
{
    RmGridComputation c;
    const bool validSelected = input.insideAvailable();
    const bool inside = state.scope == RmGridScope::insideSelected;
    // With an unusable selection the inside scope falls back to the full menu bounds, so the grid
    // still has an area to fill.
    if (inside && validSelected)
        c.bounds = RmBox::of(input.areas.at(*input.selected));
    else
        c.bounds = RmBox{0, 0, kRichMenuWidth, richMenuHeight(input.size)};
    // Inside keeps every area except the selected one, or all of them when the selection is
    // unusable. Add keeps all areas, and replaceAll leaves kept empty.
    if (inside) {
        for (int i = 0; i < int(input.areas.size()); ++i) {
            if (!validSelected || i != *input.selected)
                c.kept.append(input.areas.at(i));
        }
    } else if (state.scope == RmGridScope::add) {
        c.kept = input.areas;
    }

    // Builds exactly n entries: the typed texts when that axis is custom, otherwise empty strings,
    // which the view's notes present as 1 in ratio mode and as automatic in pixel mode.
    const auto texts = [](bool custom, int n, const std::array<QString, kRmGridMaxTracks> &typed) {
        QStringList out;
        for (int i = 0; i < n; ++i)
            out << (custom ? typed.at(std::size_t(i)) : QString());
        return out;
    };
    // Pixel mode only takes effect on an axis whose custom sizes are on; otherwise the entries are
    // treated as ratios. The label passed in names the axis in any error message.
    const TrackResult rows = resolveTrackSizes(texts(state.customRows, state.rows, state.rowTexts), c.bounds.height(),
                                               state.pixelMode && state.customRows, u"列"_s);
    // Any sizing error ends the computation with bounds and kept set but no result. The preview
    // and the Apply button both rely on that missing result.
    if (rows.error) {
        c.error = *rows.error;
        return c;
    }
    const TrackResult cols =
        resolveTrackSizes(texts(state.customColumns, state.columns, state.columnTexts), c.bounds.width(),
                          state.pixelMode && state.customColumns, u"欄"_s);
    if (cols.error) {
        c.error = *cols.error;
        return c;
    }

    // Inside with keep carries over only the replaced area's action. replaceAll with keep carries
    // over every existing action in reading order. Add carries over none.
    QList<RichMenuAction> actions;
    if (inside) {
        if (state.keepActions && validSelected)
            actions << input.areas.at(*input.selected).action;
    } else if (state.scope == RmGridScope::replaceAll && state.keepActions) {
        actions = actionsInReadingOrder(input.areas);
    }
    const RichMenuAreas cells =
        gridAreas(c.bounds, cols.sizes.value_or(QList<int>{}), actions, rows.sizes.value_or(QList<int>{}),
                  int(c.kept.size()) + 1);
    // Example: 3 kept areas plus a 3×4 grid give a total of 15, and the computation fails when
    // that exceeds kRmMaxAreas.
    const int total = int(c.kept.size() + cells.size());
    if (total > kRmMaxAreas) {
        c.error = u"會有 "_s + QString::number(total) + u" 個區塊，超過 LINE 上限 "_s + QString::number(kRmMaxAreas) +
                  u" 個，請減少列數或欄數"_s;
        return c;
    }
    RichMenuGridResult r;
    // The kept areas come first, then the new cells. selection lists only the new cells' indices,
    // so with 2 kept and 4 cells it is 2, 3, 4, 5.
    r.areas = c.kept + cells;
    for (int i = int(c.kept.size()); i < total; ++i)
        r.selection << i;
    c.result = r;
    return c;
}

// ---- preview

namespace {
// Caps the preview's height so the dialog stays compact at large widths.
constexpr int kPreviewMaxHeight = 260;
} // namespace

// The preview's height follows its width. It also repaints on theme changes because its colours
// come from the current scheme.
RmGridPreview::RmGridPreview(QWidget *parent) : QWidget(parent)
{
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Fixed);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    theme::whenThemeChanges(this, [this] { update(); });
}

void RmGridPreview::setContent(const QString &size, const RmGridComputation &computation)
{
    // Only a change of menu size alters the aspect ratio, so the layout is asked to re-query
    // heightForWidth only in that case.
    const bool resized = size != m_size;
    m_size = size;
    m_c = computation;
    if (resized)
        updateGeometry();
    update();
}

int RmGridPreview::heightForWidth(int width) const
{
    // Scales the width by the menu's aspect ratio and caps the result at 260. For example, if the
    // menu were half as tall as it is wide, a width of 400 would give 200 and a width of 800 would
    // be capped at 260.
    return std::min(kPreviewMaxHeight, int(std::lround(double(width) * richMenuHeight(m_size) / kRichMenuWidth)));
}

QSize RmGridPreview::sizeHint() const
{
    return {400, heightForWidth(400)};
}

QRectF RmGridPreview::pageRect() const
{
    // When the height is capped, the page is narrowed to keep its aspect ratio and is centred
    // horizontally.
    const double h = heightForWidth(width());
    const double w = h * kRichMenuWidth / richMenuHeight(m_size);
    return {(width() - w) / 2, 0, w, h};
}

void RmGridPreview::paintEvent(QPaintEvent *)
{
    const auto &sc = AppTheme::scheme();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF page = pageRect();
    // s converts menu pixels into widget pixels, and boxOf uses it to map any area onto the page.
    const double s = page.width() / kRichMenuWidth;
    QPainterPath clip;
    clip.addRoundedRect(page, 6, 6);
    p.setClipPath(clip);
    p.fillRect(page, sc.surfaceContainerHigh);
    const auto boxOf = [&](int x, int y, int w, int h) {
        return QRectF(page.left() + x * s, page.top() + y * s, w * s, h * s);
    };

    p.setPen(QPen(theme::withAlpha(sc.outline, 0.5), 1));
    p.setBrush(theme::withAlpha(sc.outlineVariant, 0.35));
    // Kept areas are drawn faintly, so the new cells stand out against them.
    for (const RichMenuArea &a : std::as_const(m_c.kept))
        p.drawRect(boxOf(a.x, a.y, a.w, a.h).adjusted(1, 1, -1, -1));

    // Without a result, only the kept areas and an error-coloured outline of the bounds are drawn.
    const bool error = !m_c.result;
    if (m_c.result) {
        QFont number = theme::font(theme::TextStyle::labelLarge);
        number.setPixelSize(12);
        number.setBold(true);
        QFont dims = theme::font(theme::TextStyle::labelSmall);
        dims.setPixelSize(10);
        const QList<int> &cells = m_c.result->selection;
        for (int k = 0; k < int(cells.size()); ++k) {
            const RichMenuArea &a = m_c.result->areas.at(cells.at(k));
            const QRectF r = boxOf(a.x, a.y, a.w, a.h).adjusted(1.5, 1.5, -1.5, -1.5);
            // The fill alternates, with the first cell in the primary container colour and the
            // second in the secondary one.
            const bool odd = k % 2 == 0;
            p.setPen(Qt::NoPen);
            p.setBrush(theme::withAlpha(odd ? sc.primaryContainer : sc.secondaryContainer, 0.95));
            p.drawRoundedRect(r, 3, 3);
            // Number over size, both shrunk together to fit the cell.
            const QString n = QString::number(k + 1);
            const QString wh = QString::number(a.w) + u'×' + QString::number(a.h);
            const QFontMetricsF fn(number);
            const QFontMetricsF fd(dims);
            const double needW = std::max(fn.horizontalAdvance(n), fd.horizontalAdvance(wh));
            const double needH = fn.height() + fd.height();
            const QRectF inner = r.adjusted(2, 2, -2, -2);
            // Cells narrower or shorter than 4 px after the inset get a fill but no text.
            if (inner.width() < 4 || inner.height() < 4)
                continue;
            // The fit factor never exceeds 1. For example, if the text needs 40 px but the cell
            // offers 20, fit is 0.5 and the fonts drop to 6 px and 5 px.
            const double fit = std::min({1.0, inner.width() / needW, inner.height() / needH});
            QFont nf = number;
            QFont df = dims;
            nf.setPixelSize(std::max(1, int(12 * fit)));
            df.setPixelSize(std::max(1, int(10 * fit)));
            const double hn = QFontMetricsF(nf).height();
            const double hd = QFontMetricsF(df).height();
            const double top = inner.center().y() - (hn + hd) / 2;
            p.setPen(odd ? sc.onPrimaryContainer : sc.onSecondaryContainer);
            p.setFont(nf);
            p.drawText(QRectF(inner.left(), top, inner.width(), hn), Qt::AlignCenter, n);
            p.setFont(df);
            p.drawText(QRectF(inner.left(), top + hn, inner.width(), hd), Qt::AlignCenter, wh);
        }
    }
    // Clipping is turned off so the bounds outline at the page edge is not cut by the rounded
    // clip.
    p.setClipping(false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(error ? sc.error : sc.primary, 1.5));
    p.drawRect(boxOf(m_c.bounds.left, m_c.bounds.top, m_c.bounds.width(), m_c.bounds.height()));
}

// ---- stepper

namespace {

// An outlined round button with a minus or plus drawn in it.
class StepButton : public QAbstractButton
{
public:
    // Fixed at 32×32. Hover tracking is needed so the fill in paintEvent appears under the mouse.
    StepButton(bool plus, QWidget *parent) : QAbstractButton(parent), m_plus(plus)
    {
        setFixedSize(32, 32);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setToolTip(plus ? u"增加"_s : u"減少"_s);
        setAccessibleName(toolTip());
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &sc = AppTheme::scheme();
        const auto &tk = AppTheme::tokens();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
        // Only an enabled button gets the hover fill. The border and ink dim when the button is
        // disabled.
        if (isEnabled() && underMouse())
            p.setBrush(tk.hover);
        p.setPen(QPen(isEnabled() ? tk.borderStrong : tk.border, 1));
        p.drawEllipse(r);
        const QColor ink = isEnabled() ? sc.onSurface : theme::withAlpha(sc.onSurface, 0.38);
        p.setPen(QPen(ink, 1.8, Qt::SolidLine, Qt::RoundCap));
        const QPointF c = r.center();
        p.drawLine(QPointF(c.x() - 6, c.y()), QPointF(c.x() + 6, c.y()));
        if (m_plus)
            p.drawLine(QPointF(c.x(), c.y() - 6), QPointF(c.x(), c.y() + 6));
        // The focus ring is drawn over the border, so keyboard users can see which button is
        // focused.
        if (hasFocus()) {
            p.setBrush(Qt::NoBrush);
            p.setPen(QPen(tk.focusRing, 2));
            p.drawEllipse(r);
        }
    }

private:
    bool m_plus;
};

} // namespace

// The buttons never change the value themselves. Each one asks onChanged for the value minus or
// plus one, within 1 to kRmGridMaxTracks, and the number shown changes only when the owner calls
// setValue.
RmGridStepper::RmGridStepper(const QString &label, QWidget *parent) : QWidget(parent)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(new kit::Text(label, theme::TextStyle::labelLarge, theme::Role::onSurface, this));
    m_minus = new StepButton(false, this);
    row->addWidget(m_minus);
    m_shown = new kit::Text(QString(), theme::TextStyle::titleMedium, theme::Role::onSurface, this);
    m_shown->setFixedWidth(32);
    m_shown->setAlignment(Qt::AlignCenter);
    row->addWidget(m_shown);
    m_plus = new StepButton(true, this);
    row->addWidget(m_plus);
    connect(m_minus, &QAbstractButton::clicked, this, [this] {
        if (m_value > 1 && onChanged)
            onChanged(m_value - 1);
    });
    connect(m_plus, &QAbstractButton::clicked, this, [this] {
        if (m_value < kRmGridMaxTracks && onChanged)
            onChanged(m_value + 1);
    });
    setValue(1);
}

void RmGridStepper::setValue(int value)
{
    m_value = value;
    m_shown->setText(QString::number(value));
    // Disabling the buttons at either limit matches the range checks in the click handlers.
    m_minus->setEnabled(value > 1);
    m_plus->setEnabled(value < kRmGridMaxTracks);
}

// ---- the dialog's view

RmGridView::RmGridView(const RmGridInput &input, QWidget *parent)
    : QWidget(parent), m_in(input), m_state(RmGridState::start(input))
{
    // The layout stacks the preview, the summary, the stepper and unit row, the row and column
    // size editors, the scope radios and the keep-actions checkbox.
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    m_preview = new RmGridPreview(this);
    col->addWidget(m_preview);
    col->addSpacing(8);
    m_summary = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, this);
    m_summary->setWrapping(true);
    m_summary->setObjectName(u"rmGridSummary"_s);
    col->addWidget(m_summary);
    col->addSpacing(16);

    auto *controls = new QWidget(this);
    auto *flow = new kit::FlowLayout(controls, 24, 10);
    flow->setContentsMargins(0, 0, 0, 0);
    m_rows = new RmGridStepper(u"列數"_s, controls);
    m_cols = new RmGridStepper(u"欄數"_s, controls);
    m_unit = new kit::SegmentedControl({{u"ratio"_s, u"比例"_s, std::nullopt, u"例如 1 : 2 : 1"_s},
                                        {u"px"_s, u"像素"_s, std::nullopt, u"輸入實際像素；空白的格自動平分剩下的空間"_s}},
                                       u"ratio"_s, controls);
    flow->addWidget(m_rows);
    flow->addWidget(m_cols);
    flow->addWidget(m_unit);
    col->addWidget(controls);
    col->addSpacing(16);
    // m_tracks[0] holds the row editors and m_tracks[1] the column editors. refresh and the field
    // accessors depend on that order.
    col->addWidget(makeTracks(m_tracks[0], true));
    col->addSpacing(10);
    col->addWidget(makeTracks(m_tracks[1], false));
    col->addSpacing(18);

    col->addWidget(new kit::Text(u"產生方式"_s, theme::TextStyle::labelLarge, theme::Role::onSurface, this));
    col->addSpacing(6);
    auto *group = new QButtonGroup(this);
    // Each radio is stored in m_scope under its scope. Its toggled handler ignores unchecking and
    // repeats of the current scope, so one click causes one refresh.
    const auto addScope = [&](RmGridScope scope, const QString &text) {
        auto *b = new QRadioButton(text, this);
        group->addButton(b);
        col->addWidget(b);
        m_scope[int(scope)] = b;
        connect(b, &QAbstractButton::toggled, this, [this, scope](bool on) {
            if (!on || m_state.scope == scope)
                return;
            m_state.scope = scope;
            refresh();
        });
    };
    // The option to fill the selected area is offered only when the selection indexes an existing
    // area.
    if (m_in.insideAvailable())
        addScope(RmGridScope::insideSelected, u"在選取的區塊範圍內（取代該區塊）"_s);
    addScope(RmGridScope::replaceAll, u"整個選單，取代所有區塊"_s);
    addScope(RmGridScope::add, u"整個選單，加入現有區塊"_s);
    col->addSpacing(10);
    m_keep = new kit::CheckBox({}, this);
    m_keep->setChecked(m_state.keepActions);
    col->addWidget(m_keep);

    // The steppers report requested values here, and refresh then pushes the stored value back to
    // them.
    m_rows->onChanged = [this](int v) {
        m_state.rows = v;
        refresh();
    };
    m_cols->onChanged = [this](int v) {
        m_state.columns = v;
        refresh();
    };
    connect(m_unit, &kit::SegmentedControl::changed, this, [this](const QString &id) {
        m_state.pixelMode = id == u"px"_s;
        refresh();
    });
    connect(m_keep, &QCheckBox::toggled, this, [this](bool on) {
        m_state.keepActions = on;
        refresh();
    });
    // The first refresh fills in the summary, the notes and the control visibility before the view
    // is shown.
    refresh();
}

// Creates all kRmGridMaxTracks fields up front. refresh hides those beyond the current count, and
// the typed texts stay in the state by index, so they survive when the count goes down and then up
// again.
QWidget *RmGridView::makeTracks(Tracks &t, bool rows)
{
    auto *host = new QWidget(this);
    auto *col = new QVBoxLayout(host);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(6);
    auto *head = new QHBoxLayout;
    head->setSpacing(6);
    t.custom = new kit::CheckBox(rows ? u"自訂列高"_s : u"自訂欄寬"_s, host);
    head->addWidget(t.custom);
    t.note = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, host);
    head->addWidget(t.note, 1);
    col->addLayout(head);
    t.fieldRow = new QWidget(host);
    auto *flow = new kit::FlowLayout(t.fieldRow, 10, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < kRmGridMaxTracks; ++i) {
        auto *cell = new QWidget(t.fieldRow);
        auto *cellRow = new QHBoxLayout(cell);
        cellRow->setContentsMargins(0, 0, 0, 0);
        cellRow->setSpacing(4);
        cellRow->addWidget(
            new kit::Text(QString::number(i + 1), theme::TextStyle::labelMedium, theme::Role::onSurfaceVariant, cell));
        auto *field = new kit::TextField(cell);
        field->setFixedWidth(84);
        field->editor()->setAccessibleName((rows ? u"第 %1 列"_s : u"第 %1 欄"_s).arg(i + 1));
        // The suffix is created without a parent and then handed to the field as a trailing
        // widget. refresh shows it only in pixel mode.
        auto *suffix = new kit::Text(u"px"_s, theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant);
        field->addTrailingWidget(suffix);
        cellRow->addWidget(field);
        flow->addWidget(cell);
        t.fields[std::size_t(i)] = field;
        t.suffixes[std::size_t(i)] = suffix;
        t.cells[std::size_t(i)] = cell;
        // Each edit stores the raw text at its index in the state and recomputes at once, so the
        // preview tracks typing.
        connect(field->editor(), &QLineEdit::textChanged, this, [this, rows, i](const QString &text) {
            (rows ? m_state.rowTexts : m_state.columnTexts)[std::size_t(i)] = text;
            refresh();
        });
    }
    col->addWidget(t.fieldRow);
    connect(t.custom, &QCheckBox::toggled, this, [this, rows](bool on) {
        (rows ? m_state.customRows : m_state.customColumns) = on;
        refresh();
    });
    return host;
}

QLineEdit *RmGridView::rowField(int i) const
{
    // Index 0 is the row track, indexed from 0 up to kRmGridMaxTracks - 1.
    return m_tracks[0].fields.at(std::size_t(i))->editor();
}

QLineEdit *RmGridView::columnField(int i) const
{
    return m_tracks[1].fields.at(std::size_t(i))->editor();
}

QRadioButton *RmGridView::scopeButton(RmGridScope scope) const
{
    return m_scope[int(scope)];
}

QString RmGridView::summary() const
{
    return m_summary->text();
}

// Recomputes from the stored state first, then makes every control agree with that state. Signal
// blockers keep the reapplied check marks from re-entering refresh.
void RmGridView::refresh()
{
    m_c = computeRmGrid(m_in, m_state);
    m_preview->setContent(m_in.size, m_c);
    if (!m_c.result) {
        m_summary->setText(m_c.error);
        m_summary->setColor(theme::colorOf(theme::Role::error));
    } else {
        QString text = u"將產生 "_s + QString::number(m_c.cellCount()) + u" 個區塊（每格間距 0）"_s;
        // The total after applying is added only when existing areas are kept, because with
        // replaceAll it equals the new cell count.
        if (m_state.scope != RmGridScope::replaceAll)
            text += u"，完成後共 "_s + QString::number(m_c.result->areas.size()) + u" 個"_s;
        m_summary->setText(text);
        m_summary->setColor(theme::colorOf(theme::Role::onSurfaceVariant));
    }
    m_rows->setValue(m_state.rows);
    m_cols->setValue(m_state.columns);
    m_unit->setCurrent(m_state.pixelMode ? u"px"_s : u"ratio"_s);
    for (int k = 0; k < 2; ++k) {
        Tracks &t = m_tracks[k];
        const bool rows = k == 0;
        const bool custom = rows ? m_state.customRows : m_state.customColumns;
        const int count = rows ? m_state.rows : m_state.columns;
        const int total = rows ? m_c.bounds.height() : m_c.bounds.width();
        {
            const QSignalBlocker block(t.custom);
            t.custom->setChecked(custom);
        }
        // In pixel mode the note shows the size available on that axis, which is the height of the
        // bounds for rows and the width for columns.
        t.note->setText(m_state.pixelMode ? u"（總共 "_s + QString::number(total) + u" px，空白＝自動）"_s
                                          : u"（比例，空白＝1）"_s);
        t.fieldRow->setVisible(custom);
        for (int i = 0; i < kRmGridMaxTracks; ++i) {
            t.cells[std::size_t(i)]->setVisible(i < count);
            t.fields[std::size_t(i)]->setPlaceholder(m_state.pixelMode ? u"自動"_s : u"1"_s);
            t.suffixes[std::size_t(i)]->setVisible(m_state.pixelMode);
        }
    }
    // This is skipped when the current scope has no radio, for example inside scope when that
    // option was not created.
    if (QRadioButton *b = m_scope[int(m_state.scope)]) {
        const QSignalBlocker block(b);
        b->setChecked(true);
    }
    // The keep-actions choice is hidden for add, which never carries actions over, and when there
    // are no existing areas to take actions from.
    m_keep->setVisible(m_state.scope != RmGridScope::add && !m_in.areas.isEmpty());
    m_keep->setText(m_state.scope == RmGridScope::insideSelected ? u"第一格沿用原本區塊的動作"_s
                                                                  : u"沿用原本按鈕的動作（依由上而下、由左而右的順序）"_s);
    {
        const QSignalBlocker block(m_keep);
        m_keep->setChecked(m_state.keepActions);
    }
    // Called last, so listeners such as the dialog's Apply button see the new computation.
    if (onChanged)
        onChanged();
}

kit::AppDialog *showRichMenuGridDialog(QWidget *context, const RichMenuAreas &areas, std::optional<int> selected,
                                       const QString &size, std::function<void(std::optional<RichMenuGridResult>)> done)
{
    // With no context, no dialog is shown and done is never called.
    if (!context)
        return nullptr;
    auto *view = new RmGridView(RmGridInput{size, areas, selected});
    auto *cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    auto *apply = new kit::Button(u"套用"_s, kit::Button::Variant::filled, kit::Icon::check);
    apply->setObjectName(u"rmGridApply"_s);
    kit::AppDialog::Options o;
    o.group = u"line"_s;
    o.width = 640 + 2 * theme::space::xxl;
    o.actions = {cancel, apply};
    auto *dialog = new kit::AppDialog(u"格線產生器"_s, kit::Icon::grid, view, o, context->window());
    dialog->setObjectName(u"rmGrid"_s);
    dialog->setPrimaryAction(apply);
    // Apply is enabled only while the current computation has a result. It is set once now and
    // again after every refresh.
    const auto sync = [view, apply] { apply->setEnabled(view->computation().result.has_value()); };
    view->onChanged = sync;
    sync();
    // The result is shared between the Apply handler and the finished handler, so the accepted
    // grid is still there when done runs.
    auto result = std::make_shared<std::optional<RichMenuGridResult>>();
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    QObject::connect(apply, &QAbstractButton::clicked, dialog, [dialog, view, result] {
        // This guards against a click when there is no valid result, in which case the dialog
        // stays open.
        if (!view->computation().result)
            return;
        *result = view->computation().result;
        dialog->accept();
    });
    QObject::connect(dialog, &QDialog::finished, dialog, [done, result](int code) {
        if (done)
            done(code == QDialog::Accepted ? *result : std::nullopt);
    });
    // The dialog deletes itself when it closes, and the view it owns goes with it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    return dialog;
}

} // namespace richmenu
