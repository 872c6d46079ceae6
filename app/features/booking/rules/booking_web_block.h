#pragma once

// The web booking card of the rules section: opens or closes the shop's
// public booking page and edits the notice at its top. It saves its two
// values on its own, apart from the rules' draft.

#include <QPointer>
#include <QString>
#include <QWidget>

class QPlainTextEdit;

namespace core {
class BookingData;
}

namespace kit {
class UnsavedChanges;
class Button;
class CopyField;
class StatusPill;
class Text;
class ToggleSwitch;
}

namespace booking {

class BookingHint;

// The text cut after that many letters.
QString graphemeLeft(const QString &text, int letters);

// A one-pixel divider in the theme's border colour.
class BookingRule : public QWidget
{
    Q_OBJECT
public:
    explicit BookingRule(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

class BookingWebBlock : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kNoticeMax = 500;

    explicit BookingWebBlock(core::BookingData *store, QWidget *parent = nullptr);

    bool dirty() const;
    bool saving() const { return m_saving; }
    bool enabled() const { return m_enabled; }

    // For tests and the section.
    BookingHint *updateHint() const { return m_hint; }
    kit::ToggleSwitch *toggle() const { return m_switch; }
    QPlainTextEdit *noticeInput() const { return m_notice; }
    kit::StatusPill *pill() const { return m_pill; }
    kit::Text *note() const { return m_note; }
    kit::Text *switchSubtitle() const { return m_subtitle; }
    kit::Button *saveButton() const { return m_save; }
    kit::Button *revertButton() const { return m_revert; }
    kit::Button *openButton() const { return m_open; }
    QString pageAddress() const;
    QString shownAddress() const;

    void save();
    void reset();

private:
    bool editable() const;
    void onData();
    void refresh();
    void onNoticeEdited();

    QPointer<core::BookingData> m_store;
    bool m_enabled = false;
    bool m_baseEnabled = false;
    QString m_baseNotice;
    bool m_saving = false;
    kit::UnsavedChanges *m_unsaved = nullptr;
    bool m_settingText = false;

    QWidget *m_controls = nullptr;
    BookingHint *m_hint = nullptr;
    kit::StatusPill *m_pill = nullptr;
    kit::ToggleSwitch *m_switch = nullptr;
    kit::Text *m_subtitle = nullptr;
    QPlainTextEdit *m_notice = nullptr;
    kit::Text *m_counter = nullptr;
    QWidget *m_addressRow = nullptr;
    kit::CopyField *m_copy = nullptr;
    kit::Button *m_open = nullptr;
    kit::Text *m_note = nullptr;
    kit::Button *m_revert = nullptr;
    kit::Button *m_save = nullptr;
};

} // namespace booking
