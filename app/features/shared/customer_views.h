#pragma once

#include "features/customers/data/customers.h"
#include "widgets/common/app_dialog.h"
#include "widgets/common/icons.h"
#include "widgets/common/status_tone.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;

namespace kit {
class Button;
class FlowLayout;
class IconButton;
class Text;
class TextField;
} // namespace kit

namespace widgets {

// The floating notice of the customer screens (440 wide). One with an action
// stays until it is used or dismissed.
void showCustomerSnack(QWidget *context, const QString &message, bool error = false,
                       const QString &actionLabel = {}, std::function<void()> action = {});

// The tone of a booking's status on the customer screens.
kit::StatusTone bookingTone(const QString &status);

// A small rounded chip: an optional icon and a label; a removable chip has a
// cross of its own. Clicking the chip itself emits clicked().
class CustomerChip : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kHeight = 30;
    static constexpr int kPadX = 10;

    CustomerChip(const QString &label, std::optional<kit::Icon> icon, bool removable, QWidget *parent = nullptr);

    QString label() const { return text(); }
    // The label as the chip draws it at its present width.
    QString shownText() const;
    // The cross; null for a chip that cannot be removed.
    kit::IconButton *removeButton() const { return m_remove; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void removeClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    QRect labelBox() const;
    std::optional<kit::Icon> m_icon;
    kit::IconButton *m_remove = nullptr;
    bool m_hover = false;
};

// Asks for one tag: typed (at most 20 letters) or picked from the tags the
// shop already uses. submitted() carries the trimmed, non-empty tag.
class AddTagDialog : public kit::AppDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 480;
    static constexpr int kMaxLength = 20;
    static constexpr int kMaxSuggestions = 40;
    static constexpr int kSuggestionsHeight = 140;

    // `existing`: the record's tags, never offered; `known`: the shop's tags.
    AddTagDialog(const QStringList &existing, const QStringList &known, QWidget *parent = nullptr);

    kit::TextField *input() const { return m_input; }
    QAbstractButton *addButton() const;
    // The chips offered now, in order.
    QStringList suggestions() const;
    CustomerChip *suggestionChip(const QString &tag) const;
    // Closes with the trimmed text; an empty one does nothing.
    void submit(const QString &text);
    // The shop's tags changed while the dialog is open.
    void setKnown(const QStringList &known);

    // What is offered for an input (pure; the dialog shows this).
    static QStringList suggestionsFor(const QStringList &known, const QStringList &existing, const QString &input);

Q_SIGNALS:
    void submitted(const QString &tag);

private:
    struct Parts {
        QWidget *body;
        kit::Button *cancel;
        kit::Button *add;
    };
    static Parts makeParts();
    AddTagDialog(const QStringList &existing, const QStringList &known, const Parts &parts, QWidget *parent);
    void refresh();

    QStringList m_existing;
    QStringList m_known;
    kit::TextField *m_input;
    kit::Button *m_add;
    kit::Text *m_caption;
    QScrollArea *m_scroll;
    QWidget *m_chips;
    kit::FlowLayout *m_flow;
    bool m_done = false;
};

// The tags of a customer as chips, each with a cross while editable, then
// "新增標籤". Only reports changes; saving them is the caller's work. A
// record can carry thousands of tags: the first ones show as chips and a
// "+N" chip shows the next batch, so no change builds more than the chips
// asked for.
class CustomerTagsEditor : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kGap = 6;
    static constexpr int kFirstShown = 40;
    static constexpr int kMoreShown = 100;

    explicit CustomerTagsEditor(QWidget *parent = nullptr);

    QStringList tags() const { return m_tags; }
    void setTags(const QStringList &tags);
    bool editable() const { return m_editable; }
    void setEditable(bool editable);

    QAbstractButton *addChip() const { return m_add; }
    // "+N": the tags not shown yet; hidden when every tag shows.
    QAbstractButton *moreChip() const { return m_more; }
    int shownCount() const { return int(m_chips.size()); }
    // The chip of a shown tag.
    CustomerChip *chip(const QString &tag) const;
    // Opens the add-tag dialog (tests reach it through the return value).
    AddTagDialog *openAddDialog();
    // The add-tag dialog while it is open.
    AddTagDialog *addDialog() const { return m_dialog; }
    // What the dialog's answer does: a new tag is remembered in the shop's
    // tag store and appended; an empty or known one changes nothing.
    void addTag(const QString &tag);
    void removeTag(const QString &tag);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

Q_SIGNALS:
    // The whole new list.
    void tagsChanged(const QStringList &tags);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();
    // The rows' height at the width it has, as its least: not every column
    // and scroll area above asks for the height at a width again when a row
    // is added, and the chips would spill out of it.
    void holdRows();

    QStringList m_tags;
    bool m_editable = true;
    kit::FlowLayout *m_flow;
    QList<CustomerChip *> m_chips;
    int m_shown = kFirstShown;
    CustomerChip *m_more;
    CustomerChip *m_add;
    QPointer<AddTagDialog> m_dialog;
};

// A customer's visit figures as tiles: visits, spent, no-shows, last visit,
// and in the full form also cancellations and the first visit. Compact: two
// columns; full: six from 760 wide, else three.
class CustomerStatsGrid : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kGap = 8;
    static constexpr int kSixColumnsFrom = 760;
    static constexpr int kTileHeight = 58;

    struct Stat {
        QString label;
        QString value;
        std::optional<kit::StatusTone> tone;
    };

    explicit CustomerStatsGrid(bool compact, QWidget *parent = nullptr);

    void setCustomer(const models::customers::Customer &customer,
                     const QDateTime &now = QDateTime::currentDateTime());
    const QList<Stat> &stats() const { return m_stats; }
    bool compact() const { return m_compact; }
    int columnsFor(int width) const;
    // The tiles' boxes at a width, row by row.
    QList<QRect> tileRects(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static QList<Stat> statsOf(const models::customers::Customer &customer, bool compact, const QDateTime &now);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_compact;
    QList<Stat> m_stats;
};

} // namespace widgets
