#pragma once

// The editing state of one service in its full-page editor: every input as
// the user left it, the service's own hours, its extras, the draft built
// from all of it in one place, the problems that block saving, and the save
// itself. The page draws from here and writes its inputs back; nothing here
// knows a widget, so the rules are tested without one.

#include "core/api_errors.h"
#include "features/booking/data/schedule_controller.h"
#include "features/booking/data/service_extras_controller.h"
#include "features/booking/data/booking_models.h"

#include <QDate>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace core {
class BookingData;
}

namespace booking {

// "例：10:00 開店、…" for the gap box; hours run on past midnight (26:00).
QString serviceGapExample(int interval, int before, int duration, int after);
// 5 分, 1 小時, 1 小時 30 分.
QString serviceIntervalLabel(int minutes);
inline const QList<int> kServiceIntervals{5, 10, 15, 20, 30, 60, 90, 120};

// Field checks shown under the fields when saving; none when the text passes.
std::optional<QString> serviceNameError(const QString &text);
std::optional<QString> serviceImageError(const QString &text);
std::optional<QString> serviceNoticeError(const QString &text, bool useShopLimits);
std::optional<QString> serviceMaxDaysError(const QString &text, bool useShopLimits);
std::optional<QString> variantNameError(const QString &text);
std::optional<QString> variantMinutesError(const QString &text);

// Which rows the own hours are saved with, from the facts at the moment of
// saving. Stored hours that the user switched off are always cleared, even
// when the rows were emptied first.
struct ServiceHoursFacts {
    bool isNew = false;
    bool modeNone = false;
    bool ownSwitch = false;
    bool draftEmpty = true;
    bool storedHours = false; // the Worker holds own hours for the service
    bool scheduleDirty = false;
    bool scheduleUsable = true; // neither loading nor failed
};
enum class ServiceHoursSave { nothing, draftRows, emptyList };
bool serviceHoursAskRemoval(const ServiceHoursFacts &f);
ServiceHoursSave serviceHoursToSave(const ServiceHoursFacts &f);

class ServiceEditorModel : public QObject
{
    Q_OBJECT
public:
    enum class Load { idle, loading, loaded, failed };

    // Every input, as typed or chosen.
    struct Inputs {
        QString name;
        QString desc;
        QString image;
        QString price;
        QString priceNote;
        int duration = 60;
        int before = 0;
        int after = 0;
        bool active = true;
        models::ResourceMode mode = models::ResourceMode::none;
        QSet<qint64> resources;
        int capacity = 1;
        int interval = 30;
        int maxQty = 1;
        std::optional<QDate> windowFrom;
        std::optional<QDate> windowTo;
        bool useShopLimits = true;
        QString notice;
        QString maxDays;
        models::ApprovalMode approval = models::ApprovalMode::byDefault;
        std::optional<bool> askPhone;
        bool askNote = false;
        std::optional<QStringList> formKeys;
    };

    ServiceEditorModel(core::BookingData *store, const std::optional<models::Service> &service,
                       QObject *parent = nullptr);
    ~ServiceEditorModel() override;

    core::BookingData *store() const { return m_store; }
    const Inputs &inputs() const { return m_in; }
    // Changes inputs and tells the listeners.
    void edit(const std::function<void(Inputs &)> &change);
    core::ScheduleController *schedule() const { return m_schedule; }
    core::ServiceExtrasController *extras() const { return m_extras; }
    const std::optional<models::Service> &saved() const { return m_saved; }
    QString openedName() const { return m_openedName; }

    bool hasCombinationPricing() const;
    QList<qint64> resourceIdsOrdered() const;
    qint64 priceValue() const;
    // The first valid variant's minutes and price, else the service's own.
    std::pair<qint64, qint64> baseCombo() const;
    QString resourceLabel(qint64 id) const;

    models::Service draftBase() const;
    models::Service draft() const;
    bool infoDirty() const;
    bool scheduleDirty() const;
    bool dirty() const { return infoDirty() || scheduleDirty(); }
    QStringList problems() const;

    // Section marks.
    std::optional<QString> modeMark() const;
    std::optional<QString> variantsMark() const;
    std::optional<QString> staffMark() const;
    std::optional<QString> scheduleMark() const;

    // Own hours.
    Load scheduleLoad() const { return m_load; }
    const std::optional<core::ApiError> &scheduleError() const { return m_loadError; }
    bool ownSchedule() const { return m_ownSchedule; }
    void setOwnSchedule(bool on);
    bool storedHours() const { return m_storedHours; }
    bool needsSchedule() const { return m_in.mode == models::ResourceMode::none; }
    bool schedulesActive() const { return needsSchedule() || m_ownSchedule; }
    void loadSchedule();

    // Saving. `formsFailed`: a field check failed. `askRemoval` is asked
    // whether the service's own hours may be removed; its answer continues
    // the save. Ends with closed(saved) or with the error text set.
    using AskRemoval = std::function<void(std::function<void(bool)>)>;
    void save(bool formsFailed, const AskRemoval &askRemoval);
    bool saving() const { return m_saving; }
    const std::optional<QString> &errorText() const { return m_error; }

Q_SIGNALS:
    void changed();
    void closed(const models::Service &saved);

private:
    void afterService(bool isNew, ServiceHoursSave hours);
    void fail(bool isNew, const core::ApiError &error);
    ServiceHoursFacts hoursFacts() const;

    QPointer<core::BookingData> m_store;
    std::optional<models::Service> m_saved;
    QString m_openedName;
    Inputs m_in;
    core::ScheduleController *m_schedule;
    core::ServiceExtrasController *m_extras;
    Load m_load = Load::idle;
    std::optional<core::ApiError> m_loadError;
    bool m_ownSchedule = false;
    bool m_storedHours = false;
    bool m_saving = false;
    std::optional<QString> m_error;
    // A new service's draft as it opened: what its draft is compared with
    // until it is saved.
    models::Service m_opened;
};

} // namespace booking
