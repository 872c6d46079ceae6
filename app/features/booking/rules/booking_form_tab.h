#pragma once

// The booking form section of the bookings page: the shop's own questions
// that LINE asks after name and phone (at most 15), kept as a draft beside
// the last saved list, with a LINE chat preview per service. A save sends
// the whole list and nothing else of the settings.

#include "features/booking/data/booking_models.h"
#include "features/booking/kit/booking_reorder_list.h"
#include "widgets/common/status_tone.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <optional>

class QBoxLayout;
class QComboBox;
class QStackedWidget;
class QVBoxLayout;

namespace core {
class BookingData;
}

namespace kit {
class UnsavedChanges;
class UnsavedBar;
class Button;
class Callout;
class StatusPill;
class Text;
}

namespace booking {

class BookingEmptyView;
class BookingPageHeader;
class LineQuestionPreview;

// The draft's questions, with the rows whose outline shows a problem.
class FormFieldListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    // Rows that stay are repainted in place.
    void setFields(const QList<models::BookingFormField> &fields);
    const QList<models::BookingFormField> &fields() const { return m_fields; }
    // Its own problems, or a key another question of the list also has.
    bool flagged(int row) const { return m_flagged.contains(row); }

private:
    QList<models::BookingFormField> m_fields;
    QSet<int> m_flagged;
};

class FormFieldListView : public ReorderListView
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 72;
    static constexpr int kRowHeightNarrow = 100;  // the pills on a line of their own
    static constexpr int kNarrow = 460;

    FormFieldListView(FormFieldListModel *model, QWidget *parent = nullptr);
    FormFieldListModel *fields() const { return m_model; }
    // Handles, edit and delete only for a user who may change settings.
    void setEditable(bool editable);
    bool editable() const { return m_editable; }
    void setSaving(bool saving);
    bool saving() const { return m_saving; }
    bool narrow() const { return width() < kNarrow; }

    QRect handleRect(const QRect &row) const override;
    QRect editRect(const QRect &row) const;
    QRect deleteRect(const QRect &row) const;
    // The pills of a row: text and tone, in order.
    static QList<std::pair<QString, kit::StatusTone>> pillsOf(const models::BookingFormField &field);
    static QString detailOf(const models::BookingFormField &field);

Q_SIGNALS:
    void editRequested(int row);
    void deleteRequested(int row);

protected:
    void rowClicked(int row, const QPoint &pos) override;
    bool viewportEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    FormFieldListModel *m_model;
    bool m_editable = false;
    bool m_saving = false;
};

class BookingFormTab : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxFields = 15;
    static constexpr int kSideBySide = 940;

    explicit BookingFormTab(core::BookingData *store, QWidget *parent = nullptr);
    ~BookingFormTab() override;

    bool dirty() const;
    bool saving() const { return m_saving; }
    const QList<models::BookingFormField> &draft() const { return m_draft; }
    const QList<models::BookingFormField> &base() const { return m_base; }
    std::optional<qint64> previewService() const { return m_previewService; }
    void setPreviewService(std::optional<qint64> id);

    void save();
    void revert();
    // A drag's old position and the gap it dropped into.
    void reorder(int from, int to);
    // Opens the editor for the question at a row, or for a new one.
    void edit(std::optional<int> row);
    // Asks, then takes the question out of the draft.
    void remove(int row);

    // For tests.
    kit::Button *addButton() const { return m_add; }
    kit::StatusPill *countPill() const { return m_count; }
    FormFieldListView *list() const { return m_list; }
    kit::UnsavedBar *bar() const { return m_bar; }
    LineQuestionPreview *preview() const { return m_preview; }
    QComboBox *serviceMenu() const { return m_serviceMenu; }
    kit::Callout *problems() const { return m_problems; }
    kit::Callout *readOnlyNote() const { return m_readOnly; }
    BookingEmptyView *emptyView() const { return m_empty; }
    QWidget *previewCard() const { return m_previewCard; }
    QWidget *listCard() const { return m_listCard; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    static QString sig(const QList<models::BookingFormField> &fields);
    bool canEdit() const;
    void setDraft(const QList<models::BookingFormField> &draft);
    void adopt(const QList<models::BookingFormField> &fields);
    void onData();
    void refresh();
    void refreshServices();
    void refreshPreview();
    void saveShortcut();
    void arrange();

    QPointer<core::BookingData> m_store;
    QList<models::BookingFormField> m_base;
    QList<models::BookingFormField> m_draft;
    bool m_saving = false;
    kit::UnsavedChanges *m_unsaved = nullptr;
    std::optional<qint64> m_previewService;
    QList<std::optional<qint64>> m_menuIds;

    BookingPageHeader *m_header = nullptr;
    kit::Button *m_add = nullptr;
    QStackedWidget *m_stack = nullptr;
    QWidget *m_loading = nullptr;
    QWidget *m_errorHost = nullptr;
    QWidget *m_scroll = nullptr;
    QVBoxLayout *m_contentColumn = nullptr;
    QBoxLayout *m_columns = nullptr;
    QWidget *m_listCard = nullptr;
    QWidget *m_previewCard = nullptr;
    kit::StatusPill *m_count = nullptr;
    kit::Callout *m_readOnly = nullptr;
    FormFieldListModel *m_model = nullptr;
    FormFieldListView *m_list = nullptr;
    BookingEmptyView *m_empty = nullptr;
    kit::Callout *m_problems = nullptr;
    kit::Text *m_note = nullptr;
    QWidget *m_serviceBox = nullptr;
    QComboBox *m_serviceMenu = nullptr;
    LineQuestionPreview *m_preview = nullptr;
    kit::UnsavedBar *m_bar = nullptr;
};

} // namespace booking
