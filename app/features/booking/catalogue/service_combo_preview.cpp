// The service editor's combination preview, and the notice shown instead
// of the extras on older Workers.

#include "features/booking/catalogue/service_extras_sections.h"

#include "features/booking/data/booking_store.h"
#include "features/booking/data/service_extras_controller.h"
#include "theme/app_theme.h"
#include "theme/colors.h"
#include "features/booking/catalogue/addon_import_dialog.h"
#include "features/booking/catalogue/booking_addons_tab.h"
#include "features/booking/kit/booking_dialogs.h"
#include "features/booking/kit/booking_marks.h"
#include "features/booking/kit/booking_status.h"
#include "features/booking/kit/booking_views.h"
#include "features/booking/catalogue/service_editor_model.h"
#include "features/booking/kit/booking_form_parts.h"
#include "features/booking/catalogue/service_editor_page.h"
#include "widgets/common/button.h"
#include "widgets/common/flow_layout.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/spinner.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"

#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QVBoxLayout>

#include <array>

using namespace Qt::StringLiterals;
using namespace models;

namespace booking {

namespace {

// Not on its way out after a rebuild.
bool alive(const QWidget *w, const QWidget *top)
{
    // Walks from `w` up to, but not including, `top`. A true "gone" property on any widget along
    // the way excludes it, so widgets still parented under the body but flagged are skipped. A
    // null `w` counts as alive.
    for (; w && w != top; w = w->parentWidget())
        if (w->property("gone").toBool())
            return false;
    return true;
}

} // namespace

// ---- combination preview

namespace {

// A rounded card showing a label, a duration, a price and the parts joined by "＋". It keeps a flat
// text copy so lists of tiles can be read without inspecting child widgets.
class ComboTile : public QWidget
{
public:
    ComboTile(const QString &label, const ComboEstimate &e, bool highlighted, QWidget *parent = nullptr)
        : QWidget(parent), m_highlighted(highlighted)
    {
        setObjectName(u"comboTile"_s);
        auto *c = new QVBoxLayout(this);
        c->setContentsMargins(14, 12, 14, 12);
        c->setSpacing(4);
        auto *l = new kit::Text(label, theme::TextStyle::labelSmall, theme::Role::onSurfaceVariant);
        l->setTextStyle(theme::TextStyle::labelSmall, 0, 600);
        c->addWidget(l);
        auto *row = new QHBoxLayout;
        auto *minutes = new kit::Text(fmtMinutes(e.minutes), theme::TextStyle::titleLarge, theme::Role::onSurface);
        minutes->setTextStyle(theme::TextStyle::titleLarge, 0, 700);
        row->addWidget(minutes);
        row->addStretch(1);
        auto *amount = new kit::Text(fmtPrice(e.amount), theme::TextStyle::titleSmall, theme::Role::onSurface);
        amount->setTextStyle(theme::TextStyle::titleSmall, 0, 700);
        row->addWidget(amount);
        c->addLayout(row);
        if (!e.parts.isEmpty()) {
            auto *parts = mutedText(e.parts.join(u"＋"_s));
            // Caps the parts line at two text lines (plus 2 px) so a long combination cannot
            // stretch the tile.
            parts->setMaximumHeight(parts->fontMetrics().lineSpacing() * 2 + 2);
            c->addWidget(parts);
        }
        // Mirrors the visible content in display order, separated by spaces; `tileTexts` returns
        // this string.
        m_text = label + u' ' + fmtMinutes(e.minutes) + u' ' + fmtPrice(e.amount)
            + (e.parts.isEmpty() ? QString() : u' ' + e.parts.join(u"＋"_s));
        // `paintEvent` reads colours from the theme on every paint, so a repaint alone picks up a
        // new scheme.
        theme::whenThemeChanges(this, [this] { update(); });
    }
    QString text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const auto &t = theme::AppTheme::tokens();
        const auto &s = theme::AppTheme::scheme();
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const auto group = t.groupColor(u"bookings"_s);
        // A highlighted tile uses the bookings group colour at 25% opacity for its border and the
        // group's soft colour as its fill. A plain tile uses the neutral border and the low
        // surface colour.
        QColor border = m_highlighted ? group.color : t.border;
        if (m_highlighted)
            border.setAlphaF(0.25);
        p.setPen(QPen(border, 1));
        p.setBrush(m_highlighted ? group.soft : s.surfaceContainerLow);
        // The half-pixel inset keeps the 1 px antialiased pen inside the widget instead of
        // clipping at its edges.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }

private:
    bool m_highlighted;
    QString m_text;
};

} // namespace

// The body lives inside a titled section built by `wrapSection`. `sync` then fills it once, so the
// preview is complete before the first change signal.
ServiceComboPreview::ServiceComboPreview(ServiceEditorModel *model, QWidget *parent) : QWidget(parent), m_model(model)
{
    setObjectName(u"serviceComboPreview"_s);
    m_body = new QWidget;
    auto *box = new QVBoxLayout(m_body);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(theme::space::sm);
    wrapSection(this, u"組合試算"_s, u"依目前表單即時計算，尚未儲存也會更新"_s, kit::Icon::barChart, nullptr, {m_body});
    sync();
}

// Rebuilds the preview from the editor model's current, possibly unsaved, inputs. Resource ids are
// empty for direct services so staff pricing is ignored. The extras controller computes the
// shortest and longest combination from the form's duration and price.
void ServiceComboPreview::sync()
{
    core::BookingData *store = m_model->store();
    const auto &in = m_model->inputs();
    const bool none = in.mode == ResourceMode::none;
    const QList<qint64> ids = none ? QList<qint64>{} : m_model->resourceIdsOrdered();
    const QList<Addon> shop = store ? store->catalogue().addons() : QList<Addon>{};
    auto *extras = m_model->extras();
    const auto range = extras->combinationRange(
        in.duration, m_model->priceValue(), ids,
        [store](qint64 id) -> QString {
            if (store && store->resourceById(id))
                return store->resourceById(id)->name;
            return u"人員 #"_s + QString::number(id);
        },
        shop);
    // Counts only ordered add-on ids that match an active shop add-on; inactive or unknown ids do
    // not count.
    int activeAddons = 0;
    for (qint64 id : extras->orderedAddonIds(shop))
        for (const Addon &a : shop)
            if (a.id == id && a.active)
                ++activeAddons;
    QStringList pills;
    const int v = int(extras->rows().size());
    pills << (v ? u"%1 個方案"_s.arg(v) : u"沒有方案"_s);
    pills << (activeAddons ? u"%1 個加選"_s.arg(activeAddons) : u"沒有加選"_s);
    // The staff pill appears only when resources take part in the booking.
    if (!ids.isEmpty())
        pills << u"%1 位人員分價"_s.arg(extras->staffAdjust(ids).size());
    const int gaps = in.before + in.after;
    // The key joins both estimates' string forms, every pill text and the buffer total. Identical
    // keys skip the rebuild, so repeated change signals do not recreate the widgets.
    const QString key = range.first.toString() + u'|' + range.second.toString() + u'|' + pills.join(u',')
        + u'|' + QString::number(gaps);
    if (key == m_key)
        return;
    m_key = key;
    auto *box = static_cast<QVBoxLayout *>(m_body->layout());
    clearLayout(box);
    // When shortest and longest agree on minutes and amount, a single highlighted tile replaces
    // the pair, even if their parts differ. Otherwise the longest tile is the highlighted one.
    if (range.first.minutes == range.second.minutes && range.first.amount == range.second.amount) {
        box->addWidget(new ComboTile(u"只有一種組合"_s, range.first, true));
    } else {
        box->addWidget(new ComboTile(u"最短組合"_s, range.first, false));
        box->addWidget(new ComboTile(u"最長組合"_s, range.second, true));
    }
    auto *pillRow = new QWidget;
    auto *pr = new kit::FlowLayout(pillRow, 6, 6);
    for (const QString &p : std::as_const(pills)) {
        auto *pill = new kit::StatusPill(p, kit::StatusTone::neutral);
        pill->setObjectName(u"comboPill"_s);
        pr->addWidget(pill);
    }
    box->addWidget(pillRow);
    // The buffer note is added only when the buffers sum to more than zero.
    if (gaps > 0)
        box->addWidget(mutedText(u"另加前後間隔 %1 分鐘（只加在整段頭尾，顧客看不到）。"_s.arg(gaps)));
}

QStringList ServiceComboPreview::tileTexts() const
{
    QStringList out;
    // Tiles are found by object name; the cast holds because only `ComboTile` uses "comboTile"
    // under the body.
    for (auto *t : m_body->findChildren<QWidget *>(u"comboTile"_s))
        if (alive(t, m_body))
            out << static_cast<ComboTile *>(t)->text();
    return out;
}

QStringList ServiceComboPreview::pillTexts() const
{
    QStringList out;
    // Pills are matched by type and by the "comboPill" name, with flagged widgets skipped as for
    // tiles.
    for (auto *p : m_body->findChildren<kit::StatusPill *>(u"comboPill"_s))
        if (alive(p, m_body))
            out << p->label();
    return out;
}

// ---- upgrade notice

QString ServiceCombinationUpgradeSection::hintText(const QString &workerVersion)
{
    // An empty version string is shown as the word for an old release instead of a blank.
    return u"需要先把雲端客服更新到 0.9.0（目前 "_s + (workerVersion.isEmpty() ? u"舊版"_s : workerVersion)
        + u"）。在「設定 › 雲端客服」更新後就能設定方案、加選項目與人員分價。"_s;
}

// Only a warning hint is placed inside the section, in place of the extras editors.
ServiceCombinationUpgradeSection::ServiceCombinationUpgradeSection(const QString &workerVersion, QWidget *parent) : QWidget(parent)
{
    setObjectName(u"serviceV9Upgrade"_s);
    wrapSection(this, u"方案與加選"_s,
                u"同一項服務的多種時長／價格、加選項目（例如加刮痧、加洗髮）與不同人員的價格。"_s, kit::Icon::layers,
                nullptr, {new BookingHint(hintText(workerVersion), kit::Icon::systemUpdate, u"warn"_s)});
}

} // namespace booking
