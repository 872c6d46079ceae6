#pragma once

// From the booking calendar: announce a day's open booking times over LINE.
// Up to three services with up to ten times each, an audience, a card title
// and a note, a LINE preview, sent now or at a chosen time. The announcement
// is an ordinary broadcast with open-slot messages, created as a draft and
// sent at once.

#include "features/broadcast/data/broadcast_api.h"
#include "features/booking/data/booking_combination_models.h"
#include "features/broadcast/data/broadcast_models.h"

#include <QDateTime>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QHBoxLayout;
class QLabel;
class QPlainTextEdit;
class QVBoxLayout;

namespace core {
class BookingData;
class Clock;
class ClockTimer;
}

namespace kit {
class Button;
class ChoiceChips;
class IconButton;
class SegmentedControl;
class Spinner;
class Text;
class TextField;
}

namespace widgets {
class CustomerTagsEditor;
}

namespace broadcast {
class BroadcastLinePreview;
}

namespace booking {

class BookingDialogFrame;

enum class OpenSlotsAudience { all, tags, recent, services };

class OpenSlotsPushDialog : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxServices = 3;
    static constexpr int kCountDelayMs = 450;
    static constexpr int kWideFrom = 1100;
    static constexpr int kScheduleDays = 30;

    OpenSlotsPushDialog(core::BookingData *data, const QDateTime &date, core::Clock *clock, QWidget *parent = nullptr);
    ~OpenSlotsPushDialog() override;

    // The frame it sits in; set once by showOpenSlotsPushDialog.
    void setFrame(BookingDialogFrame *frame);

    // State, for the screens and tests.
    QDate date() const { return m_date; }
    const std::optional<QList<models::OpenSlotService>> &services() const { return m_services; }
    const QMap<qint64, QSet<QString>> &picks() const { return m_picks; }
    int pickedCount() const;
    QList<models::broadcast::BroadcastMessage> messages() const;
    models::customers::CustomerSegment segment() const;
    std::optional<qint64> count() const { return m_count; }
    bool counting() const { return m_counting; }
    bool sending() const { return m_sending; }
    bool loading() const { return m_loading; }
    QString error() const { return m_error.value_or(QString()); }
    std::optional<qint64> createdId() const { return m_createdId; }
    QString title() const;
    // The first problem before sending, or none.
    std::optional<QString> validate() const;

    // What the controls do.
    void setDate(const QDate &date);
    void setServiceFilter(std::optional<qint64> serviceId);
    void toggle(qint64 serviceId, const QString &time);
    void pickFirst(qint64 serviceId);
    void setAudience(OpenSlotsAudience audience);
    void setTags(const QStringList &tags);
    void setExcludeTags(const QStringList &tags);
    void setRecentDays(int days);
    void setAudienceServices(const QSet<qint64> &ids);
    void setTitleText(const QString &text);
    void resetTitle();
    void setNote(const QString &text);
    void setSchedule(bool on, std::optional<QDateTime> at = std::nullopt);
    void pickSchedule();
    void submit();
    void load();

    kit::Button *sendButton() const { return m_send; }
    kit::Button *cancelButton() const { return m_cancel; }
    QWidget *actions() const { return m_actions; }

    static QString metaOf(const models::OpenSlotService &s);
    // The start of a date's day, as the labels and the schedule read it.
    static QDateTime dayOf(const QDate &date);

protected:
    void resizeEvent(QResizeEvent *event) override;

Q_SIGNALS:
    // The dialog wants to close with a result (true after a send).
    void closeRequested(bool sent);
    void stateChanged();

private:
    void refreshCount(bool now = false);
    void runCount();
    void send(qint64 id, bool force);
    void sent(const core::BroadcastApi::SendResult &result);
    void sendFailed(const core::ApiError &error, bool forced);
    void createOrUpdate();
    void setSending(bool on);

    void build();
    QWidget *buildDayBox();
    QWidget *buildAudienceBox();
    QWidget *buildMessageBox();
    QWidget *buildWhenBox();
    QWidget *buildErrorBox();
    void placePreview(QHBoxLayout *outer, QVBoxLayout *left);
    void buildFooter();
    QWidget *section(int number, const QString &heading, QWidget *content);
    void renderServices();
    void renderAudience();
    void renderCount();
    void renderMessage();
    void renderSchedule();
    void renderFooter();
    void renderPreview();
    // The service boxes are made again only when asked (their picks or
    // services changed).
    void renderAll(bool services = false);
    void renderDateRow();

    QPointer<core::BookingData> m_data;
    core::Clock *m_clock;
    core::BroadcastApi m_api;
    QPointer<BookingDialogFrame> m_frame;

    QDate m_date;
    std::optional<qint64> m_serviceFilter;
    std::optional<QList<models::OpenSlotService>> m_services;
    bool m_loading = false;
    std::optional<core::ApiError> m_loadError;
    quint64 m_loadSeq = 0;
    QMap<qint64, QSet<QString>> m_picks;
    QString m_titleText;
    bool m_titleEdited = false;
    QString m_note;
    OpenSlotsAudience m_audience = OpenSlotsAudience::all;
    QStringList m_tags;
    QStringList m_excludeTags;
    int m_recentDays = 90;
    QSet<qint64> m_serviceIds;
    std::optional<qint64> m_count;
    bool m_counting = false;
    std::optional<QString> m_countError;
    QPointer<core::ClockTimer> m_countTimer;
    quint64 m_countSeq = 0;
    bool m_schedule = false;
    std::optional<QDateTime> m_scheduledAt;
    bool m_sending = false;
    std::optional<QString> m_error;
    // The announcement made by an earlier press, resent (updated) by the
    // next one; whether its last send was lost on the way.
    std::optional<qint64> m_createdId;
    bool m_sendLost = false;

    // Controls.
    kit::IconButton *m_prev = nullptr;
    kit::Button *m_dateButton = nullptr;
    kit::IconButton *m_next = nullptr;
    QComboBox *m_filter = nullptr;
    kit::Spinner *m_loadSpinner = nullptr;
    QVBoxLayout *m_servicesColumn = nullptr;
    QWidget *m_servicesBox = nullptr;
    kit::SegmentedControl *m_audienceSegments = nullptr;
    kit::ChoiceChips *m_audienceChips = nullptr;
    QWidget *m_audienceDetail = nullptr;
    QVBoxLayout *m_audienceDetailColumn = nullptr;
    widgets::CustomerTagsEditor *m_tagsEditor = nullptr;
    widgets::CustomerTagsEditor *m_excludeEditor = nullptr;
    kit::ChoiceChips *m_daysChips = nullptr;
    kit::ChoiceChips *m_serviceChips = nullptr;
    kit::Text *m_countText = nullptr;
    kit::Spinner *m_countSpinner = nullptr;
    kit::TextField *m_titleField = nullptr;
    kit::IconButton *m_titleReset = nullptr;
    kit::Text *m_titleCounter = nullptr;
    QPlainTextEdit *m_noteField = nullptr;
    kit::Text *m_noteCounter = nullptr;
    kit::SegmentedControl *m_when = nullptr;
    kit::Button *m_scheduleButton = nullptr;
    kit::Text *m_errorText = nullptr;
    QWidget *m_errorBox = nullptr;
    broadcast::BroadcastLinePreview *m_preview = nullptr;
    QWidget *m_actions = nullptr;
    kit::Text *m_summary = nullptr;
    kit::Button *m_cancel = nullptr;
    kit::Button *m_send = nullptr;
};

// Opens the dialog over the calendar's window for its store and day; done
// gets true only when it closed after a send. The open dialog is returned.
OpenSlotsPushDialog *showOpenSlotsPushDialog(QWidget *context, core::BookingData *data, const QDateTime &date,
                                             std::function<void(bool)> done = {}, core::Clock *clock = nullptr);

// Tests answer the schedule's time picker (hour and minute) in place of the
// dialog; an empty hook restores it.
using TimePickerHook = std::function<std::optional<QTime>(const QTime &initial)>;
void setOpenSlotsTimePickerHookForTests(TimePickerHook hook);

} // namespace booking
