#pragma once

// A dense drop-down in the look of the booking steppers: an outlined box with
// its label in the top-left corner, the chosen entry under it and a chevron;
// a tap (or Space, Enter, Alt+Down) opens the entries as a menu, the arrow
// keys step through them.

#include <QAbstractButton>
#include <QList>
#include <QMenu>
#include <QPointer>
#include <QVariant>

namespace booking {

class BookingChoiceField : public QAbstractButton
{
    Q_OBJECT
public:
    struct Entry {
        QString text;
        QVariant value;
    };

    explicit BookingChoiceField(const QString &label, QWidget *parent = nullptr);

    void setEntries(const QList<Entry> &entries);
    QList<Entry> entries() const { return m_entries; }
    QStringList entryTexts() const;
    // Shows another entry without reporting it; -1 for none.
    void setCurrentIndex(int index);
    int currentIndex() const { return m_current; }
    QString currentText() const;
    QVariant currentValue() const;
    int indexOfValue(const QVariant &value) const;
    QString label() const { return m_label; }
    // The open menu, or null.
    QMenu *menu() const { return m_menu; }
    void openMenu();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // Only for an entry the user chose.
    void activated(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void choose(int index);

    QString m_label;
    QList<Entry> m_entries;
    int m_current = -1;
    bool m_hover = false;
    QPointer<QMenu> m_menu;
};

} // namespace booking
