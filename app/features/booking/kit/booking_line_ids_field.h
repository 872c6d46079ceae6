#pragma once

// The input staff type lists of LINE user ids in (people to notify, a
// resource's staff); the lists themselves are read in booking_line_ids.h.

#include "features/booking/data/booking_line_ids.h"
#include "widgets/common/icons.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QPlainTextEdit;

namespace kit {
class IconView;
class Text;
}

namespace booking {

// One id per line, for an editor that opens.
QString lineIdsForEditing(const QString &text);

class LineUserIdsField : public QWidget
{
    Q_OBJECT
public:
    struct Options {
        QString label;
        int maximum = 20;
        QString help;
        kit::Icon icon = kit::Icon::person;
        bool enabled = true;
    };

    explicit LineUserIdsField(const Options &options, QWidget *parent = nullptr);

    // The message under the input. While the input has the focus and the
    // owner has not asked for every error, the last id (no separator after
    // it yet) counts as still being typed.
    static std::optional<QString> messageFor(const QString &text, int maximum, bool focused, bool showAllErrors);

    QString text() const;
    void setText(const QString &text);
    // Set once the user tried to save.
    void setShowAllErrors(bool show);
    void setEnabled(bool enabled);
    std::optional<QString> message() const { return m_message; }
    // "2 / 20 個", or "未設定".
    QString countText() const;
    QPlainTextEdit *editor() const { return m_editor; }

Q_SIGNALS:
    void textChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void refresh();

    Options m_options;
    bool m_showAll = false;
    std::optional<QString> m_message;
    QPlainTextEdit *m_editor;
    kit::Text *m_count;
    kit::Text *m_error;
    QWidget *m_box;
};

} // namespace booking
