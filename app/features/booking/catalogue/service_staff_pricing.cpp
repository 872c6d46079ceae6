// The service editor's staff pricing: a line per staff member with the
// minutes and price it adds to the service.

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

// ---- staff pricing

namespace {

constexpr int kStaffAvatar = 28;
constexpr int kStaffLead = kStaffAvatar + theme::space::sm;
// How many staff lines one turn of the event loop makes at most, and for
// how long it goes on (a line with its two fields is most of a millisecond).
constexpr int kLinesPerTurn = 8;
constexpr int kLineSliceMs = 6;

// Name, price, minutes and result after the avatar, shared 3:2:2:2.
std::array<QRect, 4> staffColumns(const QRect &r)
{
    const int gap = theme::space::sm;
    const int left = r.left() + kStaffLead;
    const int room = std::max(0, r.right() + 1 - left - 3 * gap);
    const int unit = room / 9;
    const std::array<int, 4> widths{room - 6 * unit, 2 * unit, 2 * unit, 2 * unit};
    std::array<QRect, 4> out;
    int x = left;
    for (int i = 0; i < 4; ++i) {
        out[i] = QRect(x, r.top(), widths[i], r.height());
        x += widths[i] + gap;
    }
    return out;
}

// The column titles over the staff lines, painted on the same grid.
class StaffPricingHead : public QWidget
{
public:
    StaffPricingHead()
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        theme::whenThemeChanges(this, [this] {
            updateGeometry();
            update();
        });
    }
    QSize sizeHint() const override
    {
        return {kStaffLead + 4 * 60, QFontMetrics(theme::font(theme::TextStyle::labelMedium)).height()};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setFont(theme::font(theme::TextStyle::labelMedium));
        p.setPen(theme::roleColor(theme::Role::onSurfaceVariant));
        const auto cols = staffColumns(rect());
        const std::array<QString, 4> titles{u"人員"_s, u"加價"_s, u"加減時間"_s, u"套用後"_s};
        for (int i = 0; i < 4; ++i)
            p.drawText(cols[i], Qt::AlignLeft | Qt::AlignVCenter,
                       p.fontMetrics().elidedText(titles[i], Qt::ElideRight, cols[i].width()));
    }
};

} // namespace

// One staff member: avatar, name and result painted, the two fields placed
// on the grid; no layout, so fifty of them cost little to lay out.
class StaffPricingLine : public QWidget
{
public:
    StaffPricingLine(const QString &name, const QColor &color, kit::TextField *price, kit::TextField *minutes)
        : m_name(name), m_letter(ResourceAvatar::letterOf(name)), m_color(color), m_price(price), m_minutes(minutes)
    {
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        setAccessibleName(name);
        price->setParent(this);
        minutes->setParent(this);
        theme::whenThemeChanges(this, [this] { update(); });
    }
    void setResult(const StaffResult &result)
    {
        if (result.text == m_result.text && result.error == m_result.error && result.muted == m_result.muted)
            return;
        m_result = result;
        setAccessibleDescription(result.text);
        update();
    }
    QSize sizeHint() const override
    {
        return {kStaffLead + 4 * 80, std::max({kStaffAvatar, m_price->sizeHint().height(), m_minutes->sizeHint().height()})};
    }
    QSize minimumSizeHint() const override { return {kStaffLead + 4 * 40, sizeHint().height()}; }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        const auto cols = staffColumns(rect());
        m_price->setGeometry(cols[1]);
        m_minutes->setGeometry(cols[2]);
    }
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const auto cols = staffColumns(rect());
        ResourceAvatar::paint(&p, QRectF(0, (height() - kStaffAvatar) / 2.0, kStaffAvatar, kStaffAvatar), m_letter,
                              m_color);
        p.setFont(theme::font(theme::TextStyle::labelLarge));
        p.setPen(theme::roleColor(theme::Role::onSurface));
        p.drawText(cols[0], Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(m_name, Qt::ElideRight, cols[0].width()));
        p.setFont(theme::font(theme::TextStyle::labelLarge, 0, m_result.muted ? 400 : 600));
        p.setPen(theme::roleColor(m_result.error ? theme::Role::error
                                               : m_result.muted ? theme::Role::onSurfaceVariant : theme::Role::onSurface));
        p.drawText(cols[3], Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(m_result.text, Qt::ElideRight, cols[3].width()));
    }

private:
    QString m_name;
    QString m_letter;
    QColor m_color;
    kit::TextField *m_price;
    kit::TextField *m_minutes;
    StaffResult m_result;
};

ServiceStaffPricingSection::ServiceStaffPricingSection(ServiceEditorModel *model, QWidget *parent)
    : QWidget(parent), m_model(model)
{
    setObjectName(u"serviceStaffPricing"_s);
    m_pill = new kit::StatusPill({}, kit::StatusTone::brand);
    m_body = new QWidget;
    auto *box = new QVBoxLayout(m_body);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(theme::space::sm);
    wrapSection(this, u"人員分價"_s,
                u"不同人員收費或速度不同時設定（例如資深設計師 +NT$200、熟手 −10 分）。只套用在方案（或服務本身），加選項目不受影響；留空＝不調整。"_s,
                kit::Icon::people, m_pill, {m_body});
    sync();
}

void ServiceStaffPricingSection::sync()
{
    core::BookingData *store = m_model->store();
    if (!store)
        return;
    const QList<qint64> ids = m_model->resourceIdsOrdered();
    QList<Resource> listed;
    QStringList parts{QString::number(isEnabled())};
    for (qint64 id : ids)
        if (const auto r = store->resourceById(id)) {
            listed << *r;
            parts << QString::number(id) + r->name + QString::number(r->active) + r->color;
        }
    const QString key = parts.join(u'|');
    // The lines (two fields for each of up to fifty staff) are made once the
    // section shows, not while the editor opens below it.
    if (key != m_key && (isVisible() || m_live)) {
        m_key = key;
        m_results.clear();
        m_note = nullptr;
        m_pending.clear();
        auto *box = static_cast<QVBoxLayout *>(m_body->layout());
        clearLayout(box);
        box->setEnabled(true);
        if (listed.isEmpty()) {
            box->addWidget(new BookingHint(u"先在「預約方式」勾選可做這項服務的人員或資源，就能分別設定價格與時間。"_s));
        } else {
            // Held until the last line is in, so the list is laid out once.
            box->setEnabled(false);
            box->addWidget(new StaffPricingHead);
            m_pending = listed;
            // Fifty lines are a hundred fields: while the editor opens, a
            // few turns of the event loop make them, so none is a hitch.
            // In sight (a resource ticked), the list changes in one turn.
            if (m_sliced)
                makeSomeLines();
            else
                makeAllLines();
        }
    }
    syncResults();
}

bool ServiceStaffPricingSection::linesMade() const
{
    return m_pending.isEmpty();
}

void ServiceStaffPricingSection::makeAllLines()
{
    while (!m_pending.isEmpty())
        makeSomeLines(false);
}

void ServiceStaffPricingSection::makeSomeLines(bool timed)
{
    if (m_pending.isEmpty())
        return;
    core::ServiceExtrasController *extras = m_model->extras();
    auto *box = static_cast<QVBoxLayout *>(m_body->layout());
    QElapsedTimer turn;
    turn.start();
    int made = 0;
    do {
        ++made;
        const Resource r = m_pending.takeFirst();
        const qint64 id = *r.id;
        const core::StaffAdjustRow &row = extras->staffRow(id);
        const auto numberField = [](const QString &text, const QString &objectName) {
            auto *f = new kit::TextField;
            f->setObjectName(objectName);
            f->setPlaceholder(u"0"_s);
            f->editor()->setMaxLength(8);
            f->editor()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
            f->setText(text);
            connect(f->editor(), &QLineEdit::textEdited, f, [f](const QString &t) {
                const QString kept = signedInput(t);
                if (kept != t)
                    f->setText(kept);
            });
            return f;
        };
        auto *price = numberField(row.price, u"staffPrice"_s);
        price->addLeadingWidget(affix(u"NT$ "_s));
        auto *minutes = numberField(row.minutes, u"staffMinutes"_s);
        minutes->addTrailingWidget(affix(u"分"_s));
        connect(price->editor(), &QLineEdit::textChanged, this,
                [extras, id](const QString &t) { extras->setStaffPrice(id, t); });
        connect(minutes->editor(), &QLineEdit::textChanged, this,
                [extras, id](const QString &t) { extras->setStaffMinutes(id, t); });
        auto *line = new StaffPricingLine(r.name + (r.active ? QString() : u"（停用）"_s), resourceColor(r), price,
                                          minutes);
        line->setObjectName(u"staffLine_%1"_s.arg(id));
        // Hidden until the list is whole: the held layout has not placed it.
        line->hide();
        m_body->layout()->addWidget(line);
        // Its style now, in this slice, not all fifty when they show.
        line->ensurePolished();
        m_results.insert(id, line);
    } while (!m_pending.isEmpty() && (!timed || (made < kLinesPerTurn && turn.elapsed() < kLineSliceMs)));
    if (!m_pending.isEmpty()) {
        if (!m_slicing) {
            m_slicing = true;
            QTimer::singleShot(0, this, [this] {
                m_slicing = false;
                makeSomeLines();
                syncResults();
            });
        }
        return;
    }
    m_note = mutedText({});
    box->addWidget(m_note);
    for (StaffPricingLine *line : std::as_const(m_results))
        line->show();
    box->setEnabled(true);
    box->invalidate();
    // The layouts above keep the list's old height until their next pass:
    // told now, a jump or a fitting of the column right after sees it whole.
    for (QWidget *w = m_body; w && !w->isWindow(); w = w->parentWidget())
        w->updateGeometry();
    Q_EMIT linesDone();
}

void ServiceStaffPricingSection::syncResults()
{
    core::ServiceExtrasController *extras = m_model->extras();
    const QList<qint64> ids = m_model->resourceIdsOrdered();
    const auto [baseMinutes, basePrice] = m_model->baseCombo();
    for (auto it = m_results.cbegin(); it != m_results.cend(); ++it) {
        const StaffAdjust v = extras->staffRow(it.key()).value();
        const StaffResult res = staffResultText(baseMinutes, basePrice, v.price, v.minutes);
        it.value()->setResult(res);
    }
    if (m_note)
        m_note->setText(u"「套用後」以第一個方案（沒有方案時用服務本身）的 "_s + fmtMinutes(baseMinutes) + u"・"_s
                        + fmtPrice(basePrice) + u" 計算。負數＝減價或縮短時間。"_s);
    const qsizetype k = extras->staffAdjust(ids).size();
    m_pill->setLabel(u"%1 位有調整"_s.arg(k));
    m_pill->setVisible(k > 0);
}

void ServiceStaffPricingSection::makeLines(bool sliced)
{
    m_live = true;
    m_sliced = sliced;
    sync();
    m_sliced = false;
}

void ServiceStaffPricingSection::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    sync();
}

} // namespace booking
