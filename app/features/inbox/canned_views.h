#pragma once

#include "features/inbox/data/inbox.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <QWidget>

class QAbstractButton;
class QPlainTextEdit;

namespace widgets {

// A shortcut or a template variable drawn as a small key-like tag.
void paintShortcutTag(QPainter *painter, const QPointF &topLeft, const QString &text);
QSizeF shortcutTagSize(const QString &text);

class ShortcutTag : public QWidget
{
    Q_OBJECT
public:
    explicit ShortcutTag(const QString &text, QWidget *parent = nullptr);
    QString text() const { return m_text; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_text;
};

// Canned replies as list rows, for the slash menu and the picker.
class CannedReplyModel : public QAbstractListModel
{
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setItems(const QList<models::inbox::CannedReply> &items);
    const QList<models::inbox::CannedReply> &items() const { return m_items; }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<models::inbox::CannedReply> m_items;
};

// One reply row: title, shortcut tag and category on the first line, the text
// in up to two (compact) or four lines under it. The highlighted row is the
// view's current index.
class CannedReplyDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // Room for the title and two lines of text (compact) or four.
    static constexpr int kCompactHeight = 76;
    static constexpr int kHeight = 110;
    CannedReplyDelegate(bool compact, QObject *parent = nullptr);
    bool compact() const { return m_compact; }
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    bool m_compact;
};

// Ten chips, one per template variable; pressing one puts the variable at
// the bound field's selection and the caret right after it.
class TemplateVariableChips : public QWidget
{
    Q_OBJECT
public:
    explicit TemplateVariableChips(QPlainTextEdit *field, QWidget *parent = nullptr);
    QList<QAbstractButton *> chips() const { return m_chips; }

private:
    QList<QAbstractButton *> m_chips;
};

} // namespace widgets
