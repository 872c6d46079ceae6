#pragma once

// A small program for trying the rich-menu editor before its page exists: a
// fixture group (the large six-button menu with a background picture, or the
// small three-tab menu), the canvas and the area editor side by side, one
// undo history behind Ctrl+Z / Ctrl+Shift+Z, and switches for snap, draw,
// locked and size. It plays the owner the page will be.

#include "core/clock.h"
#include "core/richmenu_history.h"
#include "models/richmenu_models.h"

#include <QHash>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QStackedLayout;

namespace richmenu {
class RichMenuAreaEditor;
class RichMenuCanvas;
} // namespace richmenu

namespace kit {
class Text;
}

class RichMenuHarness : public QWidget
{
    Q_OBJECT
public:
    explicit RichMenuHarness(core::Clock *clock = nullptr, QWidget *parent = nullptr);

    // The fixture groups: 0 the large six-button menu, 1 the small three tabs.
    void showFixture(int fixture);
    void showPage(int page);
    void setSelection(const QList<int> &selection);
    void setSnap(bool on);
    void setDraw(bool on);
    void setLocked(bool on);
    void undo();
    void redo();
    // The image dialog for the current page; a picked picture becomes its background.
    void openImageDialog();

    richmenu::RichMenuCanvas *canvas() const { return m_canvas; }
    richmenu::RichMenuAreaEditor *editor() const { return m_editor; }
    const models::RichMenuGroup &group() const { return m_groups[m_fixture]; }
    const models::RichMenu &page() const { return m_groups[m_fixture].pages.at(m_page); }
    const core::AreaHistory &history() const { return m_history; }
    const QList<int> &selection() const { return m_selection; }
    // Replaces the page's areas as an edit of the history.
    void applyAreas(const models::RichMenuAreas &areas, const QString &label, const std::optional<QString> &key);

    // What the editor's dialogs give back (richmenu_harness_dialogs.cpp).
    void replaceGroup(const models::RichMenuGroup &group);
    void addPage(const models::RichMenu &page);
    void renameGroup(const QString &name);
    void showNote(const QString &text);
    QWidget *dialogBar() const { return m_dialogBar; }

private:
    void setAreasOf(const QString &pageKey, const models::RichMenuAreas &areas);
    void refresh();

    core::AreaHistory m_history;
    models::RichMenuGroup m_groups[2];
    QByteArray m_picture;
    int m_fixture = 0;
    int m_page = 0;
    QList<int> m_selection;
    bool m_snap = true;
    bool m_draw = false;
    bool m_locked = false;

    richmenu::RichMenuCanvas *m_canvas;
    richmenu::RichMenuAreaEditor *m_editor;
    QWidget *m_editorHint;
    QStackedLayout *m_side;
    QComboBox *m_fixtureBox;
    QComboBox *m_pageBox;
    QCheckBox *m_snapBox;
    QCheckBox *m_drawBox;
    QCheckBox *m_lockedBox;
    QPushButton *m_undo;
    QPushButton *m_redo;
    kit::Text *m_status;
    QPushButton *m_imageButton;
    QHash<QString, QByteArray> m_backgrounds; // by page key
    QWidget *m_dialogBar = nullptr;
};

// The row of buttons that open the editor's dialogs on the harness's group.
QWidget *makeRichMenuDialogBar(RichMenuHarness *harness);
