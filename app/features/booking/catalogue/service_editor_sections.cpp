// The service editor's lower sections: how a service is booked with its
// resource picker, the slot rules, the form's questions and the service's own
// hours.

#include "features/booking/catalogue/service_editor_page.h"

#include "features/booking/data/booking_store.h"
#include "theme/colors.h"
#include "features/booking/kit/booking_dialogs.h"
#include "features/booking/catalogue/booking_editor_page.h"
#include "features/booking/kit/booking_form_parts.h"
#include "features/booking/kit/booking_marks.h"
#include "features/booking/kit/booking_status.h"
#include "features/booking/kit/booking_views.h"
#include "features/booking/catalogue/resource_editor.h"
#include "features/booking/hours/public/schedule_editor.h"
#include "features/booking/catalogue/service_editor_model.h"
#include "features/booking/catalogue/service_editor_parts.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/button.h"
#include "widgets/common/editor_form.h"
#include "widgets/common/check_box.h"
#include "widgets/common/choice_chips.h"
#include "widgets/common/date_range_picker.h"
#include "widgets/common/icon_view.h"
#include "widgets/common/segmented_control.h"
#include "widgets/common/text.h"
#include "widgets/common/text_field.h"
#include "widgets/common/toggle_switch.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace models;

namespace booking {

QWidget *ServiceEditorPage::buildMode()
{
    // The segment ids are the wire names of the three modes, and the first selection is the wire
    // name of the model's mode; the changed handler parses the id back.
    auto *segments = new kit::SegmentedControl(
        {{u"none"_s, u"直接預約服務"_s, kit::Icon::calendarCheck, {}},
         {u"auto"_s, u"自動安排資源"_s, kit::Icon::swap, {}},
         {u"choose"_s, u"讓顧客選擇"_s, kit::Icon::person, {}}},
        wireOf(m_model->inputs().mode));
    segments->setObjectName(u"serviceMode"_s);
    // A tap only edits the model; the sync closure below sets the segment from the model, so the
    // model's mode is what shows.
    connect(segments, &kit::SegmentedControl::changed, this, [this](const QString &id) {
        m_model->edit([&](auto &i) { i.mode = parseResourceMode(id); });
    });
    auto *hint = new BookingHint({}, kit::Icon::kbBulb);
    // Capacity is 1 to 500 places per slot, bound to the model's capacity input. Its box is shown
    // only for direct booking.
    auto *capacity = new BookingIntStepper(u"每個時段的名額"_s, m_model->inputs().capacity, 1, 500, nullptr, u"位"_s);
    capacity->setObjectName(u"serviceCapacity"_s);
    bindStepper(capacity, &ServiceEditorModel::Inputs::capacity);
    capacity->setMaximumWidth(360);
    auto *capacityHelp = mutedText({});
    auto *capacityBox = column({capacity, capacityHelp}, theme::space::xs);
    // The host starts empty; syncResourcePicker fills it from the store's resources whenever a
    // resource mode is shown.
    m_pickerHost = new QWidget;
    m_pickerHost->setObjectName(u"serviceResourcePicker"_s);
    auto *pickerColumn = new QVBoxLayout(m_pickerHost);
    pickerColumn->setContentsMargins(0, 0, 0, 0);
    pickerColumn->setSpacing(theme::space::md);
    // This closure is kept in m_syncs and rewrites the segment, the hint, the capacity help, which
    // of capacity or picker shows, and the picker itself, all from the model's current inputs.
    m_syncs << [this, segments, hint, capacityHelp, capacityBox] {
        const auto &i = m_model->inputs();
        segments->setCurrent(wireOf(i.mode));
        switch (i.mode) {
        case ResourceMode::none:
            hint->setMessage(u"顧客直接預約這項服務本身，不分人員或場地。適合團體課程、活動報名、一人店。每個時段可以有多個名額，時段在下方「可預約時段」設定。"_s);
            break;
        case ResourceMode::auto_:
            hint->setMessage(u"顧客只選服務與時間，系統從下面勾選的資源中自動安排有空的一個（例如任一位設計師、任一間包廂）。"_s);
            break;
        case ResourceMode::choose:
            hint->setMessage(u"顧客先選擇資源（例如指定設計師、指定包廂），再選時間。也可以選「不指定」由系統安排。"_s);
            break;
        }
        // For example, capacity 1 shows the one-person text, while capacity 8 puts 8 into both
        // places of the course example.
        capacityHelp->setText(i.capacity == 1 ? u"同一時段只接一位（一人店）"_s
                                              : u"例如課程 %1 人：同一時段最多 %1 位"_s.arg(i.capacity));
        // Capacity belongs only to direct booking; the picker belongs only to the two resource
        // modes.
        capacityBox->setVisible(i.mode == ResourceMode::none);
        m_pickerHost->setVisible(i.mode != ResourceMode::none);
        syncResourcePicker();
    };
    auto *section = new BookingFormSection(u"預約方式"_s, u"決定顧客「約的是什麼」。"_s, kit::Icon::route, nullptr,
                                           {segments, hint, capacityBox, m_pickerHost});
    section->setObjectName(u"serviceModeSection"_s);
    return section;
}

void ServiceEditorPage::syncResourcePicker()
{
    const auto &in = m_model->inputs();
    // Direct booking has no picker to refresh; the sync closure has already hidden its host.
    if (in.mode == ResourceMode::none)
        return;
    core::BookingData *store = m_model->store();
    QList<Resource> candidates;
    // Resources without an id are skipped, because chips and selections are keyed by id. A null
    // store gives no candidates, which leads to the empty hint and the add button.
    if (store)
        for (const Resource &r : store->resources())
            if (r.id)
                candidates.append(r);
    // The chosen resources are not part of the key: a tap updates the chips
    // in place instead of building them again.
    QStringList keyParts{wireOf(in.mode), QString::number(isEnabled())};
    for (const Resource &r : std::as_const(candidates))
        keyParts << QString::number(*r.id) + r.name + QString::number(r.capacity) + QString::number(r.active);
    const QString key = keyParts.join(u'|');
    if (key != m_pickerKey) {
        m_pickerKey = key;
        buildResourcePicker(candidates);
    }
    if (m_pickerLabel)
        m_pickerLabel->setText(u"已選 %1 個。每個資源依自己的時段與「同時可接組數」計算是否有空。"_s.arg(in.resources.size()));
    if (m_pickerNone)
        m_pickerNone->setVisible(in.resources.isEmpty());
    // For each type group, all holds only when every id of the group is selected, and the button
    // text flips on it. The chips are touched only when their selection differs from the model's.
    for (const PickerGroup &g : std::as_const(m_pickerGroups)) {
        QStringList selected;
        bool all = true;
        for (qint64 id : g.ids) {
            all &= in.resources.contains(id);
            if (in.resources.contains(id))
                selected << QString::number(id);
        }
        g.toggleAll->setText(all ? u"全不選"_s : u"全選"_s);
        if (g.chips->selected() != selected)
            g.chips->setSelected(selected);
    }
}

void ServiceEditorPage::buildResourcePicker(const QList<Resource> &candidates)
{
    const auto &in = m_model->inputs();
    auto *box = static_cast<QVBoxLayout *>(m_pickerHost->layout());
    // The old widgets are cleared and the stored pointers reset first, because the
    // empty-candidates path below creates no label, warning or groups.
    clearLayout(box);
    m_pickerGroups.clear();
    m_pickerLabel = nullptr;
    m_pickerNone = nullptr;
    // With no candidates there is a warning and an add button, but no label or chips.
    // m_pickerLabel and m_pickerNone stay null, which the checks in syncResourcePicker allow for.
    if (candidates.isEmpty()) {
        box->addWidget(new BookingHint(u"還沒有任何資源。請先新增人員、包廂或設備，或改用「直接預約服務」。"_s,
                                       kit::Icon::warning, u"warn"_s));
        auto *add = new kit::Button(u"新增資源"_s, kit::Button::Variant::outlined, kit::Icon::add);
        add->setObjectName(u"serviceAddResource"_s);
        connect(add, &QAbstractButton::clicked, this, [this] {
            // The resource editor answers later, possibly after this page has closed, so the page
            // is held weakly. A resource saved with an id is added to the selection.
            QPointer<ServiceEditorPage> self(this);
            showResourceEditor(this, m_model->store(), std::nullopt, std::nullopt,
                               [self](const std::optional<Resource> &saved) {
                                   if (self && saved && saved->id)
                                       self->m_model->edit([&](auto &i) { i.resources.insert(*saved->id); });
                               });
        });
        box->addWidget(add, 0, Qt::AlignLeft);
        return;
    }
    // The label's help is a single space so that it has a second Text, which is picked up here and
    // later rewritten with the selected count. Without that second Text, no count is shown.
    auto *label = new BookingFieldLabel(in.mode == ResourceMode::auto_ ? u"可安排的資源 *"_s : u"顧客可選的資源 *"_s,
                                        u" "_s);
    const auto texts = label->findChildren<kit::Text *>();
    m_pickerLabel = texts.size() > 1 ? texts.at(1) : nullptr;
    box->addWidget(label);
    m_pickerNone = new kit::Text(u"請至少選一個資源"_s, theme::TextStyle::bodySmall, theme::Role::error);
    m_pickerNone->setObjectName(u"serviceNoResource"_s);
    box->addWidget(m_pickerNone);
    // Groups follow this fixed type order, and a type with no candidates gets no head and no
    // chips.
    for (ResourceType type : {ResourceType::staff, ResourceType::room, ResourceType::seat, ResourceType::equipment,
                              ResourceType::other}) {
        QList<Resource> ofType;
        for (const Resource &r : std::as_const(candidates))
            if (r.type == type)
                ofType.append(r);
        if (ofType.isEmpty())
            continue;
        auto *head = new QWidget;
        auto *hr = new QHBoxLayout(head);
        hr->setContentsMargins(0, 0, 0, 0);
        hr->setSpacing(theme::space::sm);
        auto *icon = new kit::IconView(resourceTypeIcon(type), 18, theme::colorOf(theme::Role::onSurfaceVariant));
        hr->addWidget(icon);
        hr->addWidget(new kit::Text(labelOf(type), theme::TextStyle::labelLarge, theme::Role::onSurface));
        auto *toggleAll = new kit::Button(u"全選"_s, kit::Button::Variant::text);
        toggleAll->setObjectName(u"serviceTypeAll_"_s + wireOf(type));
        hr->addWidget(toggleAll);
        hr->addStretch(1);
        QList<qint64> ids;
        for (const Resource &r : std::as_const(ofType))
            ids.append(*r.id);
        // Select-all works on this type's ids only: if every one is selected, all are removed;
        // otherwise the missing ones are added. Other types' selections are untouched.
        connect(toggleAll, &QAbstractButton::clicked, this, [this, ids] {
            m_model->edit([&](auto &i) {
                bool all = true;
                for (qint64 id : ids)
                    all &= i.resources.contains(id);
                for (qint64 id : ids) {
                    if (all)
                        i.resources.remove(id);
                    else
                        i.resources.insert(id);
                }
            });
        });
        box->addWidget(head);
        QList<kit::ChoiceChips::Choice> choices;
        QStringList selected;
        for (const Resource &r : std::as_const(ofType)) {
            QString text = r.name;
            // The group count is added only from 2 upward; inactive resources stay listed but are
            // marked.
            if (r.capacity >= 2)
                text += u"（%1 組）"_s.arg(r.capacity);
            if (!r.active)
                text += u"・停用"_s;
            choices.append({QString::number(*r.id), text, std::nullopt, std::nullopt, resourceColor(r)});
            if (in.resources.contains(*r.id))
                selected << QString::number(*r.id);
        }
        auto *chips = new ResourceChips(choices, selected, kit::ChoiceChips::Mode::multiple);
        chips->setObjectName(u"serviceResources_"_s + wireOf(type));
        // Each chip group owns only its own ids: every id is added or removed by whether the
        // chosen list holds it, so the other groups' selections survive a tap here.
        connect(chips, &kit::ChoiceChips::selectionChanged, this, [this, ids](const QStringList &chosen) {
            m_model->edit([&](auto &i) {
                for (qint64 id : ids) {
                    if (chosen.contains(QString::number(id)))
                        i.resources.insert(id);
                    else
                        i.resources.remove(id);
                }
            });
        });
        box->addWidget(chips);
        // The group is kept so syncResourcePicker can update its button text and selection without
        // rebuilding it.
        m_pickerGroups.append({ids, toggleAll, chips});
    }
}

QWidget *ServiceEditorPage::buildRules()
{
    // The rules section stacks interval, per-booking quantity, date window, notice limits,
    // approval and phone, and note rows in this order.
    QList<QWidget *> rows = buildIntervalRows();
    rows << buildMaxQtyRow();
    rows << buildWindowRows();
    rows << buildLimitRows();
    rows << buildApprovalRows();
    rows << buildAskNoteRow();
    auto *section = new BookingFormSection(
        u"時段設定"_s, u"控制顧客能選哪些開始時間、一次可以約幾位，以及這項服務是否沿用全店規則。"_s,
        kit::Icon::tune, nullptr, rows);
    section->setObjectName(u"serviceRules"_s);
    return section;
}

QList<QWidget *> ServiceEditorPage::buildIntervalRows()
{
    auto *intervalLabel = new BookingFieldLabel(u"開始時間間隔"_s, {});
    QList<kit::ChoiceChips::Choice> choices;
    // Preset chips use their minutes as ids, so a selection parses straight back to the interval;
    // custom has its own id.
    for (int m : kServiceIntervals)
        choices.append({QString::number(m), serviceIntervalLabel(m), std::nullopt, std::nullopt});
    choices.append({u"custom"_s, u"自訂…"_s, std::nullopt, kit::Icon::editNote});
    auto *chips = new kit::ChoiceChips(choices, {}, kit::ChoiceChips::Mode::single);
    chips->setObjectName(u"serviceInterval"_s);
    connect(chips, &kit::ChoiceChips::selectionChanged, this, [this](const QStringList &ids) {
        // Selections made by the sync closure are ignored here, so redrawing the chips from the
        // model never writes back into it.
        if (m_syncing)
            return;
        const QString id = ids.value(0);
        // Tapping custom, or clearing the selection, first resyncs the chips to the model's
        // interval and then opens the dialog. The interval changes only if the dialog is
        // confirmed.
        if (id == "custom"_L1 || id.isEmpty()) {
            sync();
            customInterval();
            return;
        }
        m_model->edit([&](auto &i) { i.interval = id.toInt(); });
    });
    auto *intervalHelp = mutedText({});
    m_syncs << [this, chips, intervalHelp] {
        const auto &i = m_model->inputs();
        // An interval outside the presets selects the custom chip and puts its minutes on that
        // chip; for example, a model interval of 45 that isn't a preset reads as custom with 45.
        const bool preset = kServiceIntervals.contains(i.interval);
        chips->setSelected({preset ? QString::number(i.interval) : u"custom"_s});
        if (auto *custom = chips->chip(u"custom"_s))
            custom->setText(preset ? u"自訂…"_s : u"自訂：%1 分"_s.arg(i.interval));
        intervalHelp->setText(u"每隔多久提供一個開始時間，從開店時間起算。例如 10:00 開店、30 分鐘＝10:00、10:30、11:00…（服務 "_s
                              + fmtMinutes(i.duration) + u"）。預約之間要留空檔，請設定上方的「預約後間隔」。"_s);
    };
    return {column({intervalLabel, intervalHelp}, theme::space::xs), chips};
}

QWidget *ServiceEditorPage::buildMaxQtyRow()
{
    // Each booking may take from 1 to 50 people, bound to the model's maxQty input.
    auto *maxQty = new BookingIntStepper(u"每筆最多可預約人數"_s, m_model->inputs().maxQty, 1, 50, nullptr, u"位"_s);
    maxQty->setObjectName(u"serviceMaxQty"_s);
    bindStepper(maxQty, &ServiceEditorModel::Inputs::maxQty);
    maxQty->setMaximumWidth(360);
    auto *maxQtyHelp = mutedText({});
    m_syncs << [this, maxQtyHelp] {
        const int n = m_model->inputs().maxQty;
        // For example, n of 1 gives the single-person text, while n of 4 tells the customer they
        // can book 1 to 4 people.
        maxQtyHelp->setText(n == 1 ? u"每筆預約只算 1 位"_s : u"顧客可一次預約 1–%1 位，會佔用相同數量的名額"_s.arg(n));
    };
    return column({maxQty, maxQtyHelp}, theme::space::xs);
}

QList<QWidget *> ServiceEditorPage::buildWindowRows()
{
    auto *windowLabel = new BookingFieldLabel(u"可預約期間"_s, u"只在某段日期開放（例如期間限定活動）。不設定＝長期開放。"_s);
    auto *windowButton = new kit::Button({}, kit::Button::Variant::outlined, kit::Icon::event);
    windowButton->setObjectName(u"serviceWindow"_s);
    auto *clear = new kit::Button(u"清除"_s, kit::Button::Variant::text);
    clear->setObjectName(u"serviceWindowClear"_s);
    auto *windowRow = new QWidget;
    auto *wr = new QHBoxLayout(windowRow);
    wr->setContentsMargins(0, 0, 0, 0);
    wr->setSpacing(theme::space::sm);
    wr->addWidget(windowButton);
    wr->addWidget(clear);
    wr->addStretch(1);
    connect(clear, &QAbstractButton::clicked, this, [this] {
        // Clearing both ends leaves the service open with no date window.
        m_model->edit([](auto &i) {
            i.windowFrom.reset();
            i.windowTo.reset();
        });
    });
    connect(windowButton, &QAbstractButton::clicked, this, [this] {
        const QDate today = core::taipeiToday().date();
        kit::DateRangeOptions o;
        o.help = u"只在這段期間開放預約"_s;
        o.confirmLabel = u"套用"_s;
        // The picker offers dates from the first day of last year to the last day of three years
        // on.
        o.first = QDate(today.year() - 1, 1, 1);
        o.last = QDate(today.year() + 3, 12, 31);
        o.today = today;
        const auto &i = m_model->inputs();
        // The picker starts on the current window only when both ends are set; a half-set window
        // opens with no initial range.
        if (i.windowFrom && i.windowTo)
            o.initial = {*i.windowFrom, *i.windowTo};
        QPointer<ServiceEditorPage> self(this);
        // The picker answers later, so the page is held weakly; a cancelled pick gives no range
        // and leaves the model unchanged.
        kit::pickDateRange(this, o, [self](std::optional<kit::DateRange> range) {
            if (!self || !range)
                return;
            self->m_model->edit([&](auto &v) {
                v.windowFrom = range->from;
                v.windowTo = range->to;
            });
        });
    });
    m_syncs << [this, windowButton, clear] {
        const auto &i = m_model->inputs();
        // Either end being set counts as a window, and a missing end reads as unlimited on the
        // button.
        const bool any = i.windowFrom || i.windowTo;
        const auto end = [](const std::optional<QDate> &d) {
            return d ? fmtDateWithWeekday(QDateTime(*d, QTime(0, 0))) : u"不限"_s;
        };
        windowButton->setText(any ? end(i.windowFrom) + u" – "_s + end(i.windowTo) : u"不限期間（設定…）"_s);
        clear->setVisible(any);
    };
    return {windowLabel, windowRow};
}

QList<QWidget *> ServiceEditorPage::buildLimitRows()
{
    const auto &in = m_model->inputs();
    // The shop's settings are read once, when the rows are made, for the switch row's summary
    // text. A null store gives default settings.
    const BookingSettings shop = m_model->store() ? m_model->store()->settings() : BookingSettings{};
    auto *useShop = new kit::ToggleSwitch(in.useShopLimits);
    useShop->setObjectName(u"serviceUseShopLimits"_s);
    kit::Field<bool> *useShopField =
        bindSwitch(useShop, [this](bool on) { m_model->edit([&](auto &i) { i.useShopLimits = on; }); });
    auto *useShopRow = switchRow(u"提前時間與最遠天數使用全店設定"_s,
                                 u"全店：至少提前 "_s + fmtMinutes(shop.minNoticeMinutes) + u"、最遠 "_s
                                     + QString::number(shop.maxDaysAhead) + u" 天"_s,
                                 useShop, kit::Icon::store);
    m_notice = new ServiceField(u"最短提前時間"_s, u"距離現在不足此時間的時段不開放（1440＝1 天）"_s, {});
    m_notice->setObjectName(u"serviceNotice"_s);
    digitsOnly(m_notice->field(), 5);
    m_notice->field()->addTrailingWidget(affix(u"分鐘"_s));
    // The model keeps the raw typed text; m_notice and m_maxDays are the fields that save checks.
    bindText(m_notice, in.notice, [this](const QString &t) { m_model->edit([&](auto &i) { i.notice = t; }); });
    m_maxDays = new ServiceField(u"最遠可預約"_s, u"只開放今天起幾天內"_s, {});
    m_maxDays->setObjectName(u"serviceMaxDays"_s);
    digitsOnly(m_maxDays->field(), 3);
    m_maxDays->field()->addTrailingWidget(affix(u"天"_s));
    bindText(m_maxDays, in.maxDays, [this](const QString &t) { m_model->edit([&](auto &i) { i.maxDays = t; }); });
    auto *limits = new BookingPair(m_notice, m_maxDays);
    // With shop limits on, the service's own notice and max-days fields are hidden.
    m_syncs << [this, useShopField, limits] {
        useShopField->show(m_model->inputs().useShopLimits);
        limits->setVisible(!m_model->inputs().useShopLimits);
    };
    return {useShopRow, limits};
}

QList<QWidget *> ServiceEditorPage::buildApprovalRows()
{
    const auto &in = m_model->inputs();
    // The single-space help gives the label a second Text, which helpOf below finds and the sync
    // rewrites.
    auto *approvalLabel = new BookingFieldLabel(u"確認方式"_s, u" "_s);
    auto *approval = new kit::SegmentedControl({{u"default"_s, u"依全店設定"_s, std::nullopt, {}},
                                                {u"auto"_s, u"自動確認"_s, std::nullopt, {}},
                                                {u"manual"_s, u"人工確認"_s, std::nullopt, {}}},
                                               wireOf(in.approval));
    approval->setObjectName(u"serviceApproval"_s);
    connect(approval, &kit::SegmentedControl::changed, this, [this](const QString &id) {
        m_model->edit([&](auto &i) { i.approval = parseApprovalMode(id); });
    });
    auto *phoneLabel = new BookingFieldLabel(u"LINE 預約時詢問電話"_s, u" "_s);
    auto *phone = new kit::SegmentedControl({{u"shop"_s, u"依全店設定"_s, std::nullopt, {}},
                                             {u"yes"_s, u"要"_s, std::nullopt, {}},
                                             {u"no"_s, u"不要"_s, std::nullopt, {}}},
                                            in.askPhone ? (*in.askPhone ? u"yes"_s : u"no"_s) : u"shop"_s);
    phone->setObjectName(u"serviceAskPhone"_s);
    connect(phone, &kit::SegmentedControl::changed, this, [this](const QString &id) {
        m_model->edit([&](auto &i) {
            // Choosing shop clears the override, while yes or no stores an explicit bool.
            i.askPhone = id == "shop"_L1 ? std::nullopt : std::optional<bool>(id == "yes"_L1);
        });
    });
    // The labels' help is their second text.
    const auto helpOf = [](QWidget *label) {
        const auto texts = label->findChildren<kit::Text *>();
        return texts.size() > 1 ? texts.at(1) : nullptr;
    };
    kit::Text *approvalHelp = helpOf(approvalLabel);
    kit::Text *phoneHelp = helpOf(phoneLabel);
    m_syncs << [this, approval, phone, approvalHelp, phoneHelp] {
        const auto &i = m_model->inputs();
        // The settings are read on each sync, so the default options' help names the shop's
        // current choice.
        const BookingSettings s = m_model->store() ? m_model->store()->settings() : BookingSettings{};
        approval->setCurrent(wireOf(i.approval));
        phone->setCurrent(i.askPhone ? (*i.askPhone ? u"yes"_s : u"no"_s) : u"shop"_s);
        if (approvalHelp) {
            switch (i.approval) {
            case ApprovalMode::byDefault:
                approvalHelp->setText(u"依全店設定（目前："_s + (s.autoConfirm ? u"自動確認"_s : u"需店家確認"_s)
                                      + u"）"_s);
                break;
            case ApprovalMode::auto_:
                approvalHelp->setText(u"顧客送出後預約立即成立"_s);
                break;
            case ApprovalMode::manual:
                approvalHelp->setText(u"顧客送出後為「待確認」，需由店家確認或拒絕"_s);
                break;
            }
        }
        if (phoneHelp) {
            if (!i.askPhone)
                phoneHelp->setText(u"依全店設定（目前："_s + (s.askPhone ? u"要詢問"_s : u"不詢問"_s)
                                   + u"）。已留過電話的顧客不會再問。"_s);
            else
                phoneHelp->setText(*i.askPhone ? u"顧客沒有留過電話時，會請他輸入手機號碼"_s : u"不詢問電話"_s);
        }
    };
    return {approvalLabel, approval, phoneLabel, phone};
}

QWidget *ServiceEditorPage::buildAskNoteRow()
{
    auto *askNote = new kit::ToggleSwitch(m_model->inputs().askNote);
    askNote->setObjectName(u"serviceAskNote"_s);
    kit::Field<bool> *field = bindSwitch(askNote, [this](bool on) { m_model->edit([&](auto &i) { i.askNote = on; }); });
    m_syncs << [this, field] { field->show(m_model->inputs().askNote); };
    return switchRow(u"詢問備註"_s, u"預約時請顧客留下備註（例如需求、過敏），顧客可回「略過」"_s, askNote,
                     kit::Icon::editNote);
}

void ServiceEditorPage::customInterval()
{
    auto *body = new QWidget;
    auto *box = new QVBoxLayout(body);
    box->setContentsMargins(0, 0, 0, 0);
    auto *field = new ServiceField(u"間隔"_s, u"5–240 分鐘"_s, {});
    field->setObjectName(u"serviceIntervalField"_s);
    digitsOnly(field->field(), 3);
    field->field()->addTrailingWidget(affix(u"分鐘"_s));
    // The field is prefilled with the current interval and fully selected below, so typing
    // replaces it.
    field->field()->setText(QString::number(m_model->inputs().interval));
    box->addWidget(field);
    auto *cancel = new kit::Button(u"取消"_s, kit::Button::Variant::text);
    auto *ok = new kit::Button(u"確定"_s, kit::Button::Variant::filled);
    ok->setObjectName(u"serviceIntervalOk"_s);
    kit::AppDialog::Options options;
    options.width = 320;
    options.actions = {cancel, ok};
    options.scrollable = false;
    auto *dialog = new kit::AppDialog(u"自訂時段間隔"_s, kit::Icon::schedule, body, options, window());
    dialog->setObjectName(u"serviceIntervalDialog"_s);
    // Deleting the dialog on close frees it together with its body and field.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setPrimaryAction(ok);
    QPointer<ServiceEditorPage> self(this);
    // OK and Enter both run this. A value that isn't a number, or lies outside 5 to 240, returns
    // without closing; for example 3 or 300 keep the dialog open, while 45 is saved.
    const auto confirm = [self, field, dialog] {
        bool isNumber = false;
        const int n = field->text().trimmed().toInt(&isNumber);
        if (!isNumber || n < 5 || n > 240)
            return;
        // The dialog's parent is the window and open() doesn't block, so the page may already be
        // gone when this runs.
        if (self)
            self->m_model->edit([&](auto &i) { i.interval = n; });
        dialog->accept();
    };
    connect(ok, &QAbstractButton::clicked, dialog, confirm);
    connect(cancel, &QAbstractButton::clicked, dialog, &QDialog::reject);
    // The Enter filter is parented to the field, so it goes away with the dialog.
    field->field()->editor()->installEventFilter(new EnterFilter(field, confirm));
    dialog->open();
    field->field()->editor()->setFocus();
    field->field()->editor()->selectAll();
}

QWidget *ServiceEditorPage::buildForm()
{
    auto *empty = new BookingHint(
        u"尚未設定預約表單欄位。到「預約 › 預約表單欄位」新增問題（例如生日、需求）後，就能在這裡選擇。"_s);
    // The segment starts on all, and the sync closure then sets it from the model's keys.
    auto *choice = new kit::SegmentedControl({{u"all"_s, u"全部問題"_s, std::nullopt, {}},
                                              {u"pick"_s, u"自選"_s, std::nullopt, {}},
                                              {u"none"_s, u"不詢問"_s, std::nullopt, {}}},
                                             u"all"_s);
    choice->setObjectName(u"serviceFormChoice"_s);
    // All clears formKeys, meaning every question, including ones added later. None stores an
    // empty list. Pick keeps an existing pick, or starts with every current key when there was
    // none, so switching from none to pick ticks every question.
    connect(choice, &kit::SegmentedControl::changed, this, [this](const QString &id) {
        QStringList all;
        if (m_model->store())
            for (const BookingFormField &f : m_model->store()->catalogue().formFields())
                all << f.key;
        m_model->edit([&](auto &i) {
            if (id == "all"_L1)
                i.formKeys.reset();
            else if (id == "none"_L1)
                i.formKeys = QStringList{};
            else if (!i.formKeys || i.formKeys->isEmpty())
                i.formKeys = all;
        });
    });
    auto *line = mutedText({});
    line->setObjectName(u"serviceFormLine"_s);
    m_formRowsHost = new QWidget;
    auto *rows = new QVBoxLayout(m_formRowsHost);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(theme::space::xs);
    m_syncs << [this, empty, choice, line] {
        const QList<BookingFormField> fields = m_model->store() ? m_model->store()->catalogue().formFields()
                                                                : QList<BookingFormField>{};
        const auto &keys = m_model->inputs().formKeys;
        empty->setVisible(fields.isEmpty());
        choice->setVisible(!fields.isEmpty());
        line->setVisible(!fields.isEmpty());
        // The mode comes from the keys: no list means all, an empty list means none, and anything
        // else means pick.
        const QString mode = !keys ? u"all"_s : keys->isEmpty() ? u"none"_s : u"pick"_s;
        choice->setCurrent(mode);
        if (mode == "all"_L1) {
            line->setText(u"詢問全部 %1 個問題；之後新增的問題也會自動詢問。"_s.arg(fields.size()));
        } else if (mode == "pick"_L1) {
            int k = 0;
            // Only keys that still match a current field are counted, so keys of removed questions
            // don't add to the number.
            for (const BookingFormField &f : fields)
                k += keys->contains(f.key) ? 1 : 0;
            line->setText(u"只詢問勾選的 %1 個問題；之後新增的問題需要回來勾選。"_s.arg(k));
        } else {
            line->setText(u"不詢問任何自訂問題。"_s);
        }
        // Rows show only in pick mode with at least one question; syncFormRows then skips its work
        // while they are hidden.
        m_formRowsHost->setVisible(mode == "pick"_L1 && !fields.isEmpty());
        syncFormRows();
    };
    auto *section = new BookingFormSection(u"預約表單"_s, u"顧客在 LINE 預約這項服務時，填完姓名電話後要回答哪些問題。"_s,
                                           kit::Icon::form, nullptr, {empty, choice, line, m_formRowsHost});
    section->setObjectName(u"serviceFormSection"_s);
    return section;
}

void ServiceEditorPage::syncFormRows()
{
    const QList<BookingFormField> fields = m_model->store() ? m_model->store()->catalogue().formFields()
                                                            : QList<BookingFormField>{};
    const auto &keys = m_model->inputs().formKeys;
    // The key holds the enabled state and each field's shown text, type, flags and tick. Any
    // change rebuilds the rows, but only while the host is visible; m_formKey is left unchanged
    // otherwise, so the rebuild happens on the next visible sync.
    QStringList parts{QString::number(isEnabled())};
    for (const BookingFormField &f : fields)
        parts << f.key + f.label + wireOf(f.type) + QString::number(f.required) + QString::number(f.askInLine)
                + (keys && keys->contains(f.key) ? u"+"_s : u"-"_s);
    const QString key = parts.join(u'|');
    if (key == m_formKey || !m_formRowsHost->isVisibleTo(this))
        return;
    m_formKey = key;
    auto *box = m_formRowsHost->layout();
    clearLayout(box);
    for (const BookingFormField &f : fields) {
        QString title = f.label + (f.required ? u" *"_s : QString());
        QString sub = labelOf(f.type) + (f.askInLine ? QString() : u"・只在後台填"_s);
        auto *row = new kit::CheckBox(title + u"  ·  "_s + sub);
        row->setObjectName(u"serviceFormKey_"_s + f.key);
        row->setChecked(keys && keys->contains(f.key));
        const QString fieldKey = f.key;
        // A tick rebuilds the whole list from the store's current fields in their order, so keys
        // of removed questions drop out. The store is non-null here, because rows come only from
        // its fields.
        connect(row, &QCheckBox::toggled, this, [this, fieldKey](bool on) {
            QStringList next;
            const auto &cur = m_model->inputs().formKeys;
            for (const BookingFormField &g : m_model->store()->catalogue().formFields()) {
                const bool ticked = g.key == fieldKey ? on : (cur && cur->contains(g.key));
                if (ticked)
                    next << g.key;
            }
            m_model->edit([&](auto &i) { i.formKeys = next; });
        });
        box->addWidget(row);
    }
}

QWidget *ServiceEditorPage::buildSchedule()
{
    auto *loading = new BookingLoadingView(u"載入時段中…"_s);
    loading->setFixedHeight(160);
    auto *errorHost = new QWidget;
    errorHost->setFixedHeight(200);
    auto *errorBox = new QVBoxLayout(errorHost);
    errorBox->setContentsMargins(0, 0, 0, 0);
    auto *needHint = new BookingHint(u"「直接預約服務」一定要設定時段，顧客才約得到。"_s, kit::Icon::warning, u"warn"_s);
    m_ownSwitch = new kit::ToggleSwitch(m_model->ownSchedule());
    m_ownSwitch->setObjectName(u"serviceOwnSchedule"_s);
    kit::Field<bool> *own = bindSwitch(m_ownSwitch, [this](bool on) { m_model->setOwnSchedule(on); });
    auto *ownRow = switchRow(u"另外限制這項服務的時段"_s,
                             u"關閉＝依資源的時段開放。打開後只在「資源有空」且「在服務時段內」才可預約（例如早鳥方案只開放上午）。"_s,
                             m_ownSwitch, kit::Icon::schedule);
    // The hours' editor is made when the section first shows (it is not in
    // an opening's first frame).
    m_scheduleHost = new QWidget;
    auto *hostBox = new QVBoxLayout(m_scheduleHost);
    hostBox->setContentsMargins(0, 0, 0, 0);
    // Its own mark: a direct booking cannot be saved without hours.
    auto *required = new kit::Text(u"必填"_s, theme::TextStyle::labelMedium, theme::Role::error);
    required->setObjectName(u"serviceScheduleRequired"_s);
    auto *section = new BookingFormSection(u"可預約時段"_s, u" "_s, kit::Icon::schedule, required,
                                           {loading, errorHost, needHint, ownRow, m_scheduleHost});
    section->setObjectName(u"serviceScheduleSection"_s);
    // The last error text shown lives inside the mutable closure, so the error view is rebuilt
    // only when the text changes or the box is empty.
    QString shownError;
    m_syncs << [this, section, required, loading, errorHost, errorBox, needHint, ownRow, own, shownError]() mutable {
        const auto load = m_model->scheduleLoad();
        // When needsSchedule holds, the required mark shows and the subtitle names the per-slot
        // capacity.
        const bool none = m_model->needsSchedule();
        required->setVisible(none);
        section->header()->setSubtitle(none ? u"這項服務開放預約的時間（必填）。名額＝每個時段 %1 位。"_s.arg(
                                                  m_model->inputs().capacity)
                                            : u"額外限制此服務的時段，留空＝依資源時段。"_s);
        loading->setVisible(load == ServiceEditorModel::Load::loading);
        const bool failed = load == ServiceEditorModel::Load::failed;
        errorHost->setVisible(failed);
        if (failed) {
            // The error is dereferenced only in the failed state.
            const QString text = bookingErrorText(*m_model->scheduleError());
            if (text != shownError || errorBox->count() == 0) {
                shownError = text;
                clearLayout(errorBox);
                // The error view's retry asks the model to load the hours again.
                errorBox->addWidget(new BookingErrorView(text, [this] { m_model->loadSchedule(); }));
            }
        }
        // The hours can be used only when they are neither loading nor failed; the hint, switch
        // row and editor all wait for that.
        const bool usable = !failed && load != ServiceEditorModel::Load::loading;
        needHint->setVisible(usable && none && m_model->schedule()->isEmpty());
        ownRow->setVisible(usable && !none);
        own->show(m_model->ownSchedule());
        // The editor's host shows when hours are required or when the own-hours switch is on.
        m_scheduleHost->setVisible(usable && (none || m_model->ownSchedule()));
        if (m_scheduleEditor)
            m_scheduleEditor->setEditable(!m_model->saving());
    };
    return section;
}

void ServiceEditorPage::buildScheduleEditor()
{
    // Later calls return at once, so the editor is made only once.
    if (m_scheduleEditor)
        return;
    ScheduleEditor::Options o;
    o.previewTitle = u"月曆預覽"_s;
    // With this off, an empty schedule is not read as open at all times.
    o.emptyMeansUnlimited = false;
    // The editor works on the model's schedule through the pointer, so edits land in the model.
    m_scheduleEditor = new ScheduleEditor(m_model->schedule(), o, m_scheduleHost);
    m_scheduleEditor->setEditable(!m_model->saving());
    m_scheduleHost->layout()->addWidget(m_scheduleEditor);
}

} // namespace booking
