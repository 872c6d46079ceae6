#pragma once

#include "core/api_errors.h"
#include "features/ai/data/ai.h"
#include "widgets/common/app_dialog.h"

#include <functional>
#include <optional>

class QLabel;
class QTextEdit;
class QTimer;

namespace core {
class KbStore;
}
namespace kit {
class Button;
class Text;
class TextField;
class ToggleSwitch;
} // namespace kit

namespace widgets {

class KbDocIcon;

// Writes a new text document or edits one (title, content, on/off) and
// saves it through the knowledge store. Lengths count UTF-16 code units.
class KbDocEditor : public kit::AppDialog
{
    Q_OBJECT
public:
    static constexpr int kTitleMax = 200;
    static constexpr int kContentMax = 200000;

    KbDocEditor(core::KbStore *store, const std::optional<models::KbDoc> &doc, QWidget *parent = nullptr);

    bool isNew() const { return m_isNew; }
    int count() const;
    bool dirty() const;
    // The first rule the input breaks; none when it may be saved.
    std::optional<QString> error() const;
    // The body of an update: only what changed.
    models::KbDoc::Changes changedFields() const;
    std::optional<models::KbDoc> savedDoc() const { return m_saved; }
    bool loading() const { return m_loading; }
    bool saving() const { return m_saving; }

    kit::TextField *titleField() const { return m_title; }
    QTextEdit *contentField() const { return m_content; }
    kit::ToggleSwitch *activeSwitch() const { return m_switch; }
    kit::Button *saveButton() const { return m_saveButton; }
    QString statusText() const;
    QString subtitleText() const;

    void save();
    // Asks before dropping unsaved changes.
    void closeEditor();
    void reject() override;

Q_SIGNALS:
    // Once, when the dialog ends: the saved document, none without a save.
    void closedWith(const std::optional<models::KbDoc> &doc);

private:
    struct Parts {
        QWidget *body;
        kit::Button *cancel;
        kit::Button *save;
        KbDocIcon *icon;
        QWidget *switchBox;
        QLabel *switchLabel;
        kit::ToggleSwitch *toggle;
    };
    KbDocEditor(core::KbStore *store, const std::optional<models::KbDoc> &doc, const Parts &parts, QWidget *parent);
    static Parts makeParts(const std::optional<models::KbDoc> &doc);
    static Options optionsFor(const Parts &parts, int width);

    void load();
    void fill(const models::KbDoc &doc);
    void refresh();
    void finish();
    // The content's unsaved state, kept as the text changes.
    void contentEdited();
    void contentSaved();

    QPointer<core::KbStore> m_store;
    bool m_isNew;
    std::optional<models::KbDoc> m_current;
    std::optional<models::KbDoc> m_saved;
    bool m_loading = false;
    std::optional<QString> m_loadError;
    bool m_saving = false;
    bool m_finished = false;
    QString m_lastTitle;
    QString m_lastContent;
    bool m_contentDiffers = false;
    QTimer *m_compare = nullptr;
    bool m_lastActive = true;

    KbDocIcon *m_icon;
    QLabel *m_switchLabel;
    kit::ToggleSwitch *m_switch;
    QWidget *m_stackHost;
    QWidget *m_spinnerBox;
    QWidget *m_errorBox = nullptr;
    QWidget *m_form;
    kit::TextField *m_title;
    QWidget *m_fileNote;
    kit::Text *m_fileNoteText;
    QTextEdit *m_content;
    kit::Text *m_statusLeft;
    kit::Text *m_statusRight;
    kit::Button *m_cancelButton;
    kit::Button *m_saveButton;
};

// Opens the editor (modal; a click outside does not close it). `done`
// hears the saved document, or none when it closed without a save.
KbDocEditor *showKbDocEditor(QWidget *context, core::KbStore *store, const std::optional<models::KbDoc> &doc,
                             std::function<void(const std::optional<models::KbDoc> &)> done);

} // namespace widgets
