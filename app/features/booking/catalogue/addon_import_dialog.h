#pragma once

// Making add-ons out of existing services and their variants in one run:
// the candidates, their problems, the painted list that ticks them and the
// dialog that creates the chosen ones one after another.

#include "features/booking/data/booking_models.h"
#include "features/booking/data/booking_combination_models.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;

namespace core {
class BookingData;
}

namespace kit {
class AppDialog;
class Button;
class ScrollArea;
class Text;
class ToggleSwitch;
}

namespace booking {

struct AddonCandidate {
    QString key;
    QString name;
    qint64 minutes = 0;
    qint64 price = 0;
    QList<qint64> resourceIds;
    bool serviceActive = true;
};

// One per service without variants, else one per variant, in service order;
// services without an id and the excluded one give none.
QList<AddonCandidate> addonImportCandidates(const QList<models::Service> &services,
                                            std::optional<qint64> excludeServiceId);
// The first problem of a candidate, none when it can be chosen. `taken` holds
// the trimmed names of the add-ons that exist.
std::optional<QString> addonCandidateProblem(const AddonCandidate &c, const QSet<QString> &taken);

// The candidates with their problems and the chosen keys.
class AddonCandidateModel : public QAbstractListModel
{
    Q_OBJECT
public:
    explicit AddonCandidateModel(QList<AddonCandidate> candidates, QObject *parent = nullptr);
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    const AddonCandidate &candidate(int row) const { return m_candidates.at(row); }
    const std::optional<QString> &problem(int row) const { return m_problems.at(row); }
    bool ticked(int row) const;
    // Problems against these names; chosen keys stay but may stop counting.
    void setTaken(const QSet<QString> &taken);
    void toggle(int row);
    bool allChosen() const;
    void toggleAll(bool allChosen);
    int chosenCount() const { return m_chosenCount; }
    int selectableCount() const { return m_selectable; }
    // The chosen candidates without a problem, in order.
    QList<AddonCandidate> taken() const;

private:
    void recount();

    QList<AddonCandidate> m_candidates;
    QList<std::optional<QString>> m_problems;
    QSet<QString> m_chosen;
    int m_chosenCount = 0;
    int m_selectable = 0;
};

// The rows, painted at a fixed height.
class AddonCandidateList : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 54;
    AddonCandidateList(core::BookingData *data, AddonCandidateModel *model, QWidget *parent = nullptr);
    void setLimitStaff(bool on);
    void setLocked(bool locked);
    QString factsText(int row) const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QPointer<core::BookingData> m_data;
    AddonCandidateModel *m_model;
    bool m_limitStaff = true;
    bool m_locked = false;
};

class AddonImportDialog : public QWidget
{
    Q_OBJECT
public:
    AddonImportDialog(core::BookingData *data, std::optional<qint64> excludeServiceId, QWidget *parent = nullptr);

    AddonCandidateModel *model() const { return m_model; }
    AddonCandidateList *list() const { return m_list; }
    QCheckBox *allBox() const { return m_all; }
    kit::ToggleSwitch *limitSwitch() const { return m_limit; }
    kit::Button *addButton() const { return m_add; }
    kit::Button *cancelButton() const { return m_cancel; }
    std::optional<QString> errorText() const { return m_error; }
    bool busy() const { return m_busy; }
    QString addLabel() const;

    void toggleAll();
    void run();

Q_SIGNALS:
    void done(const QList<models::Addon> &created);

private:
    void refresh();
    void retake();

    QPointer<core::BookingData> m_data;
    AddonCandidateModel *m_model = nullptr;
    AddonCandidateList *m_list = nullptr;
    QCheckBox *m_all = nullptr;
    kit::Text *m_count = nullptr;
    kit::ToggleSwitch *m_limit = nullptr;
    kit::Text *m_limitText = nullptr;
    kit::Text *m_errorLabel = nullptr;
    kit::Button *m_add = nullptr;
    kit::Button *m_cancel = nullptr;
    bool m_busy = false;
    int m_created = 0;
    int m_runSize = 0;
    std::optional<QString> m_error;
    // Names this dialog made, for when the list did not follow.
    QSet<QString> m_made;
};

// Opens the dialog; `done` hears the created add-ons in order, or an empty
// list when it closed without a run that finished.
kit::AppDialog *showAddonImportDialog(QWidget *context, core::BookingData *data,
                                      std::optional<qint64> excludeServiceId,
                                      std::function<void(const QList<models::Addon> &)> done);

} // namespace booking
