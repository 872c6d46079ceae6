/*
 * Holds the service editor's form state and turns it into a `Service` draft, validation messages
 * and a save sequence. The constructor fills `Inputs` from the saved service or from shop
 * defaults. It also ties a schedule controller and an extras controller to the model, so any
 * change in them or in the store re-emits `changed`. `draft` merges the form with extras;
 * `problems` and the mark getters derive from it. `save` runs in order: validate, optionally
 * confirm removing hours, save the service when needed, then save hours through `afterService`,
 * and emit `closed` on success or set an error through `fail`.
 */
#include "features/booking/catalogue/service_editor_model.h"

#include "features/booking/data/booking_store.h"
#include "features/booking/kit/booking_status.h"

#include <QRegularExpression>
#include <QUrl>

using namespace Qt::StringLiterals;
using namespace models;

namespace booking {

namespace {

QString clock(int minutes)
{
    // Formats minutes after midnight as zero-padded HH:MM; for example, 675 gives "11:15". Values
    // past a day keep counting up, such as "25:00".
    return u"%1:%2"_s.arg(minutes / 60, 2, 10, QChar(u'0')).arg(minutes % 60, 2, 10, QChar(u'0'));
}

std::optional<qint64> wholeNumber(const QString &text)
{
    // Accepts an optional minus sign and 1 to 15 digits after trimming, which always fits in
    // `qint64`. Empty text, decimals and stray characters give nullopt.
    static const QRegularExpression digits(u"^-?\\d{1,15}$"_s);
    const QString t = text.trimmed();
    if (!digits.match(t).hasMatch())
        return std::nullopt;
    return t.toLongLong();
}

std::optional<QDate> dateOf(const std::optional<QString> &text)
{
    const auto d = parseYmd(text);
    if (!d)
        return std::nullopt;
    return d->date();
}

std::optional<QString> textOf(const std::optional<QDate> &date)
{
    if (!date)
        return std::nullopt;
    // Dates go back to text in the same year-month-day form used in the stored fields.
    return date->toString(u"yyyy-MM-dd"_s);
}

} // namespace

QString serviceGapExample(int interval, int before, int duration, int after)
{
    // The example treats 600 as 10:00 in minutes. `end` adds only duration and after-buffer to the
    // 10:00 start. `next` rounds the whole occupied span up to a slot multiple. For example,
    // interval 30, before 10, duration 60, after 15: total 85, end 675 = 11:15, next 600 + 30×3 =
    // 690 = 11:30. An interval of 0 is stepped as 1, but the sentence still prints 0.
    const int step = std::max(1, interval);
    const int total = before + duration + after;
    const int end = 600 + duration + after;
    const int next = 600 + step * ((total + step - 1) / step);
    return u"例：10:00 開店、每 %1 分一個時段，10:00 有人預約 → 佔用到 %2，下一個可預約時間是 %3。"_s.arg(interval)
        .arg(clock(end), clock(next));
}

QString serviceIntervalLabel(int minutes)
{
    // Under an hour stays in minutes. Otherwise 90 gives "1 小時 30 分" and 60 gives "1 小時" with no
    // zero-minute part.
    if (minutes < 60)
        return u"%1 分"_s.arg(minutes);
    QString out = u"%1 小時"_s.arg(minutes / 60);
    if (minutes % 60)
        out += u" %1 分"_s.arg(minutes % 60);
    return out;
}

std::optional<QString> serviceNameError(const QString &text)
{
    if (text.trimmed().isEmpty())
        return u"請輸入服務名稱"_s;
    return std::nullopt;
}

std::optional<QString> serviceImageError(const QString &text)
{
    const QString t = text.trimmed();
    // An empty address is allowed. Anything else must parse strictly, use the https scheme and
    // name a host.
    if (t.isEmpty())
        return std::nullopt;
    const QUrl url(t, QUrl::StrictMode);
    if (!url.isValid() || url.scheme() != "https"_L1 || url.host().isEmpty())
        return u"請輸入 https:// 開頭的網址"_s;
    return std::nullopt;
}

std::optional<QString> serviceNoticeError(const QString &text, bool useShopLimits)
{
    // While shop limits are used the field is ignored, so any text passes.
    if (useShopLimits)
        return std::nullopt;
    const auto n = wholeNumber(text);
    if (!n)
        return u"請輸入數字"_s;
    if (*n < 0 || *n > 43200)
        return u"請輸入 0–43200"_s;
    return std::nullopt;
}

std::optional<QString> serviceMaxDaysError(const QString &text, bool useShopLimits)
{
    if (useShopLimits)
        return std::nullopt;
    const auto n = wholeNumber(text);
    if (!n)
        return u"請輸入數字"_s;
    // The maximum number of days ahead must be a whole number from 1 to 365.
    if (*n < 1 || *n > 365)
        return u"請輸入 1–365"_s;
    return std::nullopt;
}

std::optional<QString> variantNameError(const QString &text)
{
    if (text.trimmed().isEmpty())
        return u"請輸入名稱"_s;
    return std::nullopt;
}

std::optional<QString> variantMinutesError(const QString &text)
{
    const auto n = wholeNumber(text);
    // Non-numbers and out-of-range values share one message; the multiple-of-5 rule is checked
    // only after the range passes.
    if (!n || *n < 5 || *n > 1440)
        return u"5–1440"_s;
    if (*n % 5)
        return u"需為 5 的倍數"_s;
    return std::nullopt;
}

bool serviceHoursAskRemoval(const ServiceHoursFacts &f)
{
    // Rows typed and switched off are asked about too, as are stored hours
    // the user emptied before switching off: both leave the Worker empty.
    return !f.modeNone && !f.ownSwitch && f.scheduleUsable && (!f.draftEmpty || f.storedHours);
}

ServiceHoursSave serviceHoursToSave(const ServiceHoursFacts &f)
{
    // Checks run in order. Unloaded or failed hours are never overwritten. The removal case sends
    // an empty list. A switched-off resource service sends nothing. Otherwise rows are sent when
    // edited, or when a new service already has rows. Direct services always count as active.
    if (!f.scheduleUsable)
        return ServiceHoursSave::nothing;
    if (serviceHoursAskRemoval(f))
        return ServiceHoursSave::emptyList;
    const bool active = f.modeNone || f.ownSwitch;
    if (!active)
        return ServiceHoursSave::nothing;
    if (f.scheduleDirty || (f.isNew && !f.draftEmpty))
        return ServiceHoursSave::draftRows;
    return ServiceHoursSave::nothing;
}

// Both controllers are parented to the model, which owns and deletes them with itself.
ServiceEditorModel::ServiceEditorModel(core::BookingData *store, const std::optional<Service> &service,
                                       QObject *parent)
    : QObject(parent), m_store(store), m_saved(service), m_schedule(new core::ScheduleController(this)),
      m_extras(new core::ServiceExtrasController(service, this))
{
    const BookingSettings shop = store ? store->settings() : BookingSettings{};
    if (service) {
        const Service &s = *service;
        m_openedName = s.name;
        m_in.name = s.name;
        m_in.desc = s.description;
        m_in.image = s.imageUrl;
        m_in.price = QString::number(s.price);
        m_in.priceNote = s.priceNote;
        m_in.duration = int(s.durationMin);
        m_in.before = int(s.bufferBefore);
        m_in.after = int(s.bufferAfter);
        m_in.active = s.active;
        m_in.mode = s.resourceMode;
        for (qint64 id : s.resourceIds)
            m_in.resources.insert(id);
        m_in.capacity = int(s.capacity);
        m_in.interval = int(s.slotIntervalMin);
        m_in.maxQty = int(s.maxQuantity);
        m_in.windowFrom = dateOf(s.windowFrom);
        m_in.windowTo = dateOf(s.windowTo);
        // Shop limits are assumed only when neither override is stored. Both text fields still get
        // a number, either the service's value or the shop default, so turning the override on
        // starts from a sensible figure.
        m_in.useShopLimits = !s.minNoticeMinutes && !s.maxDaysAhead;
        m_in.notice = QString::number(s.minNoticeMinutes.value_or(shop.minNoticeMinutes));
        m_in.maxDays = QString::number(s.maxDaysAhead.value_or(shop.maxDaysAhead));
        m_in.approval = s.approval;
        m_in.askPhone = s.askPhone;
        m_in.askNote = s.askNote;
        m_in.formKeys = s.formFieldKeys;
    } else {
        m_in.notice = QString::number(shop.minNoticeMinutes);
        m_in.maxDays = QString::number(shop.maxDaysAhead);
    }
    // This snapshot is the baseline `infoDirty` compares against while there is no saved service.
    m_opened = draft();
    connect(m_schedule, &core::ScheduleController::changed, this, &ServiceEditorModel::changed);
    connect(m_extras, &core::ServiceExtrasController::changed, this, &ServiceEditorModel::changed);
    if (store)
        connect(store, &core::BookingData::changed, this, &ServiceEditorModel::changed);
    // Add-ons are requested once when combination pricing is on and the catalogue lacks them; the
    // result is ignored here.
    if (store && hasCombinationPricing() && !store->catalogue().addonsLoaded())
        store->loadAddons(this, [](const core::ApiResult<QList<Addon>> &) {});
    // Only a service that already has an id has stored hours to fetch.
    if (m_saved && m_saved->id)
        loadSchedule();
}

ServiceEditorModel::~ServiceEditorModel() = default;

void ServiceEditorModel::edit(const std::function<void(Inputs &)> &change)
{
    // Every input change goes through here so a single `changed` follows each edit.
    change(m_in);
    Q_EMIT changed();
}

bool ServiceEditorModel::hasCombinationPricing() const
{
    return m_store && m_store->hasCombinationPricing();
}

QList<qint64> ServiceEditorModel::resourceIdsOrdered() const
{
    QList<qint64> out;
    if (!m_store)
        return out;
    // Order follows the store's resource list rather than selection order. Selected ids the store
    // no longer lists are dropped, and the list is empty without a store.
    for (const Resource &r : m_store->resources())
        if (r.id && m_in.resources.contains(*r.id))
            out.append(*r.id);
    return out;
}

qint64 ServiceEditorModel::priceValue() const
{
    // A price that is not a whole number counts as 0 in drafts and previews.
    return wholeNumber(m_in.price).value_or(0);
}

std::pair<qint64, qint64> ServiceEditorModel::baseCombo() const
{
    const auto &rows = m_extras->rows();
    if (!rows.isEmpty()) {
        const ServiceVariant first = rows.first().value();
        // The first variant row replaces the form's duration and price only when `validate()`
        // reports nothing for it.
        if (!first.validate())
            return {first.duration, first.price};
    }
    return {m_in.duration, priceValue()};
}

QString ServiceEditorModel::resourceLabel(qint64 id) const
{
    if (m_store && m_store->resourceById(id))
        return m_store->resourceById(id)->name;
    return u"#"_s + QString::number(id);
}

Service ServiceEditorModel::draftBase() const
{
    Service s;
    s.id = m_saved ? m_saved->id : std::nullopt;
    s.name = m_in.name.trimmed();
    s.description = m_in.desc.trimmed();
    s.imageUrl = m_in.image.trimmed();
    s.durationMin = m_in.duration;
    s.bufferBefore = m_in.before;
    s.bufferAfter = m_in.after;
    s.price = priceValue();
    s.priceNote = m_in.priceNote.trimmed();
    s.slotIntervalMin = m_in.interval;
    s.resourceMode = m_in.mode;
    s.resourceIds = resourceIdsOrdered();
    s.capacity = m_in.capacity;
    s.maxQuantity = m_in.maxQty;
    s.windowFrom = textOf(m_in.windowFrom);
    s.windowTo = textOf(m_in.windowTo);
    // The overrides are stored only when shop limits are off. Text that is not a number becomes
    // nullopt rather than 0.
    if (!m_in.useShopLimits) {
        s.minNoticeMinutes = wholeNumber(m_in.notice);
        s.maxDaysAhead = wholeNumber(m_in.maxDays);
    }
    s.approval = m_in.approval;
    s.askPhone = m_in.askPhone;
    s.askNote = m_in.askNote;
    s.active = m_in.active;
    s.sort = m_saved ? m_saved->sort : 0;
    s.formFieldKeys = m_in.formKeys;
    return s;
}

Service ServiceEditorModel::draft() const
{
    const Service base = draftBase();
    // Without combination pricing the draft carries no extras and is marked as not carrying them.
    if (!hasCombinationPricing())
        return base.copyWithExtras({}, {}, {}, false);
    const QList<ServiceVariant> variants = m_extras->variants();
    const QList<qint64> addonIds = m_extras->orderedAddonIds(m_store ? m_store->catalogue().addons() : QList<Addon>{});
    const StaffAdjustMap staff = m_in.mode == ResourceMode::none ? StaffAdjustMap{}
                                                                  : m_extras->staffAdjust(resourceIdsOrdered());
    // The draft is marked as carrying extras when the service is new, was already carrying them,
    // or now has any variant, add-on or staff adjustment. A saved service that never had extras
    // and gains none stays unmarked.
    const bool carries = !m_saved || m_saved->carriesExtras || !variants.isEmpty() || !addonIds.isEmpty()
        || !staff.isEmpty();
    return base.copyWithExtras(variants, addonIds, staff, carries);
}

bool ServiceEditorModel::infoDirty() const
{
    // New services are compared with the opening snapshot, saved ones with the last saved copy.
    return !draft().sameBody(m_saved ? *m_saved : m_opened);
}

bool ServiceEditorModel::scheduleDirty() const
{
    // While hours are loading or failed to load, they never count as changed.
    if (m_load == Load::loading || m_load == Load::failed)
        return false;
    return m_schedule->dirty();
}

QStringList ServiceEditorModel::problems() const
{
    QStringList out;
    if (m_in.mode != ResourceMode::none && m_in.resources.isEmpty())
        out << u"「"_s + labelOf(m_in.mode) + u"」需要至少選一個資源"_s;
    if (m_in.windowFrom && m_in.windowTo && *m_in.windowTo < *m_in.windowFrom)
        out << u"可預約期間的結束日早於開始日"_s;
    // Hour checks wait until the stored hours have loaded, so a fetch in progress or a failed
    // fetch cannot report "missing hours".
    if (m_load != Load::loading && m_load != Load::failed) {
        if (needsSchedule() && m_schedule->isEmpty())
            out << u"「直接預約服務」需要設定可預約時段"_s;
        if (schedulesActive())
            out << m_schedule->validate();
    }
    if (hasCombinationPricing()) {
        const QList<qint64> ids = m_in.mode == ResourceMode::none ? QList<qint64>{} : resourceIdsOrdered();
        out << m_extras->problems(m_in.duration, priceValue(), ids, [this](qint64 id) { return resourceLabel(id); });
    }
    return out;
}

std::optional<QString> ServiceEditorModel::modeMark() const
{
    if (m_in.mode != ResourceMode::none && m_in.resources.isEmpty())
        return u"未選資源"_s;
    return std::nullopt;
}

std::optional<QString> ServiceEditorModel::variantsMark() const
{
    // Marks find their section by searching problem texts for keywords, so they depend on the
    // wording of those messages. Each mark call recomputes `problems()`.
    for (const QString &p : problems())
        if (p.contains(u"方案"_s))
            return u"有錯誤"_s;
    return std::nullopt;
}

std::optional<QString> ServiceEditorModel::staffMark() const
{
    for (const QString &p : problems())
        if (p.contains(u"加減時間"_s) || p.contains(u"加價"_s))
            return u"有錯誤"_s;
    return std::nullopt;
}

std::optional<QString> ServiceEditorModel::scheduleMark() const
{
    // Only a fetch in progress hides the "required" mark; a failed fetch still shows it.
    if (needsSchedule() && m_schedule->isEmpty() && m_load != Load::loading)
        return u"必填"_s;
    for (const QString &p : problems())
        if (p.contains(u"週期規則"_s) || p.contains(u"特別日"_s))
            return u"有錯誤"_s;
    return std::nullopt;
}

void ServiceEditorModel::setOwnSchedule(bool on)
{
    m_ownSchedule = on;
    Q_EMIT changed();
}

void ServiceEditorModel::loadSchedule()
{
    if (!m_store || !m_saved || !m_saved->id)
        return;
    // Loading state is announced before the fetch so views can show progress and validation
    // pauses.
    m_load = Load::loading;
    m_loadError.reset();
    Q_EMIT changed();
    m_store->fetchSchedule(ScheduleOwner::service, *m_saved->id, this,
                           [this](const core::ApiResult<QList<ScheduleItem>> &r) {
                               if (!r.ok()) {
                                   m_load = Load::failed;
                                   m_loadError = r.error();
                                   Q_EMIT changed();
                                   return;
                               }
                               m_schedule->reset(r.value());
                               m_load = Load::loaded;
                               // The service's own-hours switch turns on only when the server
                               // returned rows, and `m_storedHours` records that fact for later
                               // removal prompts.
                               m_ownSchedule = !r.value().isEmpty();
                               m_storedHours = m_ownSchedule;
                               Q_EMIT changed();
                           });
}

ServiceHoursFacts ServiceEditorModel::hoursFacts() const
{
    ServiceHoursFacts f;
    f.isNew = !m_saved || !m_saved->id;
    f.modeNone = needsSchedule();
    f.ownSwitch = m_ownSchedule;
    f.draftEmpty = m_schedule->isEmpty();
    f.storedHours = m_storedHours;
    f.scheduleDirty = m_schedule->dirty();
    f.scheduleUsable = m_load != Load::loading && m_load != Load::failed;
    return f;
}

void ServiceEditorModel::save(bool formsFailed, const AskRemoval &askRemoval)
{
    // `m_saving` blocks a second save while one is in flight, and nothing is saved without a
    // store.
    if (m_saving || !m_store)
        return;
    const QStringList list = problems();
    if (formsFailed || !list.isEmpty()) {
        QString text = formsFailed ? u"請檢查標示紅字的欄位。"_s : u"請修正："_s;
        for (const QString &p : list)
            text += u"\n・"_s + p;
        m_error = text;
        Q_EMIT changed();
        return;
    }
    // Hour facts are taken before any prompt, so the choice made later applies to the state at the
    // moment save was pressed.
    const ServiceHoursFacts facts = hoursFacts();
    const auto go = [this, facts] {
        const bool isNew = !m_saved || !m_saved->id;
        m_saving = true;
        m_error.reset();
        Q_EMIT changed();
        const ServiceHoursSave hours = serviceHoursToSave(facts);
        // The service itself is sent only when new or changed; otherwise the flow goes straight to
        // hours.
        if (infoDirty() || isNew) {
            m_store->saveService(draft(), this, [this, isNew, hours](const core::ApiResult<Service> &r) {
                if (!r.ok())
                    return fail(isNew, r.error());
                m_saved = r.value();
                afterService(isNew, hours);
            });
            return;
        }
        afterService(isNew, hours);
    };
    if (serviceHoursAskRemoval(facts) && askRemoval) {
        // The prompt answers later, so the `QPointer` drops the answer if the model was destroyed
        // meanwhile. "No" leaves `m_saving` untouched and nothing is sent.
        QPointer<ServiceEditorModel> self(this);
        askRemoval([self, go](bool yes) {
            if (self && yes)
                go();
        });
        return;
    }
    go();
}

void ServiceEditorModel::afterService(bool isNew, ServiceHoursSave hours)
{
    // Emits `closed` without a schedule request when there is nothing to send or no id to attach
    // hours to.
    if (hours == ServiceHoursSave::nothing || !m_saved || !m_saved->id) {
        Q_EMIT closed(*m_saved);
        return;
    }
    const QList<ScheduleItem> rows = hours == ServiceHoursSave::emptyList ? QList<ScheduleItem>{} : m_schedule->items();
    m_store->saveSchedule(ScheduleOwner::service, *m_saved->id, rows, this,
                          [this, isNew](const core::ApiResult<QList<ScheduleItem>> &r) {
                              if (!r.ok())
                                  return fail(isNew, r.error());
                              // The controller is reset to the server's rows, so the hours stop
                              // counting as dirty after saving.
                              m_schedule->reset(r.value());
                              m_storedHours = !r.value().isEmpty();
                              Q_EMIT closed(*m_saved);
                          });
}

void ServiceEditorModel::fail(bool isNew, const core::ApiError &error)
{
    m_saving = false;
    // A new service that was created but whose hours failed keeps its id, so the message asks for
    // another save. That retry runs with `isNew` false and only resends what is still dirty.
    if (isNew && m_saved && m_saved->id)
        m_error = u"服務已建立，但可預約時段沒有存成功："_s + bookingErrorText(error) + u"。請再按一次「儲存」。"_s;
    else
        m_error = bookingErrorText(error);
    Q_EMIT changed();
}

} // namespace booking
