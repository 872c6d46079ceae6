#pragma once

// The rules section of the bookings page: how a customer's booking is
// confirmed, limited, cancelled and refused. It edits a draft of the rule
// keys of the booking settings and saves only those; the online switch
// beside them saves at once on its own.

#include "features/booking/data/booking_models.h"

#include <QPointer>
#include <QWidget>

#include <array>

class QStackedWidget;
class QVBoxLayout;

namespace core {
class BookingData;
}

namespace kit {
class UnsavedChanges;
class Button;
class SegmentedControl;
class StatusPill;
class Text;
class TextField;
class ToggleSwitch;
}

namespace booking {

class BookingFieldLabel;
class BookingPageHeader;
class BookingWebBlock;

// A whole-number field with its label, unit, help and the message of a
// failed check.
class BookingNumberField : public QWidget
{
    Q_OBJECT
public:
    BookingNumberField(const QString &label, const QString &unit, int minimum, int maximum, const QString &help,
                       QWidget *parent = nullptr);
    kit::TextField *field() const { return m_field; }
    QString text() const;
    void setText(const QString &text);
    void setLabel(const QString &label);
    void setHelp(const QString &help);
    QString help() const;
    QString label() const;
    // The message of the check, empty when the value passes; shown under the field.
    QString validate();
    QString error() const;
    void clearError();

Q_SIGNALS:
    // A change that reads as a whole number.
    void edited(qint64 value);

private:
    kit::Text *m_label;
    kit::TextField *m_field;
    kit::Text *m_help;
    kit::Text *m_error;
    int m_minimum;
    int m_maximum;
};

class BookingRulesTab : public QWidget
{
    Q_OBJECT
public:
    enum Field { minNotice, daysAhead, hold, pendingExpire, cancelDeadline, noShow, fieldCount };

    explicit BookingRulesTab(core::BookingData *store, QWidget *parent = nullptr);
    ~BookingRulesTab() override;

    bool dirty() const;
    bool saving() const { return m_saving; }
    const models::BookingSettings &draft() const { return m_draft; }
    void save();
    void revert();

    // For tests.
    BookingNumberField *numberField(Field f) const { return m_fields[std::size_t(f)]; }
    kit::ToggleSwitch *onlineSwitch() const { return m_online; }
    kit::ToggleSwitch *autoConfirmSwitch() const { return m_autoConfirm; }
    kit::ToggleSwitch *askPhoneSwitch() const { return m_askPhone; }
    kit::ToggleSwitch *rescheduleSwitch() const { return m_reschedule; }
    kit::ToggleSwitch *noShowSwitch() const { return m_noShow; }
    kit::SegmentedControl *blockedChoice() const { return m_blocked; }
    kit::StatusPill *statePill() const { return m_statePill; }
    kit::StatusPill *unsavedPill() const { return m_unsavedPill; }
    kit::Button *headerSave() const { return m_headerSave; }
    kit::Button *footerSave() const { return m_footerSave; }
    kit::Button *revertButton() const { return m_revert; }
    BookingWebBlock *webBlock() const { return m_web; }
    QWidget *noShowRow() const { return m_noShowPair; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    static models::BookingSettings norm(const models::BookingSettings &s);
    bool canSave() const;
    QWidget *buildForm();
    void reset(const models::BookingSettings &s);
    void onData();
    void refresh();
    void setDraft(const models::BookingSettings &s);
    void shortcut();

    QPointer<core::BookingData> m_store;
    models::BookingSettings m_base;
    models::BookingSettings m_draft;
    bool m_saving = false;
    kit::UnsavedChanges *m_unsaved = nullptr;
    bool m_resetting = false;

    BookingPageHeader *m_header = nullptr;
    kit::StatusPill *m_statePill = nullptr;
    kit::Button *m_headerSave = nullptr;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_errorHost = nullptr;
    QWidget *m_form = nullptr;
    QVBoxLayout *m_formColumn = nullptr;
    QWidget *m_column = nullptr;

    kit::StatusPill *m_unsavedPill = nullptr;
    kit::ToggleSwitch *m_online = nullptr;
    kit::ToggleSwitch *m_autoConfirm = nullptr;
    kit::Text *m_autoConfirmSub = nullptr;
    kit::ToggleSwitch *m_askPhone = nullptr;
    kit::Text *m_askPhoneSub = nullptr;
    kit::ToggleSwitch *m_reschedule = nullptr;
    kit::Text *m_rescheduleSub = nullptr;
    std::array<BookingNumberField *, fieldCount> m_fields{};
    kit::ToggleSwitch *m_noShow = nullptr;
    kit::Text *m_noShowSub = nullptr;
    QWidget *m_noShowPair = nullptr;
    BookingFieldLabel *m_blockedLabel = nullptr;
    kit::Text *m_blockedHelp = nullptr;
    kit::SegmentedControl *m_blocked = nullptr;
    BookingWebBlock *m_web = nullptr;
    kit::Button *m_revert = nullptr;
    kit::Button *m_footerSave = nullptr;
};

} // namespace booking
