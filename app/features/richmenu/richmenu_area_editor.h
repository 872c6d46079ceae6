#pragma once

// The properties panel beside the canvas for the one selected tap area: its
// action (standard action, type, label, value or target page) and its
// position and size, with that area's validation messages under the fields
// they concern. It keeps no menu data: every change goes to the owner as a
// whole new area with a history label and an optional coalesce key.

#include "features/richmenu/data/richmenu_rules.h"

#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace kit {
class Text;
class TextField;
} // namespace kit

namespace richmenu {

class RichMenuAreaEditor : public QWidget
{
    Q_OBJECT
public:
    struct Input
    {
        int areaIndex = 0;
        models::RichMenuArea area;
        int menuHeight = 1686;
        models::RichMenuIssues issues;
        QString mapUrl;
        bool locked = false;
        QStringList pageNames;
        int currentPage = 0;
    };

    explicit RichMenuAreaEditor(QWidget *parent = nullptr);

    std::function<void(const models::RichMenuArea &, const QString &, const std::optional<QString> &)> onChanged;

    void setInput(const Input &input);
    const Input &input() const { return m_in; }

    // For tests: the controls as the user reaches them.
    QComboBox *standardBox() const { return m_standard; }
    QComboBox *typeBox() const { return m_type; }
    QComboBox *pageBox() const { return m_page; }
    QLineEdit *labelEdit() const;
    QLineEdit *valueLineEdit() const;
    QPlainTextEdit *valueTextEdit() const { return m_valueText; }
    QLineEdit *geometryEdit(int i) const { return m_geo[i]; }
    QString typeError() const;
    QString labelError() const;
    QString valueError() const;
    QString valueWarning() const;
    QString pageError() const;
    QString boundsError() const;
    QString overlapWarning() const;
    QString pageHelp() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildActionFields(QVBoxLayout *col);
    void buildValueFields(QVBoxLayout *col);
    void buildGeometryFields(QVBoxLayout *col);
    // The edits of the fields, each sent as a whole new area.
    void connectEdits();
    QString issueText(const QString &key, bool warnings) const;
    void sync();
    void setType(const QString &type);
    void applyStandard(int row);
    void applyGeometry();
    void applyReadOnlyLook();
    void emitChange(const models::RichMenuArea &area, const QString &label, const std::optional<QString> &key);
    QString valueOf(const models::RichMenuAction &a) const;

    Input m_in;
    bool m_syncing = false;
    bool m_lookLocked = false;

    QComboBox *m_standard;
    QComboBox *m_type;
    kit::Text *m_typeError;
    kit::Text *m_labelTitle;
    kit::TextField *m_label;
    kit::Text *m_labelCounter;
    kit::Text *m_labelError;
    QWidget *m_pageBlock;
    QComboBox *m_page;
    kit::Text *m_pageError;
    kit::Text *m_pageHelp;
    QWidget *m_pageWarning;
    QWidget *m_valueBlock;
    kit::Text *m_valueTitle;
    kit::TextField *m_valueLine;
    QPlainTextEdit *m_valueText;
    kit::Text *m_valueHelp;
    kit::Text *m_valueError;
    QWidget *m_valueWarning;
    kit::Text *m_mapTip;
    kit::Text *m_messageTip;
    QLineEdit *m_geo[4];
    kit::Text *m_boundsError;
    QWidget *m_overlapWarning;
};

} // namespace richmenu
