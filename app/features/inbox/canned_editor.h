#pragma once

#include "features/inbox/data/inbox.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QPlainTextEdit;
class QVBoxLayout;

namespace core {
class CannedRepliesController;
}

namespace kit {
class Button;
class Callout;
class Text;
class TextField;
} // namespace kit

namespace widgets {

using CannedReply = models::inbox::CannedReply;

// The edit dialog; `done` gets true once the reply was saved.
void showCannedReplyEditor(QWidget *context, core::CannedRepliesController *store,
                           const std::optional<CannedReply> &reply, std::function<void(bool)> done = {});

// The body of the edit dialog: title, shortcut, category, text and the
// variable chips; saving goes through the store.
class CannedEditor : public QWidget
{
    Q_OBJECT
public:
    CannedEditor(core::CannedRepliesController *store, const std::optional<CannedReply> &reply,
                 QWidget *parent = nullptr);

    kit::TextField *titleField() const { return m_title; }
    kit::TextField *shortcutField() const { return m_shortcut; }
    kit::TextField *categoryField() const { return m_category; }
    QPlainTextEdit *textField() const { return m_text; }
    kit::Button *saveButton() const { return m_save; }
    kit::Button *cancelButton() const { return m_cancel; }
    // "" when the stored shortcut breaks no rule.
    QString shortcutError() const;
    QString storedShortcut() const;
    QString error() const { return m_error; }
    bool saving() const { return m_saving; }
    void save();

Q_SIGNALS:
    void saved();
    void cancelled();

private:
    void buildTitle(QVBoxLayout *column);
    void buildShortcutAndCategory(QVBoxLayout *column);
    void buildText(QVBoxLayout *column);
    void buildFooter(QVBoxLayout *column);
    // Keeps the shortcut to its letters and the text to its length.
    void watchFields();
    void refresh();

    QPointer<core::CannedRepliesController> m_store;
    std::optional<CannedReply> m_reply;
    kit::TextField *m_title = nullptr;
    kit::TextField *m_shortcut = nullptr;
    kit::Text *m_shortcutError = nullptr;
    kit::TextField *m_category = nullptr;
    QPlainTextEdit *m_text = nullptr;
    kit::Text *m_textCounter = nullptr;
    kit::Text *m_titleCounter = nullptr;
    kit::Callout *m_errorBox = nullptr;
    QWidget *m_errorWrap = nullptr;
    kit::Button *m_save = nullptr;
    kit::Button *m_cancel = nullptr;
    QString m_error;
    bool m_saving = false;
};

} // namespace widgets
