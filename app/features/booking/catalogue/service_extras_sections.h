#pragma once

// The service editor's extras on Workers of 0.9.0 and newer: variants,
// add-ons, staff pricing and the combination preview, all reading and
// changing the editor's one extras controller; and the notice shown instead
// on older Workers. They keep no state of their own.

#include "features/booking/data/booking_models.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace kit {
class Button;
class StatusPill;
class Text;
}

namespace booking {

class ServiceEditorModel;
class ServiceField;
class StaffPricingLine;

// The result of one staff line: its text and whether it is in error.
struct StaffResult {
    QString text;
    bool error = false;
    bool muted = false;
};
StaffResult staffResultText(qint64 baseMinutes, qint64 basePrice, qint64 price, qint64 minutes);
// The minutes and price of a new variant row after the last one.
std::pair<qint64, qint64> nextVariantRow(const std::optional<std::pair<qint64, qint64>> &last, qint64 ownMinutes,
                                         qint64 ownPrice);
// The longest start matching an optional "-" and seven digits.
QString signedInput(const QString &text);

class ServiceVariantsSection : public QWidget
{
    Q_OBJECT
public:
    explicit ServiceVariantsSection(ServiceEditorModel *model, QWidget *parent = nullptr);
    void sync();
    // The fields' checks; false when one fails.
    bool validate();
    void addRow();
    kit::Button *addButton() const { return m_add; }
    // A row's line, made now if the section has not shown yet.
    QWidget *rowLine(int key);
    // Makes the rows' lines now, before the section first shows.
    void makeLines() { buildLines(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    struct Line;
    QWidget *makeLine(int key);
    void buildLines();

    ServiceEditorModel *m_model;
    kit::StatusPill *m_pill;
    QWidget *m_header;
    QVBoxLayout *m_rows;
    kit::Text *m_note;
    QWidget *m_empty;
    kit::Button *m_add;
    QHash<int, QWidget *> m_lines;
    QList<int> m_order;
    bool m_live = false;
    int m_dragKey = 0;
};

// The shop's add-ons with their ticks for the service, one painted row each.
class ServiceAddonRows : public QAbstractListModel
{
    Q_OBJECT
public:
    struct Row {
        qint64 id = 0;
        QString name;
        QString facts;
        bool active = true;
        bool self = false;  // named as the service: skipped for it
        bool ticked = false;
    };
    using QAbstractListModel::QAbstractListModel;
    // A reset when the add-ons differ; only the changed ticks otherwise.
    void setRows(const QList<Row> &rows);
    const Row &row(int i) const { return m_rows.at(i); }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<Row> m_rows;
};

// Painted rows of fixed height: a click or Space ticks a row, Up and Down
// move among them.
class ServiceAddonTicks : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 52;
    ServiceAddonTicks(ServiceAddonRows *rows, QWidget *parent = nullptr);
    QRect rowRect(int row) const { return {0, row * kRowHeight, width(), kRowHeight}; }
    int current() const { return m_current; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void toggled(qint64 id, bool on);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void toggle(int row);
    void setCurrent(int row);

    ServiceAddonRows *m_rows;
    int m_current = 0;
    bool m_keyFocus = false;
};

class ServiceAddonsSection : public QWidget
{
    Q_OBJECT
public:
    ServiceAddonsSection(ServiceEditorModel *model, std::function<void()> goAddons, QWidget *parent = nullptr);
    void sync();
    ServiceAddonTicks *ticks() const { return m_ticks; }

private:
    void addLoadingRow(QVBoxLayout *box);
    void addButtons(QVBoxLayout *box, bool empty, bool others, std::optional<qint64> ownId);

    ServiceEditorModel *m_model;
    QWidget *m_body;
    QString m_key;
    ServiceAddonRows *m_rows;
    ServiceAddonTicks *m_ticks = nullptr;
    kit::Text *m_count = nullptr;
};

class ServiceStaffPricingSection : public QWidget
{
    Q_OBJECT
public:
    explicit ServiceStaffPricingSection(ServiceEditorModel *model, QWidget *parent = nullptr);
    void sync();
    // Makes the lines now, before the section first shows; sliced, a few a
    // turn of the event loop, shown together once the last is made.
    void makeLines(bool sliced = false);
    // Whether every line is made (a jump or a save may need them now).
    bool linesMade() const;
    void makeAllLines();

Q_SIGNALS:
    void linesDone();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void makeSomeLines(bool timed = true);
    void syncResults();

    ServiceEditorModel *m_model;
    kit::StatusPill *m_pill;
    QWidget *m_body;
    QString m_key;
    QHash<qint64, StaffPricingLine *> m_results;
    kit::Text *m_note = nullptr;
    bool m_live = false;
    // The staff whose lines are still to be made, and whether a turn for
    // them is asked for.
    QList<models::Resource> m_pending;
    bool m_slicing = false;
    bool m_sliced = false;
};

class ServiceComboPreview : public QWidget
{
    Q_OBJECT
public:
    explicit ServiceComboPreview(ServiceEditorModel *model, QWidget *parent = nullptr);
    void sync();
    QStringList tileTexts() const;
    QStringList pillTexts() const;

private:
    ServiceEditorModel *m_model;
    QWidget *m_body;
    QString m_key;
};

class ServiceCombinationUpgradeSection : public QWidget
{
    Q_OBJECT
public:
    explicit ServiceCombinationUpgradeSection(const QString &workerVersion, QWidget *parent = nullptr);
    static QString hintText(const QString &workerVersion);
};

} // namespace booking
