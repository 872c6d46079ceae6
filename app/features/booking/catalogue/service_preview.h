#pragma once

// The service editor's last section: the start times the Worker offers for
// the saved service on one day, for a number of places and a resource. It
// asks for what is stored, never for the form's unsaved state; only the
// newest answer is shown.

#include "core/api_errors.h"
#include "features/booking/data/booking_models.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QVBoxLayout;

namespace core {
class BookingData;
}

namespace kit {
class Button;
class IconButton;
class Text;
}

namespace booking {

class BookingChoiceField;
class BookingIntStepper;
class ServiceEditorModel;

class ServicePreview : public QWidget
{
    Q_OBJECT
public:
    ServicePreview(core::BookingData *store, const models::Service &service, QWidget *parent = nullptr);

    void setService(const models::Service &service);
    void setDate(const QDateTime &date);
    void setQuantity(int quantity);
    void setResource(std::optional<qint64> id);
    void reload();
    // Taipei today; the system's unless set (tests).
    void setToday(const QDateTime &today);

    QDateTime date() const { return m_date; }
    int quantity() const { return m_quantity; }
    int requestNumber() const { return m_request; }
    bool loading() const { return m_loading; }
    const std::optional<QList<models::AvailabilitySlot>> &slots() const { return m_slots; }
    QAbstractButton *previousButton() const;
    QAbstractButton *nextButton() const;
    BookingIntStepper *quantityStepper() const { return m_qty; }
    BookingChoiceField *resourceBox() const { return m_resource; }
    QString countText() const;
    QString stateText() const;

private:
    void rebuildControls();
    void rebuildExtras();
    void refreshControls();
    void redraw();

    QPointer<core::BookingData> m_store;
    models::Service m_service;
    QDateTime m_today;
    QDateTime m_date;
    int m_quantity = 1;
    std::optional<qint64> m_resourceId;
    std::optional<QList<models::AvailabilitySlot>> m_slots;
    std::optional<core::ApiError> m_error;
    bool m_loading = false;
    int m_request = 0;

    QWidget *m_controls;
    kit::IconButton *m_prev = nullptr;
    kit::Button *m_dateButton = nullptr;
    kit::IconButton *m_next = nullptr;
    BookingIntStepper *m_qty = nullptr;
    BookingChoiceField *m_resource = nullptr;
    QVBoxLayout *m_below;
    QWidget *m_result = nullptr;
};

// The section card around the preview: a hint before the service is saved,
// and a warning while the form differs from what is stored.
class ServicePreviewSection : public QWidget
{
    Q_OBJECT
public:
    explicit ServicePreviewSection(ServiceEditorModel *model, QWidget *parent = nullptr);
    void sync();
    ServicePreview *preview() const { return m_preview; }
    QWidget *staleHint() const { return m_stale; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    ServiceEditorModel *m_model;
    QVBoxLayout *m_column;
    QWidget *m_unsaved;
    QWidget *m_stale;
    ServicePreview *m_preview = nullptr;
    bool m_live = false;
};

} // namespace booking
