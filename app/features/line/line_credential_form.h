#pragma once

#include "widgets/common/app_card.h"

#include <QWidget>

#include <optional>

class QAbstractButton;
class QVBoxLayout;

namespace kit {
class Button;
class IconButton;
class IconChip;
class Text;
class TextField;
}

namespace pages {

// The card where the owner pastes the channel secret and the long-lived
// access token. It keeps its fields for the page's whole life, so the page
// can move it between layouts without losing what was typed.
class LineCredentialForm : public kit::AppCard
{
    Q_OBJECT
public:
    enum class Mode { connect, update };

    explicit LineCredentialForm(QWidget *parent = nullptr);

    void setMode(Mode mode);
    Mode mode() const { return m_mode; }
    void setSaving(bool saving);
    // The failure under the fields; with verifyFailed it is the title of a
    // checklist of what to look at.
    void setError(const std::optional<QString> &error, bool verifyFailed);
    void clearFields();

    QString secret() const;
    QString token() const;
    kit::TextField *secretField() const { return m_secret; }
    kit::TextField *tokenField() const { return m_token; }
    kit::IconButton *secretEye() const { return m_secretEye; }
    kit::IconButton *tokenEye() const { return m_tokenEye; }
    kit::Text *secretHint() const { return m_hint; }
    kit::Button *saveButton() const { return m_save; }
    kit::Button *cancelButton() const { return m_cancel; }
    QWidget *errorCallout() const { return m_errorBox; }

    // A secret that is there but not 32 letters long is probably cut short.
    static bool secretLengthSuspicious(const QString &secret);

Q_SIGNALS:
    void saveRequested();
    void cancelRequested();
    void textsChanged();

private:
    void refresh();
    void setShown(kit::TextField *field, kit::IconButton *eye, bool shown);

    Mode m_mode = Mode::connect;
    bool m_saving = false;
    kit::Text *m_title;
    kit::TextField *m_secret;
    kit::TextField *m_token;
    kit::IconButton *m_secretEye;
    kit::IconButton *m_tokenEye;
    kit::Text *m_hint;
    QVBoxLayout *m_errorSlot;
    QWidget *m_errorBox = nullptr;
    kit::Text *m_note;
    kit::Button *m_cancel;
    kit::Button *m_save;
};

} // namespace pages
