#pragma once

// The frame of the full-page booking editors (resources, services): a top
// bar with close, title, unsaved mark and save; a scrolling column of
// sections with, on wide windows, a list of them that follows the scroll;
// and an optional side panel. It keeps no draft: the editor binds its
// inputs to form() (or says itself whether it is dirty), says whether it is
// saving and runs the save.

#include "widgets/common/icons.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QHBoxLayout;
class QScrollArea;
class QSpacerItem;
class QVariantAnimation;
class QVBoxLayout;

namespace kit {
class EditorForm;
class Button;
class LinearProgress;
class ScrollArea;
class StatusPill;
class Text;
}

namespace booking {

class BookingInlineError;

struct BookingEditorSection {
    QString title;
    kit::Icon icon = kit::Icon::editNote;
    QWidget *content = nullptr;
    std::optional<QString> badge;
};

class BookingEditorScaffold : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kTopBar = 68;
    static constexpr int kNavWidth = 236;
    static constexpr int kNavFrom = 1000;
    static constexpr int kAsideWidth = 300;
    static constexpr int kAsideFrom = 1400;
    static constexpr int kColumnMax = 920;
    static constexpr int kFollowLine = 160;
    static constexpr int kJumpMs = 280;

    struct Options {
        QString title;
        QString subtitle;
        QList<BookingEditorSection> sections;
        QString saveLabel = QStringLiteral("儲存");
        kit::Icon icon = kit::Icon::editNote;
        QWidget *aside = nullptr;
        int asidePosition = 1;
    };

    explicit BookingEditorScaffold(const Options &options, QWidget *parent = nullptr);

    // The editor's own word on its draft, for one that is not all bound
    // fields; once given, it stands in place of the fields'.
    void setDirty(bool dirty);
    void setSaving(bool saving);
    void setError(const std::optional<QString> &error);
    void setSubtitle(const QString &subtitle);
    void setTitle(const QString &title);
    QString title() const;
    // The same sections keep their places; a different number rebuilds the list.
    void setSections(const QList<BookingEditorSection> &sections);

    bool dirty() const;
    // The editor's side of the shell's contract; the page binds its inputs here.
    kit::EditorForm *form() const { return m_form; }
    bool saving() const { return m_saving; }
    int currentSection() const { return m_current; }

    // The close button: nothing while saving; asks first when dirty.
    void requestClose();
    // Any other way of leaving: true when the page may close at once; when
    // dirty, asks and closes on a confirmed discard.
    bool allowBack();
    // Scrolls to the section and keeps it there while the column's contents
    // change (content arriving late above it), until the user scrolls.
    void jumpTo(int index);
    // Sizes the column's content for its sections now, as the scroll area
    // does a turn later: a section that grew is then laid out once at its
    // size, not first squeezed into the old height with all the others.
    void fitColumn();

    // Tests and screenshots.
    bool navigationShown() const;
    bool asideInColumn() const;
    QWidget *navigation() const { return m_nav; }
    QAbstractButton *closeButton() const;
    QAbstractButton *saveButton() const;
    kit::StatusPill *unsavedMark() const { return m_unsaved; }
    QWidget *progressLine() const;
    QScrollArea *column() const;
    QRect navEntryRect(int index) const;
    QString errorText() const;

Q_SIGNALS:
    void saveRequested();
    // Before scrolling to a section: an editor that makes its sections late
    // makes this one (and those above it) now.
    void aboutToJump(int index);
    // The frame decided to leave: the host closes the page.
    void closed();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildTopBar(const Options &options);
    QWidget *buildProgressLine();
    void buildColumn();
    void buildAside();
    void rebuildColumn();
    void arrange();
    void followScroll();
    // The jump's animation and what keeps a jump on its section.
    void makeJump();
    void follow(QWidget *section);
    void aimJump();
    void stopFollowing();
    void setCurrent(int index);
    void askDiscard();
    void showDirty();

    QList<BookingEditorSection> m_sections;
    QWidget *m_aside;
    int m_asidePosition;
    kit::EditorForm *m_form = nullptr;
    std::optional<bool> m_dirty;
    bool m_saving = false;
    int m_current = 0;
    std::optional<bool> m_wide;
    std::optional<bool> m_asideSide;

    kit::Text *m_title;
    kit::Text *m_subtitle;
    kit::StatusPill *m_unsaved;
    kit::Button *m_save;
    QAbstractButton *m_close;
    kit::LinearProgress *m_progress;
    QWidget *m_nav;
    kit::ScrollArea *m_scroll;
    QWidget *m_columnBox;
    QVBoxLayout *m_columnLayout;
    QHBoxLayout *m_columnAlign;
    QSpacerItem *m_leftRoom;
    BookingInlineError *m_error = nullptr;
    kit::ScrollArea *m_asideScroll;
    QVariantAnimation *m_jump;
    // The section the last jump went to, while it is still followed.
    QPointer<QWidget> m_followed;
    QPointer<QWidget> m_asking;
};

} // namespace booking
