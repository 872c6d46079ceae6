#pragma once

// The rich-menu editor's header (the open group's name or, in a narrow
// window, the group picker; its status and size line; its actions) and the
// busy bar under it. Both show what they are given and only ask for actions.

#include <QAbstractButton>
#include <QFrame>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <optional>

class QBoxLayout;
class QMenu;
class QVariantAnimation;

namespace kit {
class Button;
class StatusPill;
class Text;
} // namespace kit

namespace richmenu {

class RmHeaderIconButton;

// One entry of the group picker.
struct RmPickerEntry
{
    std::optional<qint64> id;
    QString name;
    QString status;
    bool isDefault = false;
    bool operator==(const RmPickerEntry &) const = default;
};

struct RmHeaderInput
{
    bool compact = false;
    QString name;
    bool isNew = false;
    QString status = QStringLiteral("draft");
    bool isDefault = false;
    bool locked = false;
    bool dirty = false;
    bool busy = false;
    int pageCount = 0;
    int currentPage = 0;
    QString currentPageName;
    QString currentSize = QStringLiteral("large");
    // The picker: the listed groups in list order, and the open one's id.
    QList<RmPickerEntry> groups;
    std::optional<qint64> openId;
    bool operator==(const RmHeaderInput &) const = default;
};

class RmEditorHeader : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kLabelledFrom = 800;
    static constexpr int kSideBySideFrom = 560;

    enum class Action { duplicate, image, test, save, publish };

    explicit RmEditorHeader(QWidget *parent = nullptr);
    void setInput(const RmHeaderInput &input);
    const RmHeaderInput &input() const { return m_in; }

    // Parts, for tests and screenshots.
    QAbstractButton *button(Action action) const;  // the form shown now
    QAbstractButton *moreButton() const;
    QAbstractButton *pickerAnchor() const;
    kit::Text *titleText() const { return m_title; }
    kit::Text *infoText() const { return m_info; }
    kit::StatusPill *statusPill() const { return m_pill; }
    bool labelled() const { return m_labelled; }
    // The "更多動作" menu as it stands (built on opening).
    QMenu *buildMoreMenu();
    // Opens the group picker; null when not compact.
    QFrame *openPicker();
    QFrame *picker() const { return m_picker; }

Q_SIGNALS:
    void actionRequested(richmenu::RmEditorHeader::Action action);
    void renameRequested();
    void deleteRequested();
    void newGroupRequested();
    void groupPicked(qint64 id);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void applyWidth(int width);
    void refreshButtons();

    RmHeaderInput m_in;
    bool m_inputSet = false;
    QBoxLayout *m_row;
    QWidget *m_titleBlock;
    kit::Text *m_title;
    QAbstractButton *m_anchor;
    kit::StatusPill *m_pill;
    kit::Text *m_info;
    QWidget *m_buttons;
    QList<kit::Button *> m_labelledButtons;
    QList<RmHeaderIconButton *> m_iconButtons;
    RmHeaderIconButton *m_more;
    QPointer<QMenu> m_moreMenu;
    QPointer<QFrame> m_picker;
    bool m_labelled = true;
    bool m_sideBySide = true;
};

// A thin moving line and the running operation's label on a soft strip.
class RmBusyBar : public QWidget
{
    Q_OBJECT
public:
    explicit RmBusyBar(QWidget *parent = nullptr);
    void setLabel(const QString &label);
    QString label() const;
    bool animating() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    kit::Text *m_text;
    QVariantAnimation *m_animation;
    double m_phase = 0;
};

} // namespace richmenu
