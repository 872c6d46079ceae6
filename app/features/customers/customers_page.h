#pragma once

#include "features/customers/data/customer_api.h"
#include "features/customers/data/customers.h"
#include "pages/page_registry.h"
#include "features/customers/public/customer_detail.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>

class QAbstractButton;
class QBoxLayout;
class QLabel;
class QListView;
class QMenu;
class QProgressBar;
class QStackedWidget;
class QTimer;

namespace core {
class WorkerApi;
class WorkspaceController;
} // namespace core
namespace kit {
class Button;
class Callout;
class PageHeader;
class SubNav;
class ToolbarSearch;
} // namespace kit
namespace widgets {
class CustomerRosterModel;
class CustomerRowDelegate;
class RosterHeader;
} // namespace widgets

namespace pages {

// The shop's customer register: search, quick filters, a tag, a sort and
// pages of 50, painted rows (a table from 940 wide, else a compact list), and
// the selected customer's pane beside the list or in its place.
class CustomerRosterView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kPageSize = 50;
    static constexpr int kSearchDelayMs = 350;
    static constexpr int kTableWidth = 940;
    static constexpr int kWideWidth = 1000;
    static constexpr int kOneRowBarWidth = 1040;
    static constexpr int kMaxMenuTags = 50;

    enum class Body { skeleton, failed, filteredEmpty, empty, rows };

    CustomerRosterView(core::WorkspaceController *ws, core::CustomerApi customers, QWidget *parent = nullptr);
    ~CustomerRosterView() override;

    // --- state ---
    const QString &searchText() const { return m_searchText; }
    const std::optional<QString> &tag() const { return m_tag; }
    models::customers::CustomerQuickSegment quickSegment() const { return m_quick; }
    models::customers::CustomerSort sort() const { return m_sort; }
    qint64 offset() const { return m_offset; }
    bool hasItems() const { return m_hasItems; }
    qint64 total() const { return m_total; }
    bool loading() const { return m_loading; }
    const std::optional<core::ApiError> &error() const { return m_error; }
    quint64 generation() const { return m_generation; }
    std::optional<qint64> selectedId() const;
    bool filtered() const;
    Body body() const;
    bool tableForm() const;

    // --- elements (tests, screenshots) ---
    widgets::CustomerRosterModel *model() const { return m_model; }
    QListView *listView() const { return m_list; }
    kit::ToolbarSearch *searchBox() const { return m_search; }
    QWidget *filterBar() const { return m_filterBar; }
    QString pagerText() const;
    QAbstractButton *previousButton() const;
    QAbstractButton *nextButton() const;
    QAbstractButton *refreshButton() const;
    QWidget *calloutWidget() const;
    QWidget *pagerWidget() const { return m_pager; }
    QWidget *detailPane() const { return m_detail; }
    // The selected customer's pane; null while none is selected.
    widgets::CustomerDetailView *detailView() const { return m_detailView; }
    // Null for members who may not export.
    kit::Button *exportButton() const { return m_export; }
    bool exporting() const { return m_exporting; }
    QMenu *tagMenu() const { return m_tagMenu; }

    // --- actions ---
    void load(bool keepOffset = true);
    void chooseQuickSegment(models::customers::CustomerQuickSegment s);
    void chooseTag(const std::optional<QString> &tag);
    void chooseSort(models::customers::CustomerSort s);
    void clearFilters();
    void previousPage();
    void nextPage();
    void select(std::optional<qint64> id);
    // "新增顧客": the new customer is selected once the list holds it.
    void addCustomer();
    // Fetches the register as CSV and writes it into Downloads, or else puts
    // it on the clipboard.
    void exportCsv();

Q_SIGNALS:
    // A load's answer was applied (or a load failed).
    void loaded();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *buildFilterBar();
    QWidget *buildListCard();
    void arrangeFilterBar();
    void arrangePanes();
    void applySearch();
    void render();
    void rebuildTagMenu();
    void rebuildSortMenu();
    void updateMenuButtons();
    void takeOpenRequest();
    void finishExport();

    QPointer<core::WorkspaceController> m_ws;
    core::CustomerApi m_customers;

    QString m_searchText;
    std::optional<QString> m_tag;
    models::customers::CustomerQuickSegment m_quick = models::customers::CustomerQuickSegment::all;
    models::customers::CustomerSort m_sort = models::customers::CustomerSort::recent;
    qint64 m_offset = 0;
    bool m_hasItems = false;
    qint64 m_total = 0;
    bool m_loading = false;
    std::optional<core::ApiError> m_error;
    quint64 m_generation = 0;

    QTimer *m_debounce;
    kit::PageHeader *m_header = nullptr;
    QWidget *m_filterBar = nullptr;
    QBoxLayout *m_filterRows = nullptr;
    kit::SubNav *m_pills = nullptr;
    kit::ToolbarSearch *m_search = nullptr;
    kit::Button *m_tagButton = nullptr;
    kit::Button *m_sortButton = nullptr;
    QMenu *m_tagMenu = nullptr;
    QMenu *m_sortMenu = nullptr;
    QWidget *m_listCard = nullptr;
    kit::Callout *m_callout = nullptr;
    QWidget *m_calloutRow = nullptr;
    QProgressBar *m_progress = nullptr;
    QStackedWidget *m_bodyStack = nullptr;
    QWidget *m_skeleton = nullptr;
    QPointer<QWidget> m_failed;
    QString m_failedFor;
    QWidget *m_filteredEmpty = nullptr;
    QWidget *m_empty = nullptr;
    QWidget *m_rows = nullptr;
    widgets::RosterHeader *m_tableHeader = nullptr;
    QListView *m_list = nullptr;
    widgets::CustomerRosterModel *m_model = nullptr;
    widgets::CustomerRowDelegate *m_delegate = nullptr;
    QWidget *m_pager = nullptr;
    QLabel *m_pagerText = nullptr;
    kit::Button *m_refresh = nullptr;
    kit::Button *m_previous = nullptr;
    kit::Button *m_next = nullptr;
    QBoxLayout *m_panes = nullptr;
    QBoxLayout *m_column = nullptr;  // everything under the header
    QWidget *m_detail = nullptr;
    QPointer<widgets::CustomerDetailView> m_detailView;
    kit::Button *m_export = nullptr;
    bool m_exporting = false;
};

// The customers page: the register, and the broadcasts section beside it.
class CustomersPage : public QWidget, public ShellPage
{
    Q_OBJECT
public:
    CustomersPage(core::WorkspaceController *ws, const QString &section, QWidget *parent = nullptr);
    ~CustomersPage() override;

    core::NavPage navPage() const override { return core::NavPage::customers; }
    QString section() const override { return m_section; }
    void setSection(const QString &section) override;

    CustomerRosterView *roster() const { return m_roster; }
    // Asks the register of that shop to open one customer; the caller then
    // goes to "customers.list". A register of another shop drops it.
    static void openCustomer(const QString &shopId, qint64 customerId);
    core::CustomerApi customers();

private:
    void rebuild();

    QPointer<core::WorkspaceController> m_ws;
    QString m_section;
    core::WorkerApi *m_api = nullptr;
    QStackedWidget *m_stack;
    QPointer<QWidget> m_listSection;
    QPointer<QWidget> m_broadcastSection;
    QPointer<CustomerRosterView> m_roster;
};

} // namespace pages
