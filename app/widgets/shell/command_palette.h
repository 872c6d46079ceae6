#pragma once

#include "core/nav_registry.h"
#include "widgets/common/icons.h"

#include <QAbstractListModel>
#include <QHash>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QListView;
class QVariantAnimation;

namespace widgets {

// One action of the palette.
struct PaletteAction {
    QString label;
    kit::Icon icon = kit::Icon::dashboard;
    std::function<void()> operation;
    QStringList keywords;
};

// One row of the palette: a page (with its tint key) or an action.
struct PaletteItem {
    QString title;
    kit::Icon icon = kit::Icon::dashboard;
    QString subtitle;
    std::function<void()> operation;
    std::optional<QString> keyHint;
    std::optional<QString> tintKey;  // the navigation id of a page row
    qint64 count = 0;
};

// Everything the palette searches, with the lower-case search texts made
// once when it opens.
class PaletteIndex
{
public:
    // Without shortcut hints (a layout that binds no shortcuts) no row
    // carries a key hint.
    PaletteIndex(const QList<PaletteAction> &actions, const QHash<QString, qint64> &badges, const core::NavView &view,
                 const std::function<void(const QString &)> &go, bool shortcutHints = true);

    // Page rows then action rows whose search texts contain the trimmed,
    // lower-cased query; every row for an empty one.
    QList<int> match(const QString &text) const;
    const PaletteItem &item(int index) const { return m_items.at(index); }
    qsizetype size() const { return m_items.size(); }

private:
    QList<PaletteItem> m_items;
    QList<QStringList> m_texts;
};

// The matching rows of the palette; a list model of fixed-height rows.
class PaletteModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Roles { SubtitleRole = Qt::UserRole + 1, CountRole, KeyHintRole, TintRole, IconRole, SelectedRole };

    explicit PaletteModel(const PaletteIndex *index, QObject *parent = nullptr);
    void setRows(const QList<int> &rows);
    void setSelected(int row);
    int selected() const { return m_selected; }
    const PaletteItem &itemAt(int row) const { return m_index->item(m_rows.at(row)); }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    const PaletteIndex *m_index;
    QList<int> m_rows;
    int m_selected = 0;
};

// Paints a palette row: chip, title over subtitle, count, key hint and the
// return mark on the selected row.
class PaletteDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kRowHeight = 56;
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

// The search box over every page the user may open and a few actions,
// shown above the window with a scrim.
class CommandPalette : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kOpenMs = 160;
    static constexpr int kMaxWidth = 620;
    static constexpr int kMaxHeight = 520;

    CommandPalette(QWidget *window, const QList<PaletteAction> &actions, const QHash<QString, qint64> &badges,
                   const core::NavView &view, const std::function<void(const QString &)> &go,
                   bool shortcutHints = true);
    ~CommandPalette() override;

    QLineEdit *searchField() const { return m_search; }
    QListView *list() const { return m_list; }
    PaletteModel *model() const { return m_model; }
    int selected() const { return m_model->selected(); }
    int rowCount() const { return m_model->rowCount(); }
    QString emptyText() const;
    QWidget *panel() const { return m_panel; }
    // The footer's hint of the group shortcuts; null without shortcut hints.
    QWidget *groupKeysHint() const { return m_groupKeys; }
    // Runs a row: closes the palette, then calls its operation.
    void run(int row);
    void select(int row, bool scroll = true);

    // The visible palette of a window, if any.
    static CommandPalette *of(const QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QWidget *buildSearchRow();
    QWidget *buildList();
    QWidget *buildEmptyState();
    QWidget *buildFooter(bool shortcutHints);
    void prepareOpening();
    void refilter();
    void place(double t);
    void scrollToSelected();
    void takeBackdrop();

    PaletteIndex m_index;
    PaletteModel *m_model;
    QWidget *m_panel;
    QLineEdit *m_search;
    QWidget *m_listBox;
    QListView *m_list;
    QWidget *m_empty;
    QLabel *m_emptyLabel;
    QVariantAnimation *m_open;
    QPixmap m_backdrop;
    QPixmap m_dimmed;
    QWidget *m_groupKeys = nullptr;
    double m_t = -1;
};

// Opens the palette above context's window; it closes itself. Returns it.
// shortcutHints off: neither the rows nor the footer name the group shortcuts.
CommandPalette *showCommandPalette(QWidget *context, const QList<PaletteAction> &actions,
                                   const QHash<QString, qint64> &badges, const core::NavView &view,
                                   const std::function<void(const QString &)> &go, bool shortcutHints = true);

} // namespace widgets
