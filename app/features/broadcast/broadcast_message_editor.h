#pragma once

// The small views of the broadcast editor: one message's editor, the short
// number input of the audience rows and one labelled tag list. None of them
// talks to the server.

#include "features/broadcast/data/broadcast_models.h"

#include <QStringList>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QHBoxLayout;
class QLineEdit;
class QPlainTextEdit;

namespace kit {
class IconButton;
class SegmentedControl;
class StatusPill;
class Text;
class TextField;
}

namespace widgets {
class CustomerChip;
class CustomerTagsEditor;
}

namespace broadcast {

// Edits one message: text, card, or an open-slot message made elsewhere
// (only its title and note). Its fields follow the message it was made with
// and the user's typing; a later message from outside does not refill them.
class MessageEditor : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRadius = 14;
    static constexpr int kBadge = 24;

    MessageEditor(int position, const models::broadcast::BroadcastMessage &message, bool removeOffered,
                  bool moveUpOffered, QWidget *parent = nullptr);

    // The owner's rebuild: the position, the message and what is offered.
    void setInputs(int position, const models::broadcast::BroadcastMessage &message, bool removeOffered,
                   bool moveUpOffered);
    const models::broadcast::BroadcastMessage &message() const { return m_message; }

    // The error line, once the message was touched; none otherwise.
    std::optional<QString> shownError() const;
    // Whether a message counts as touched for its error line.
    static bool touched(const models::broadcast::BroadcastMessage &message);

    kit::SegmentedControl *typeSwitch() const { return m_type; }
    kit::TextField *titleField() const { return m_title; }
    QPlainTextEdit *bodyField() const { return m_body; }
    kit::TextField *imageField() const { return m_image; }
    kit::TextField *buttonLabelField() const { return m_btnLabel; }
    kit::TextField *buttonUrlField() const { return m_btnUrl; }
    QAbstractButton *insertNameChip() const;
    kit::IconButton *moveUpButton() const { return m_up; }
    kit::IconButton *removeButton() const { return m_remove; }
    kit::Text *errorLine() const { return m_error; }

    // Puts "{顧客名}" into the body at the cursor (its end when the body
    // never had a cursor), replacing a selection.
    void insertName();

Q_SIGNALS:
    void changed(const models::broadcast::BroadcastMessage &message);
    void removeRequested();
    void moveUpRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QHBoxLayout *buildHeader();
    void buildButtonRow();
    // Every keystroke is a change; typing stops at each field's limit.
    void watchLimits();
    void emitChange(const std::optional<QString> &type = std::nullopt);
    void applyType();
    void refreshError();

    models::broadcast::BroadcastMessage m_message;
    int m_position;
    bool m_bodyHadCursor = false;
    bool m_applying = false;
    QWidget *m_badge;
    kit::SegmentedControl *m_type = nullptr;
    kit::IconButton *m_up;
    kit::IconButton *m_remove;
    kit::Text *m_slotsLine = nullptr;
    QWidget *m_titleBox;
    kit::Text *m_titleLabel;
    kit::TextField *m_title;
    kit::Text *m_bodyLabel;
    QPlainTextEdit *m_body;
    widgets::CustomerChip *m_nameChip;
    QWidget *m_imageBox;
    kit::TextField *m_image;
    QWidget *m_buttonRow;
    kit::TextField *m_btnLabel;
    kit::TextField *m_btnUrl;
    kit::Text *m_error;
};

// A short number: an optional prefix, a 72-wide field of at most 4 digits,
// an optional suffix. Only typed values above 0 are reported; the owner's
// next value puts the shown digits right again.
class NumberField : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kFieldWidth = 72;
    static constexpr int kMaxDigits = 4;

    NumberField(int value, const QString &prefix, const QString &suffix, QWidget *parent = nullptr);

    // The owner's value; the text is replaced unless it already reads as it.
    void setValue(int value);
    QLineEdit *editor() const { return m_edit; }

Q_SIGNALS:
    void valueEdited(int value);

private:
    QLineEdit *m_edit;
};

// One labelled tag list of the audience.
class TagPickRow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kLabelWidth = 128;

    TagPickRow(const QString &label, const QStringList &tags, QWidget *parent = nullptr);

    void setTags(const QStringList &tags);
    QStringList tags() const;
    widgets::CustomerTagsEditor *editor() const { return m_editor; }

Q_SIGNALS:
    void tagsChanged(const QStringList &tags);

private:
    widgets::CustomerTagsEditor *m_editor;
};

} // namespace broadcast
