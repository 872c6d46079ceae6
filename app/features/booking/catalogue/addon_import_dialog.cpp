/*
 * Turns existing services and their variants into add-on candidates, marks each one with the first
 * reason it cannot be imported, and lets the user tick some and create them together.
 * addonImportCandidates builds the rows. AddonCandidateModel holds each row's problem and the
 * chosen keys. AddonCandidateList paints from the model and passes clicks to toggle.
 * AddonImportDialog keeps these in step: every model change calls refresh, and every store change
 * calls retake, which recomputes problems against the stored add-on names plus the names this
 * dialog made. setTaken must run once before problems mean anything, because the model starts with
 * none.
 */
#include "features/booking/catalogue/addon_import_dialog.h"

#include "features/booking/data/booking_store.h"
#include "theme/app_theme.h"
#include "theme/text_styles.h"
#include "features/booking/kit/booking_status.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/check_box.h"
#include "widgets/common/scroll_area.h"
#include "widgets/common/status_pill.h"
#include "widgets/common/text.h"
#include "widgets/common/toggle_switch.h"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace models;
using theme::AppTheme;

namespace booking {

namespace {

// Upper bound in pixels for the scroll area around the list; the constructor caps long lists with
// it.
constexpr int kListMax = 380;
// Longest time, in minutes, a candidate may add; it is the same 600 the editor's minute stepper
// allows.
constexpr qint64 kMinutesMax = 600;

// One-pixel rule in the theme's border colour, placed above and below the scrolling list.
QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFixedHeight(1);
    line->setStyleSheet(u"background: %1;"_s.arg(AppTheme::tokens().border.name()));
    return line;
}

} // namespace

// Keys are built so each row gets its own: a plain service gives s followed by its id, and a
// variant adds v and the variant id, or the variant name when it has no id. Example: service 12
// with variants 3 and 4 gives keys s12v3 and s12v4, named by the service name with the variant
// name in full-width brackets.
QList<AddonCandidate> addonImportCandidates(const QList<Service> &services, std::optional<qint64> excludeServiceId)
{
    QList<AddonCandidate> out;
    for (const Service &s : services) {
        // Unsaved services have no id to build a key from, so they give no candidate, and neither
        // does the excluded service.
        if (!s.id || (excludeServiceId && *s.id == *excludeServiceId))
            continue;
        // A service in the none resource mode gives no staff limit, even if resourceIds still
        // holds ids.
        const QList<qint64> ids = s.resourceMode == ResourceMode::none ? QList<qint64>() : s.resourceIds;
        const QString base = u"s"_s + QString::number(*s.id);
        if (s.variants.isEmpty()) {
            out.append({base, s.name, s.durationMin, s.price, ids, s.active});
            continue;
        }
        // Each variant takes the service's staff and active flag but its own duration and price.
        for (const ServiceVariant &v : s.variants)
            out.append({base + u"v"_s + (v.id ? QString::number(*v.id) : v.name), s.name + u"（"_s + v.name + u"）"_s,
                        v.duration, v.price, ids, s.active});
    }
    return out;
}

// Checks run in a fixed order and only the first failure is returned, so a duplicate name hides
// every other problem.
std::optional<QString> addonCandidateProblem(const AddonCandidate &c, const QSet<QString> &taken)
{
    const QString trimmed = c.name.trimmed();
    if (taken.contains(trimmed))
        return u"已有同名的加選項目"_s;
    // The 40 limit counts code points through toUcs4, so a character outside the basic plane
    // counts once, the same way the editor's name counter counts.
    if (trimmed.isEmpty() || c.name.toUcs4().size() > 40)
        return u"名稱需為 1–40 字"_s;
    if (c.minutes > kMinutesMax)
        return u"超過加選上限 10 小時"_s;
    // Example: 45 minutes passes and 47 fails here.
    if (c.minutes % 5 != 0)
        return u"時長需為 5 的倍數"_s;
    if (c.price > models::kAddonPriceMax)
        return u"價格超過上限"_s;
    return std::nullopt;
}

// ---- model

AddonCandidateModel::AddonCandidateModel(QList<AddonCandidate> candidates, QObject *parent)
    : QAbstractListModel(parent), m_candidates(std::move(candidates)), m_problems(m_candidates.size())
{
    // Problems start empty, so until setTaken runs every candidate counts as selectable.
    recount();
}

int AddonCandidateModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: any valid parent has no child rows.
    return parent.isValid() ? 0 : int(m_candidates.size());
}

QVariant AddonCandidateModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_candidates.size())
        return {};
    if (role == Qt::DisplayRole)
        return m_candidates.at(index.row()).name;
    // The check state follows ticked(), so a chosen row that has since gained a problem shows
    // unchecked.
    if (role == Qt::CheckStateRole)
        return ticked(index.row()) ? Qt::Checked : Qt::Unchecked;
    return {};
}

bool AddonCandidateModel::ticked(int row) const
{
    // A key can stay in m_chosen while its row has a problem; it counts again once the problem
    // clears.
    return !m_problems.at(row) && m_chosen.contains(m_candidates.at(row).key);
}

// Rebuilds both counters from scratch. m_selectable counts problem-free rows and m_chosenCount
// counts those whose key is chosen. Example: 4 rows, one with a problem and two others chosen,
// gives 3 selectable and 2 chosen.
void AddonCandidateModel::recount()
{
    m_chosenCount = 0;
    m_selectable = 0;
    for (qsizetype i = 0; i < m_candidates.size(); ++i) {
        if (m_problems.at(i))
            continue;
        ++m_selectable;
        m_chosenCount += m_chosen.contains(m_candidates.at(i).key) ? 1 : 0;
    }
}

// Every row's problem is recomputed and every row repainted, since a change in the taken names can
// affect any row.
void AddonCandidateModel::setTaken(const QSet<QString> &taken)
{
    for (qsizetype i = 0; i < m_candidates.size(); ++i)
        m_problems[i] = addonCandidateProblem(m_candidates.at(i), taken);
    recount();
    if (!m_candidates.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_candidates.size()) - 1));
}

void AddonCandidateModel::toggle(int row)
{
    // Rows with a problem cannot be toggled, which keeps them out of the chosen count.
    if (row < 0 || row >= m_candidates.size() || m_problems.at(row))
        return;
    const QString &key = m_candidates.at(row).key;
    // QSet::remove returns false when the key was absent, so an absent key is added and a present
    // one is removed.
    if (!m_chosen.remove(key))
        m_chosen.insert(key);
    recount();
    Q_EMIT dataChanged(index(row), index(row));
}

bool AddonCandidateModel::allChosen() const
{
    // Returns false when nothing is selectable, so the select-all box shows unchecked on a list
    // where every row has a problem.
    return m_selectable > 0 && m_chosenCount == m_selectable;
}

// Switches between choosing nothing and choosing every problem-free row: true clears the choice,
// false chooses all. Either way, keys chosen on rows that now have problems are dropped.
void AddonCandidateModel::toggleAll(bool allChosen)
{
    m_chosen.clear();
    if (!allChosen) {
        m_chosen.reserve(m_candidates.size());
        for (qsizetype i = 0; i < m_candidates.size(); ++i)
            if (!m_problems.at(i))
                m_chosen.insert(m_candidates.at(i).key);
    }
    recount();
    if (!m_candidates.isEmpty())
        Q_EMIT dataChanged(index(0), index(int(m_candidates.size()) - 1));
}

// Order follows the candidate list, and run creates the add-ons in this order.
QList<AddonCandidate> AddonCandidateModel::taken() const
{
    QList<AddonCandidate> out;
    for (qsizetype i = 0; i < m_candidates.size(); ++i)
        if (ticked(int(i)))
            out << m_candidates.at(i);
    return out;
}

// ---- list

AddonCandidateList::AddonCandidateList(core::BookingData *data, AddonCandidateModel *model, QWidget *parent)
    : QWidget(parent), m_data(data), m_model(model)
{
    setObjectName(u"addonImportList"_s);
    // The height is fixed to cover every row, at least one, because the surrounding scroll area
    // does the scrolling.
    setFixedHeight(std::max(1, model->rowCount()) * kRowHeight);
    connect(model, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &from, const QModelIndex &to) {
        // Only the band of the changed rows is repainted. Example: a change to rows 2 to 3
        // repaints y 108 to 215.
        update(QRect(0, from.row() * kRowHeight, width(), (to.row() - from.row() + 1) * kRowHeight));
    });
}

QSize AddonCandidateList::sizeHint() const
{
    return {560, m_model->rowCount() * kRowHeight};
}

void AddonCandidateList::setLimitStaff(bool on)
{
    // Decides whether factsText lists staff; the repaint makes every row's second line follow.
    m_limitStaff = on;
    update();
}

void AddonCandidateList::setLocked(bool locked)
{
    // While locked, clicks are ignored and the checkboxes of unticked rows are dimmed.
    m_locked = locked;
    update();
}

// Builds the second line of a row: the added time or none, the price or free, and then the staff
// limit when the limit switch is on and the service had staff. Staff the store no longer has show
// as # and their id.
QString AddonCandidateList::factsText(int row) const
{
    const AddonCandidate &c = m_model->candidate(row);
    QStringList parts;
    parts << (c.minutes != 0 ? u"+"_s + fmtMinutes(c.minutes) : u"不加時間"_s);
    parts << (c.price != 0 ? u"+"_s + fmtPrice(c.price) : u"免費"_s);
    if (m_limitStaff && !c.resourceIds.isEmpty()) {
        QStringList names;
        for (qint64 id : c.resourceIds) {
            const auto r = m_data ? m_data->resourceById(id) : std::nullopt;
            names << (r ? r->name : u"#"_s + QString::number(id));
        }
        parts << u"限 "_s + names.join(u"、"_s);
    }
    return parts.join(u"・"_s);
}

void AddonCandidateList::paintEvent(QPaintEvent *event)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const auto &scheme = AppTheme::scheme();
    // Only rows touching the dirty rect are painted. Example: a rect from y 100 to 200 covers rows
    // 1 to 3.
    const int first = std::max(0, event->rect().top() / kRowHeight);
    const int last = std::min(m_model->rowCount() - 1, event->rect().bottom() / kRowHeight);
    const QFont nameFont = theme::font(theme::TextStyle::bodyMedium, 0, 600);
    const QFont small = theme::font(theme::TextStyle::bodySmall);
    const QFontMetrics nfm(nameFont);
    const QFontMetrics sfm(small);
    // The pill size is measured once and reserved after the names of rows whose service is
    // inactive.
    const QSize pill = kit::StatusPill::pillSize(u"服務未開放"_s, false, false);
    for (int row = first; row <= last; ++row) {
        const AddonCandidate &c = m_model->candidate(row);
        const std::optional<QString> &problem = m_model->problem(row);
        const bool on = m_model->ticked(row);
        const bool usable = !problem && !m_locked;
        const int top = row * kRowHeight;
        const QRectF box(8, top + (kRowHeight - 18) / 2.0, 18, 18);
        // The checkbox dims only when the row is neither usable nor ticked, so ticked rows stay
        // bright while a run locks the list.
        p.setOpacity(usable || on ? 1.0 : 0.45);
        p.setPen(QPen(on ? scheme.primary : scheme.outline, 2));
        p.setBrush(on ? scheme.primary : QColor(Qt::transparent));
        p.drawRoundedRect(box.adjusted(1, 1, -1, -1), 3, 3);
        if (on)
            kit::paintIcon(&p, box.adjusted(2, 2, -2, -2), kit::Icon::check, scheme.onPrimary);
        // Rows with a problem fade their text as well.
        p.setOpacity(problem ? 0.6 : 1.0);
        const int left = 40;
        const int room = width() - left - 12;
        // The name loses the pill width plus an 8-pixel gap only when the pill is drawn.
        const int nameRoom = c.serviceActive ? room : std::max(0, room - pill.width() - 8);
        const QString name = nfm.elidedText(c.name, Qt::ElideRight, nameRoom);
        p.setFont(nameFont);
        p.setPen(scheme.onSurface);
        p.drawText(QRect(left, top + 8, nameRoom, 20), Qt::AlignLeft | Qt::AlignVCenter, name);
        if (!c.serviceActive)
            kit::StatusPill::paintPill(&p, QRectF(left + nfm.horizontalAdvance(name) + 8, top + 18 - pill.height() / 2.0,
                                                  pill.width(), pill.height()),
                                       u"服務未開放"_s, kit::StatusTone::neutral, std::nullopt, false);
        p.setFont(small);
        // A problem replaces the facts line and is drawn in the error colour.
        p.setPen(problem ? scheme.error : scheme.onSurfaceVariant);
        p.drawText(QRect(left, top + 29, room, 18), Qt::AlignLeft | Qt::AlignVCenter,
                   sfm.elidedText(problem.value_or(factsText(row)), Qt::ElideRight, room));
        p.setOpacity(1.0);
    }
}

void AddonCandidateList::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_locked || event->button() != Qt::LeftButton)
        return;
    const int row = int(event->position().y()) / kRowHeight;
    // toggle itself refuses rows that have a problem.
    if (row >= 0 && row < m_model->rowCount())
        m_model->toggle(row);
}

// ---- dialog

AddonImportDialog::AddonImportDialog(core::BookingData *data, std::optional<qint64> excludeServiceId, QWidget *parent)
    : QWidget(parent), m_data(data)
{
    setObjectName(u"addonImport"_s);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(10);
    // With no store there are no candidates, and the dialog shows only the empty message.
    m_model = new AddonCandidateModel(
        addonImportCandidates(data ? data->services() : QList<Service>(), excludeServiceId), this);
    // Owned here until the dialog's actions bar takes them.
    m_cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text, std::nullopt, this);
    m_cancel->setObjectName(u"addonImportCancel"_s);
    m_add = new kit::Button(QString(), kit::Button::Variant::filled, kit::Icon::check, this);
    m_add->setObjectName(u"addonImportAdd"_s);
    connect(m_add, &QAbstractButton::clicked, this, &AddonImportDialog::run);

    // The buttons are created before this early return, so the actions bar always gets them. On
    // this path m_all and the widgets after it stay null, refresh stops once the buttons are
    // updated, and Add stays disabled because nothing can be chosen.
    if (m_model->rowCount() == 0) {
        col->addWidget(new kit::Text(u"目前沒有其他服務項目可以加入。"_s, theme::TextStyle::bodyMedium,
                                     theme::Role::onSurfaceVariant, this));
        retake();
        refresh();
        return;
    }

    auto *head = new QHBoxLayout;
    m_all = new kit::CheckBox(u"全選"_s, this);
    m_all->setObjectName(u"addonImportAll"_s);
    // Tristate only so that refresh can show a partial choice; clicks go to toggleAll.
    m_all->setTristate(true);
    connect(m_all, &QCheckBox::clicked, this, [this] { toggleAll(); });
    head->addWidget(m_all);
    head->addStretch(1);
    m_count = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::textFaint, this);
    head->addWidget(m_count);
    col->addLayout(head);
    col->addWidget(divider(this));
    auto *scroll = new kit::ScrollArea(this);
    scroll->setWidgetResizable(true);
    m_list = new AddonCandidateList(data, m_model);
    scroll->setWidget(m_list);
    // The list height is the rows plus 2 pixels, capped at kListMax. Example: 5 rows give 272; 8
    // rows would give 434 and are capped at 380.
    scroll->setFixedHeight(std::min(kListMax, m_model->rowCount() * AddonCandidateList::kRowHeight + 2));
    col->addWidget(scroll);
    col->addWidget(divider(this));

    auto *limitRow = new QHBoxLayout;
    auto *limitTexts = new QVBoxLayout;
    limitTexts->setSpacing(2);
    limitTexts->addWidget(
        new kit::Text(u"限定人員跟著服務設定"_s, theme::TextStyle::labelLarge, theme::Role::onSurface, this));
    m_limitText = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::onSurfaceVariant, this);
    limitTexts->addWidget(m_limitText);
    limitRow->addLayout(limitTexts, 1);
    m_limit = new kit::ToggleSwitch(true, this);
    m_limit->setObjectName(u"addonImportLimit"_s);
    connect(m_limit, &QAbstractButton::toggled, this, [this](bool on) {
        m_list->setLimitStaff(on);
        refresh();
    });
    limitRow->addWidget(m_limit, 0, Qt::AlignVCenter);
    col->addLayout(limitRow);
    m_errorLabel = new kit::Text(QString(), theme::TextStyle::bodySmall, theme::Role::error, this);
    m_errorLabel->setWrapping(true);
    m_errorLabel->hide();
    col->addWidget(m_errorLabel);

    // Any change to the ticks updates the count, the Add label and the select-all state.
    connect(m_model, &QAbstractItemModel::dataChanged, this, [this] { refresh(); });
    if (data)
        connect(data, &core::BookingData::changed, this, [this] { retake(); });
    retake();
    refresh();
}

void AddonImportDialog::retake()
{
    // Names this dialog made stay taken even while the store's list does not show them.
    QSet<QString> taken = m_made;
    if (m_data)
        for (const Addon &a : m_data->catalogue().addons())
            taken.insert(a.name.trimmed());
    m_model->setTaken(taken);
}

QString AddonImportDialog::addLabel() const
{
    return m_add->text();
}

void AddonImportDialog::refresh()
{
    const int n = m_model->chosenCount();
    // While busy, the label shows progress as created out of the run size, for example 2 of 5.
    if (m_busy)
        m_add->setText(u"建立中（%1／%2）"_s.arg(m_created).arg(m_runSize));
    else
        m_add->setText(u"加入 %1 項"_s.arg(n));
    m_add->setBusy(m_busy);
    // Add needs at least one ticked row and no run in progress, and Cancel is locked during a run.
    m_add->setEnabled(!m_busy && n >= 1);
    m_cancel->setEnabled(!m_busy);
    // m_all is null when there were no candidates, and the controls below were not built.
    if (!m_all)
        return;
    m_count->setText(u"已選 %1 項"_s.arg(n));
    // Checked when every selectable row is ticked, partial when some are, otherwise unchecked.
    const Qt::CheckState state = m_model->allChosen() ? Qt::Checked : n > 0 ? Qt::PartiallyChecked : Qt::Unchecked;
    m_all->setCheckState(state);
    m_all->setEnabled(!m_busy && m_model->selectableCount() > 0);
    m_limit->setEnabled(!m_busy);
    m_limitText->setText(m_limit->isChecked() ? u"例如染髮只有兩位設計師會做，加選後也只有她們可以接"_s
                                              : u"所有人員都可以做這些加選"_s);
    m_list->setLocked(m_busy);
    m_errorLabel->setText(m_error.value_or(QString()));
    m_errorLabel->setVisible(m_error.has_value());
}

void AddonImportDialog::toggleAll()
{
    // The checkbox has already changed its own state on click, so refresh puts it back when
    // nothing may change.
    if (m_busy || m_model->selectableCount() == 0) {
        refresh();
        return;
    }
    // Passing the current all-chosen state clears a full choice and fills any other; the model's
    // dataChanged then runs refresh.
    m_model->toggleAll(m_model->allChosen());
}

void AddonImportDialog::run()
{
    if (m_busy || !m_data)
        return;
    const QList<AddonCandidate> taken = m_model->taken();
    if (taken.isEmpty())
        return;
    // The limit counts as on when there is no switch.
    const bool limit = !m_limit || m_limit->isChecked();
    QList<Addon> wanted;
    // Each ticked candidate becomes a new active add-on with sort 0 and the trimmed name; its
    // staff are copied only when the limit is on.
    for (const AddonCandidate &c : taken) {
        Addon a;
        a.name = c.name.trimmed();
        a.duration = c.minutes;
        a.price = c.price;
        if (limit)
            a.resourceIds = c.resourceIds;
        a.active = true;
        a.sort = 0;
        wanted << a;
    }
    // Busy state, progress and error are set before the call, so the label reads 0 of N straight
    // away.
    m_busy = true;
    m_error.reset();
    m_created = 0;
    m_runSize = int(wanted.size());
    refresh();
    QPointer<AddonImportDialog> self(this);
    // Each call of the progress is one request the Worker applied.
    auto applied = std::make_shared<int>(0);
    m_data->createAddons(
        wanted,
        [self, applied](int created) {
            // Each progress call adds to the shared tally that the failure handler reads; created
            // is the count shown in the label.
            ++*applied;
            if (!self)
                return;
            self->m_created = created;
            self->refresh();
        },
        this,
        [self, applied, wanted](const core::ApiResult<QList<Addon>> &r) {
            if (!self)
                return;
            // On success, done carries the created add-ons, and showAddonImportDialog closes the
            // dialog from it.
            if (r.ok()) {
                Q_EMIT self->done(r.value());
                return;
            }
            // What the Worker made before the failure is never made again,
            // whether or not the reload after it showed them.
            for (int i = 0; i < *applied && i < wanted.size(); ++i)
                self->m_made.insert(wanted.at(i).name);
            self->m_busy = false;
            // The run stops being busy and reports how many were made, followed by the error text.
            self->m_error = u"已建立 %1 項，其餘失敗："_s.arg(self->m_created) + bookingErrorText(r.error());
            // retake turns the made names into problems, and refresh unlocks the controls.
            self->retake();
            self->refresh();
        });
}

kit::AppDialog *showAddonImportDialog(QWidget *context, core::BookingData *data, std::optional<qint64> excludeServiceId,
                                      std::function<void(const QList<Addon> &)> done)
{
    // Without a context no dialog opens and done is never called.
    if (!context)
        return nullptr;
    auto *body = new AddonImportDialog(data, excludeServiceId);
    kit::AppDialog::Options options;
    options.subtitle = u"勾選現有的服務，直接建立成加選項目（時長、價格照服務設定，之後可以再改）。"_s;
    options.group = u"bookings"_s;
    options.width = 620;
    // The body's buttons move into the dialog's actions bar.
    options.actions = {body->cancelButton(), body->addButton()};
    auto *dialog = new kit::AppDialog(u"從服務項目加入"_s, kit::Icon::menu, body, options, context->window());
    dialog->setObjectName(u"addonImportDialog"_s);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Shared so the finished handler can read what done stored before the dialog was accepted.
    auto result = std::make_shared<QList<Addon>>();
    QObject::connect(body->cancelButton(), &QAbstractButton::clicked, dialog, &QDialog::reject);
    QObject::connect(body, &AddonImportDialog::done, dialog, [dialog, result](const QList<Addon> &created) {
        *result = created;
        dialog->accept();
    });
    // finished fires on accept and on reject, so done is called once per close, with an empty list
    // unless a run succeeded.
    QObject::connect(dialog, &QDialog::finished, dialog, [done, result](int code) {
        if (done)
            done(code == QDialog::Accepted ? *result : QList<Addon>());
    });
    dialog->open();
    return dialog;
}

} // namespace booking
