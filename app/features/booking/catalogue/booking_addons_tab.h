/*
 * Declares the add-ons section of the bookings page. AddonRowModel keeps only the add-ons that
 * have an id and feeds them to AddonRowList, which paints every row in a single widget and reports
 * taps, menu requests and switch changes through its signals. BookingAddonsTab owns the model, the
 * list and a set of busy add-on ids. It offers edit, setActive, remove and import, and switches
 * its body between loading, error and list views. AddonEditorDialog validates its fields through
 * checked() before a save and emits saved with the result. showAddonEditor wraps the dialog and
 * passes that result to a callback.
 */
#pragma once

// The add-ons section of the bookings page ("bookings.addons"): the shop's
// add-ons as painted rows with their switch, menu and services; the dialog
// that creates or edits one; and the notice that stands in for a feature an
// older Worker lacks.

#include "features/booking/data/booking_combination_models.h"
#include "features/booking/kit/booking_row_model.h"
#include "features/booking/kit/combination_upgrade_view.h"
#include "features/shared/addon_description_field.h"
#include "widgets/common/icons.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QPlainTextEdit;
class QStackedWidget;
class QVBoxLayout;

namespace core {
class BookingData;
}

namespace kit {
class AppDialog;
class Button;
class ChoiceChips;
class ScrollArea;
class StatusPill;
class Text;
class TextField;
class ToggleSwitch;
}

namespace booking {

class BookingMinuteStepper;
class BookingStaleBanner;
class BookingSyncIndicator;

// "+20 分鐘・+NT$300・限 林小安、陳阿凱".
QString addonFactsText(const models::Addon &addon, const core::BookingData &data);

// The listed add-ons (those with an id), updated in place while the ids keep
// their order.
class AddonRowModel : public BookingRowModel<models::Addon>
{
    Q_OBJECT
public:
    using BookingRowModel::BookingRowModel;
    // The index r counts only the rows kept by setAddons, so it need not match a position in the
    // list that was passed in.
    const models::Addon &addon(int r) const { return row(r); }
    // Add-ons without an id are dropped by withIds before setRows, so the row count can be smaller
    // than addons.size().
    void setAddons(const QList<models::Addon> &addons) { setRows(withIds(addons)); }
};

// All rows in one painted widget: fixed height, thin dividers.
class AddonRowList : public QWidget
{
    Q_OBJECT
public:
    // Every row uses this one height, which is why the row and hit-test helpers can work from a
    // row index alone.
    static constexpr int kRowHeight = 68;
    AddonRowList(core::BookingData *store, AddonRowModel *model, QWidget *parent = nullptr);
    // The set is held by pointer, not copied. It must stay alive for as long as the list can paint
    // or take input, and a null pointer is the default state.
    void setBusy(const QSet<qint64> *busy) { m_busy = busy; }
    QRect rowRect(int row) const;
    QRect switchRect(int row) const;
    QRect menuRect(int row) const;
    QRect servicesRect(int row) const;
    QSize sizeHint() const override;
    // The services column's text and tooltip.
    QString servicesText(int row) const;
    QString servicesTip(int row) const;

Q_SIGNALS:
    void rowTapped(int row);
    // globalPos is in screen coordinates, the same form that BookingAddonsTab::openMenu receives.
    void menuRequested(int row, QPoint globalPos);
    // on is the state the user switched to, which pairs with the bool parameter of
    // BookingAddonsTab::setActive.
    void switchToggled(int row, bool on);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    // Maps a widget-local point to a row index. Mouse and tooltip handling depend on it to find
    // the row under the cursor.
    int rowAt(const QPoint &pos) const;
    bool busy(const models::Addon &a) const;
    bool showsServices() const;

    core::BookingData *m_store;
    AddonRowModel *m_model;
    const QSet<qint64> *m_busy = nullptr;
};

class BookingAddonsTab : public QWidget
{
    Q_OBJECT
public:
    explicit BookingAddonsTab(core::BookingData *store, QWidget *parent = nullptr);
    ~BookingAddonsTab() override;

    AddonRowModel *model() const { return m_model; }
    AddonRowList *list() const { return m_list; }
    const QSet<qint64> &busyIds() const { return m_busy; }
    QWidget *currentBody() const;
    bool loading() const { return m_loading; }
    QList<QWidget *> headerActions() const;

    // An empty optional opens the editor with no existing add-on, which is the create case of the
    // dialog.
    void edit(const std::optional<models::Addon> &addon);
    void setActive(const models::Addon &addon, bool active);
    void remove(const models::Addon &addon);
    void import();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void load(bool silent);
    void redraw();
    void openMenu(int row, QPoint globalPos);

    // QPointer turns null if the store is destroyed before this tab, so any use after that can be
    // detected instead of reaching freed memory.
    QPointer<core::BookingData> m_store;
    // Ids use qint64, the same key type the list reads through setBusy.
    QSet<qint64> m_busy;
    bool m_loading = false;
    // An empty optional means the last load produced no error message.
    std::optional<QString> m_loadError;
    AddonRowModel *m_model;
    kit::Button *m_importButton = nullptr;
    kit::Button *m_addButton = nullptr;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_loadingView = nullptr;
    QWidget *m_errorHost = nullptr;
    QWidget *m_errorView = nullptr;
    kit::ScrollArea *m_scroll = nullptr;
    QVBoxLayout *m_columnLayout = nullptr;
    BookingStaleBanner *m_banner = nullptr;
    QWidget *m_summary = nullptr;
    kit::Text *m_count = nullptr;
    kit::StatusPill *m_activePill = nullptr;
    BookingSyncIndicator *m_sync = nullptr;
    QWidget *m_listCard = nullptr;
    AddonRowList *m_list = nullptr;
    QWidget *m_tip = nullptr;
    QWidget *m_empty = nullptr;
    QWidget *m_emptyImport = nullptr;
};

class AddonEditorDialog : public QWidget
{
    Q_OBJECT
public:
    // An empty addon starts the dialog with no record to edit.
    AddonEditorDialog(core::BookingData *data, const std::optional<models::Addon> &addon, QWidget *parent = nullptr);

    // What a save would send; none with the field messages shown when the
    // checks refuse it.
    std::optional<models::Addon> checked();
    void save();

    kit::TextField *nameField() const { return m_name; }
    kit::TextField *priceField() const { return m_price; }
    AddonDescriptionField *descriptionField() const { return m_desc; }
    BookingMinuteStepper *minutes() const { return m_minutes; }
    kit::ChoiceChips *staffChips() const { return m_staff; }
    kit::ToggleSwitch *activeSwitch() const { return m_active; }
    kit::Button *saveButton() const { return m_saveButton; }
    kit::Button *cancelButton() const { return m_cancelButton; }
    QString nameError() const;
    QString priceError() const;
    std::optional<QString> saveError() const { return m_saveError; }
    bool saving() const { return m_saving; }

Q_SIGNALS:
    // Carries an empty optional when the save reply held no record, matching what showAddonEditor
    // passes on to done.
    void saved(const std::optional<models::Addon> &addon);

private:
    void reloadAfterConflict();
    void setSaving(bool saving);
    void refreshStaffHint();

    // QPointer lets the dialog detect that the data store is gone, for example while a save is
    // still pending.
    QPointer<core::BookingData> m_data;
    std::optional<models::Addon> m_addon;
    int m_duration = 0;
    // Ids share the qint64 key type used for add-on ids elsewhere in this header.
    QSet<qint64> m_resources;
    bool m_saving = false;
    // Stays empty until a save fails, and saveError() exposes it unchanged.
    std::optional<QString> m_saveError;

    kit::TextField *m_name = nullptr;
    kit::Text *m_nameError = nullptr;
    AddonDescriptionField *m_desc = nullptr;
    BookingMinuteStepper *m_minutes = nullptr;
    kit::TextField *m_price = nullptr;
    kit::Text *m_priceError = nullptr;
    kit::Text *m_staffHint = nullptr;
    kit::ChoiceChips *m_staff = nullptr;
    kit::ToggleSwitch *m_active = nullptr;
    QWidget *m_errorBox = nullptr;
    kit::Text *m_errorText = nullptr;
    kit::Button *m_cancelButton = nullptr;
    kit::Button *m_saveButton = nullptr;
};

// Opens the editor; `done` hears the saved add-on, or none when the dialog
// closed without a save (or the reply carried no record).
kit::AppDialog *showAddonEditor(QWidget *context, core::BookingData *data, const std::optional<models::Addon> &addon,
                                std::function<void(const std::optional<models::Addon> &)> done);

} // namespace booking
