#pragma once

// The editor's properties panel: the group and page settings with no area
// selected, the area editor for one, the multi-selection panel for several.
// present() updates it in place from the page state.

#include "features/richmenu/data/richmenu_rules.h"
#include "features/richmenu/richmenu_area_rows.h"
#include "features/richmenu/richmenu_views.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLineEdit;
class QVBoxLayout;

namespace kit {
class Button;
class Callout;
class IconButton;
class Text;
class TextField;
} // namespace kit

namespace richmenu {

class RichMenuAreaEditor;
class RichMenuPageState;
class RmAreaList;
class RmFieldBlock;
class RmPictureRow;
class RmTabularText;
class WrapSectionLabel;

class RmPropsPanel : public QWidget
{
    Q_OBJECT
public:
    enum class Mode { none, page, area, multi };

    explicit RmPropsPanel(RichMenuPageState *state, QWidget *parent = nullptr);

    // issues: the open group's issues.
    void present(const models::RichMenuIssues &issues);

    // For tests: what the panel shows and its controls as the user reaches them.
    Mode mode() const { return m_mode; }
    RichMenuAreaEditor *areaEditor() const;
    QLineEdit *nameEdit() const;
    QLineEdit *pageNameEdit() const;
    QLineEdit *chatBarEdit() const;
    QString nameError() const;
    QString pageNameError() const;
    QString chatBarError() const;
    QString pageNameCounter() const;
    QString chatBarCounter() const;
    QString areasError() const;
    QAbstractButton *renameButton() const;
    QAbstractButton *addButton() const;
    QString areasLabel() const;
    QString sizeLine() const;
    // Empty when the warning is not shown.
    QString unreachableWarning() const;
    QString pictureStatus() const;
    bool pictureGood() const;
    // None when no picture button is shown.
    QAbstractButton *pictureButton() const;
    QString emptyHint() const;
    QList<RmAreaRow *> pageRows() const;
    QList<RmAreaRow *> multiRows() const;
    QString rangeText() const;
    QString alignLabel() const;
    QAbstractButton *alignFlipButton() const;
    // By tooltip; none when absent or hidden.
    QAbstractButton *multiButton(const QString &tooltipOrText) const;
    bool multiControlsShown() const;

private:
    void buildPagePanel();
    void buildMultiPanel();
    void presentPage(const models::RichMenuIssues &issues, const models::RichMenuIssues &pageIssues);
    void presentArea(int index, const models::RichMenuIssues &pageIssues);
    void presentMulti(const QList<int> &valid, const models::RichMenuIssues &pageIssues);
    void setMode(Mode mode);
    void dropEditor();
    void tapRow(int index, bool shift);

    RichMenuPageState *m_state;
    QVBoxLayout *m_column;
    Mode m_mode = Mode::none;

    // Page panel.
    QWidget *m_pagePanel = nullptr;
    RmFieldBlock *m_name = nullptr;
    kit::IconButton *m_rename = nullptr;
    RmSectionLabel *m_pageLabel = nullptr;
    RmFieldBlock *m_pageName = nullptr;
    RmFieldBlock *m_chatBar = nullptr;
    kit::Text *m_sizeLine = nullptr;
    kit::Callout *m_unreachable = nullptr;
    RmPictureRow *m_picture = nullptr;
    RmSectionLabel *m_areasLabel = nullptr;
    kit::Button *m_add = nullptr;
    kit::Text *m_areasError = nullptr;
    kit::Text *m_hint = nullptr;
    RmAreaList *m_pageList = nullptr;

    // Area editor, made anew when its identity changes.
    QPointer<RichMenuAreaEditor> m_editor;
    QString m_editorId;

    // Multi-selection panel.
    QWidget *m_multiPanel = nullptr;
    RmTabularText *m_range = nullptr;
    QWidget *m_multiControls = nullptr;
    WrapSectionLabel *m_alignLabel = nullptr;
    kit::Button *m_alignFlip = nullptr;
    QList<QAbstractButton *> m_alignButtons;
    QList<QAbstractButton *> m_distributeButtons;
    kit::Button *m_duplicate = nullptr;
    kit::Button *m_delete = nullptr;
    RmAreaList *m_multiList = nullptr;
};

} // namespace richmenu
