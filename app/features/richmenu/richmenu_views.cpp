/*
 * Collects shared rich menu view pieces: status texts and badges, alignment choices, the thumbnail
 * widget and its painter, a menu placer, an error view, a section label, a confirmation dialog and
 * a selectable row. RichMenuThumb keeps the page and the raw picture bytes, decodes the bytes on a
 * worker thread, and paints through paintRichMenuThumb, which takes any painter and box. Status
 * text and badge tone follow the same precedence, with the default flag counting as published.
 * popupUnder places a menu under an anchor within the window and screen, flipping it above only
 * when there is room. RmHoverRow paints selection and hover itself and reports left-button taps
 * that are released inside it.
 */
#include "features/richmenu/richmenu_views.h"

#include "features/richmenu/data/richmenu_image.h"
#include "theme/app_theme.h"
#include "theme/metrics.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/empty_state.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"

#include <QBoxLayout>
#include <QScreen>
#include <QFutureWatcher>
#include <QtConcurrent/QtConcurrentRun>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

using namespace models;
using theme::AppTheme;

namespace richmenu {

const QList<RmAlignChoice> &rmAlignChoices()
{
    // Built once on first use; rmAlignLabel searches it and returns an empty string for an
    // alignment not in it.
    static const QList<RmAlignChoice> choices = {
        {models::RmAlign::Left, QStringLiteral("靠左對齊"), kit::Icon::alignLeft},
        {models::RmAlign::HCenter, QStringLiteral("水平置中"), kit::Icon::alignHCenter},
        {models::RmAlign::Right, QStringLiteral("靠右對齊"), kit::Icon::alignRight},
        {models::RmAlign::Top, QStringLiteral("靠上對齊"), kit::Icon::alignTop},
        {models::RmAlign::VMiddle, QStringLiteral("垂直置中"), kit::Icon::alignVMiddle},
        {models::RmAlign::Bottom, QStringLiteral("靠下對齊"), kit::Icon::alignBottom},
    };
    return choices;
}

QString rmAlignLabel(models::RmAlign align)
{
    for (const RmAlignChoice &c : rmAlignChoices())
        if (c.align == align)
            return c.label;
    return {};
}

QString richMenuStatusText(const QString &status, bool isDefault)
{
    // The default flag wins over any status; an unknown status is shown unchanged.
    if (isDefault || status == QLatin1String("published"))
        return QStringLiteral("使用中");
    if (status == QLatin1String("draft"))
        return QStringLiteral("草稿");
    if (status == QLatin1String("testing"))
        return QStringLiteral("測試中");
    if (status == QLatin1String("archived"))
        return QStringLiteral("已封存");
    return status;
}

kit::StatusPill *makeRichMenuStatusBadge(const QString &status, bool isDefault, QWidget *parent)
{
    // Drafts and unknown statuses keep the info tone; the other cases follow the text precedence.
    kit::StatusTone tone = kit::StatusTone::info;
    if (isDefault || status == QLatin1String("published"))
        tone = kit::StatusTone::success;
    else if (status == QLatin1String("testing"))
        tone = kit::StatusTone::warning;
    else if (status == QLatin1String("archived"))
        tone = kit::StatusTone::neutral;
    return new kit::StatusPill(richMenuStatusText(status, isDefault), tone, std::nullopt, true, QString(), parent);
}

// ---- thumbnail

RichMenuThumb::RichMenuThumb(std::optional<RichMenu> page, std::optional<QByteArray> picture, int width,
                             QWidget *parent)
    : QWidget(parent), m_page(std::move(page)), m_width(width)
{
    // The size is fixed before the picture is set, so the box has its final size while decoding.
    setFixedSize(sizeHint());
    setPicture(std::move(picture));
}

void RichMenuThumb::setPage(std::optional<RichMenu> page)
{
    m_page = std::move(page);
    // Height follows the page size, so a new page can change the fixed size.
    setFixedSize(sizeHint());
    update();
}

void RichMenuThumb::setPicture(std::optional<QByteArray> picture)
{
    // A missing picture and an empty one both become empty bytes, so clearing twice returns early.
    const QByteArray bytes = picture.value_or(QByteArray());
    // Shared copies of one picture compare by their data at once.
    if (bytes.constData() == m_bytes.constData() || bytes == m_bytes)
        return;
    m_bytes = bytes;
    // Each new picture bumps the generation; only the decode that carries the latest value may
    // store its result.
    const quint64 decode = ++m_decodes;
    // The previous image is dropped at once, so a new picture never shows under old art.
    m_picture = QImage();
    update();
    // Empty bytes start no decode and leave the box unpictured.
    if (bytes.isEmpty())
        return;
    // Decoded off the UI thread; the box shows without the picture meanwhile,
    // and an older decode that ends late is dropped.
    auto *watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, decode] {
        watcher->deleteLater();
        // For example, decode 1 finishing after decode 2 has started sees m_decodes at 2 and is
        // discarded.
        if (decode != m_decodes)
            return;
        m_picture = watcher->result();
        update();
    });
    // The bytes are captured by value into the worker.
    watcher->setFuture(QtConcurrent::run([bytes] { return core::rmDisplayImage(QImage::fromData(bytes)); }));
}

double RichMenuThumb::thumbHeight() const
{
    // Without a page, a fixed default height is used. Otherwise the height scales by m_width /
    // kRichMenuWidth, keeping the menu's aspect ratio.
    const int h = m_page ? richMenuHeight(m_page->size) : 1686;
    return double(m_width) * h / kRichMenuWidth;
}

QSize RichMenuThumb::sizeHint() const
{
    return {m_width, int(std::ceil(thumbHeight()))};
}

void paintRichMenuThumb(QPainter &p, const QRectF &box, const std::optional<RichMenu> &page, const QImage &picture)
{
    const auto &tk = AppTheme::tokens();
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    // Clipping to the rounded rect keeps the picture and area outlines inside the corners.
    clip.addRoundedRect(box, 5, 5);
    p.setClipPath(clip, Qt::IntersectClip);
    p.fillRect(box, tk.fillMuted);
    if (!picture.isNull())
        p.drawImage(box, picture);
    if (page) {
        // Scale factors from menu coordinates to the box; each area maps as x * sx and y * sy.
        const double sx = box.width() / kRichMenuWidth;
        const double sy = box.height() / richMenuHeight(page->size);
        const QColor line = tk.groupColor(QStringLiteral("line")).color;
        QColor fill = line;
        fill.setAlphaF(tk.dark ? 0.22f : 0.14f);
        QColor outline = line;
        outline.setAlphaF(0.55f);
        const bool pic = !picture.isNull();
        // Over a picture, areas are outlined in translucent white with no fill; without one, they
        // get a tinted fill and outline.
        p.setBrush(pic ? QBrush(Qt::NoBrush) : QBrush(fill));
        p.setPen(QPen(pic ? QColor(255, 255, 255, 217) : outline, 1));
        for (const RichMenuArea &a : page->areas) {
            const QRectF r(box.left() + a.x * sx, box.top() + a.y * sy, a.w * sx, a.h * sy);
            // The 1-pixel inset keeps neighbouring areas' outlines from merging.
            p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 1.5, 1.5);
        }
    }
    // The border is drawn unclipped so its full stroke shows at the corners.
    p.setClipping(false);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(tk.border, 1));
    p.drawRoundedRect(box, 5, 5);
    // save() and restore() leave the caller's painter state as it was.
    p.restore();
}

void RichMenuThumb::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintRichMenuThumb(p, QRectF(0.5, 0.5, m_width - 1, thumbHeight() - 1), m_page, m_picture);
}

// ---- error view and section label

void popupUnder(QMenu *menu, QWidget *anchor)
{
    const int gap = theme::space::xs;
    const QSize size = menu->sizeHint();
    QWidget *window = anchor->window();
    // Bounds are the window's rectangle in global coordinates, cut to the screen's available area
    // when the anchor has a screen.
    QRect bounds(window->mapToGlobal(QPoint(0, 0)), window->size());
    if (const QScreen *screen = anchor->screen())
        bounds = bounds.intersected(screen->availableGeometry());
    QPoint at = anchor->mapToGlobal(QPoint(0, anchor->height() + gap));
    // Shifts left when the menu would cross the right edge; with right bound 999, width 200 and x
    // 900, x becomes 800, never left of the bounds.
    if (at.x() + size.width() > bounds.right() + 1)
        at.setX(std::max(bounds.left(), bounds.right() + 1 - size.width()));
    // Above only where it fits above; a window too low for it either way
    // leaves the placing below to the screen, as for any menu.
    const int above = anchor->mapToGlobal(QPoint(0, 0)).y() - gap - size.height();
    if (at.y() + size.height() > bounds.bottom() + 1 && above >= bounds.top())
        at.setY(above);
    menu->popup(at);
}

QWidget *makeRmErrorView(const QString &error, std::function<void()> retry, QWidget *parent)
{
    auto *button = new kit::Button(QStringLiteral("重試"), kit::Button::Variant::outlined, kit::Icon::refresh);
    // With the button as context, the connection ends with it; a null retry makes the click do
    // nothing.
    QObject::connect(button, &QAbstractButton::clicked, button, [retry] {
        if (retry)
            retry();
    });
    kit::EmptyState::Options o;
    o.action = button;
    o.color = AppTheme::scheme().error;
    return new kit::EmptyState(kit::Icon::cloudOff, QStringLiteral("無法載入圖文選單"), error, o, parent);
}

RmSectionLabel::RmSectionLabel(const QString &text, QWidget *trailing, QWidget *parent) : QWidget(parent)
{
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 10);
    col->setSpacing(0);
    auto *rowHost = new QWidget(this);
    rowHost->setFixedHeight(28);
    m_row = new QHBoxLayout(rowHost);
    m_row->setContentsMargins(0, 0, 0, 0);
    auto *label = new kit::Text(text, theme::TextStyle::labelMedium, theme::Role::onSurfaceVariant, rowHost);
    QFont f = label->font();
    f.setWeight(QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.4);
    label->setFont(f);
    m_label = label;
    m_row->addWidget(label, 1);
    col->addWidget(rowHost);
    if (trailing)
        setTrailing(trailing);
}

void RmSectionLabel::setText(const QString &text)
{
    if (m_label->text() != text)
        m_label->setText(text);
}

QString RmSectionLabel::text() const
{
    return m_label->text();
}

void RmSectionLabel::setTrailing(QWidget *trailing)
{
    // A new trailing widget replaces the old one, which is deleted later.
    if (m_trailing)
        m_trailing->deleteLater();
    m_trailing = trailing;
    m_row->addWidget(trailing);
}

// ---- confirmation

kit::AppDialog *showRmConfirm(QWidget *context, const QString &body, const QString &confirmLabel, kit::Icon icon,
                              const QString &title, std::function<void(bool)> done, bool destructive)
{
    // Without a context, no dialog is made and done is never called.
    if (!context)
        return nullptr;
    auto *cancel = new kit::Button(QStringLiteral("取消"), kit::Button::Variant::text);
    auto *confirm = new kit::Button(confirmLabel, kit::Button::Variant::filled);
    if (destructive)
        confirm->setAccent([] { return AppTheme::scheme().error; });
    auto *text = new kit::Text(body, theme::TextStyle::bodyMedium, theme::Role::onSurface);
    text->setWordWrap(true);
    kit::AppDialog::Options o;
    o.group = QStringLiteral("line");
    o.destructive = destructive;
    o.width = 480;
    o.actions = {cancel, confirm};
    auto *dialog = new kit::AppDialog(title, icon, text, o, context->window());
    QObject::connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    QObject::connect(confirm, &QAbstractButton::clicked, dialog, &QDialog::accept);
    // done gets true only for an accepted dialog; any other close reports false.
    QObject::connect(dialog, &QDialog::finished, dialog, [done](int result) {
        if (done)
            done(result == QDialog::Accepted);
    });
    // The dialog deletes itself once closed, so callers must not keep the returned pointer past
    // that.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // open() shows the dialog window-modal and returns at once; the result arrives through done.
    dialog->open();
    return dialog;
}

// ---- hover row

RmHoverRow::RmHoverRow(QWidget *content, std::function<void()> onTap, bool selected, QMargins padding,
                       QWidget *parent)
    : QWidget(parent), m_onTap(std::move(onTap)), m_selected(selected)
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(padding);
    row->addWidget(content);
    content->setParent(this);
    // Only tappable rows get the pointer cursor and hover repaints.
    if (m_onTap) {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }
}

void RmHoverRow::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void RmHoverRow::enterEvent(QEnterEvent *event)
{
    QWidget::enterEvent(event);
    if (m_onTap && !m_hover) {
        m_hover = true;
        update();
    }
}

void RmHoverRow::leaveEvent(QEvent *event)
{
    QWidget::leaveEvent(event);
    if (m_hover) {
        m_hover = false;
        update();
    }
}

void RmHoverRow::mouseReleaseEvent(QMouseEvent *event)
{
    // A press that is dragged off the row and released outside does not tap.
    if (m_onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        m_onTap();
}

void RmHoverRow::paintEvent(QPaintEvent *)
{
    const auto &tk = AppTheme::tokens();
    QPainter p(this);
    // Selection takes precedence over hover.
    if (m_selected)
        p.fillRect(rect(), tk.selected);
    else if (m_hover && m_onTap)
        p.fillRect(rect(), tk.hover);
    if (m_selected) {
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath bar;
        // A 3-pixel bar inset 10 pixels at top and bottom; a 40-pixel row gives a 20-pixel bar,
        // and rows under 20 get none. The rounded rect is shifted left and clipped, so only its
        // right corners show rounded.
        const QRectF r(0, 10, 3, std::max(0, height() - 20));
        bar.addRoundedRect(r.adjusted(-3, 0, 0, 0), 3, 3);
        p.setClipRect(r);
        p.fillPath(bar, AppTheme::scheme().primary);
    }
}

} // namespace richmenu
