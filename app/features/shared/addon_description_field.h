#pragma once

// A short note that grows with what is typed: the add-on's description in the
// bookings' catalogue, and the staff note that keeps the same bound.

#include <QWidget>

class QPlainTextEdit;

namespace booking {

// The add-on's description: one line in the kit's field look that grows with
// what is typed to three, then scrolls; at most 200 letters.
class AddonDescriptionField : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxLetters = 200;
    static constexpr int kMaxLines = 3;

    explicit AddonDescriptionField(QWidget *parent = nullptr);
    QPlainTextEdit *editor() const { return m_edit; }
    QString text() const;
    void setText(const QString &text);
    // The lines the box is tall enough for (1 to 3).
    int shownLines() const { return m_lines; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fit();

    QPlainTextEdit *m_edit;
    int m_lines = 0;
};

} // namespace booking
