#pragma once

// The tap areas as a list: one painted row per area (badge, label, summary,
// marks) and the list that keeps its rows and refills them in place.

#include "features/richmenu/data/richmenu_rules.h"
#include "features/richmenu/richmenu_panel_parts.h"
#include "features/richmenu/richmenu_views.h"

#include <functional>

class QVBoxLayout;

namespace kit {
class Rule;
}

namespace richmenu {

// One tap area in a list: badge with its number, the action's label and
// summary, its marks and a chevron; painted, and refilled in place.
class RmAreaRow : public RmHoverRow
{
    Q_OBJECT
public:
    enum class Mark { none, warning, error };
    struct Data
    {
        int index = 0;
        QString title;
        QString summary;
        Mark mark = Mark::none;
        bool operator==(const Data &) const = default;
    };

    explicit RmAreaRow(std::function<void(int index, bool shift)> onTap, QWidget *parent = nullptr);
    void setData(const Data &data);
    const Data &data() const { return m_data; }
    bool selected() const { return m_isSelected; }
    void setRowSelected(bool selected);
    // The badge's colour as painted now (error, warning or the "line" colour).
    QColor badgeColor() const;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    // Enter or Space taps the focused row (Shift as with the mouse).
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    class Content;
    std::function<void(int, bool)> m_onTap;
    RmAreaRow(Content *content, std::function<void(int, bool)> onTap, QWidget *parent);
    Content *m_content;
    Data m_data;
    bool m_isSelected = false;
    bool m_shift = false;
};

// Up to 20 rows kept and refilled in place, with a rule between rows.
class RmAreaList : public RmOutlineBox
{
public:
    RmAreaList(std::function<void(int, bool)> onTap, QWidget *parent);
    void present(const QList<RmAreaRow::Data> &rows, const QList<int> &selection);
    QList<RmAreaRow *> shownRows() const;

private:
    std::function<void(int, bool)> m_onTap;
    QVBoxLayout *m_col;
    QList<RmAreaRow *> m_rows;
    QList<kit::Rule *> m_rules;
};

// The rows for the given areas of a page, marked by the page's issues.
QList<RmAreaRow::Data> rmAreaRows(const QList<int> &indices, const models::RichMenu &page,
                                  const models::RichMenuIssues &pageIssues, const QStringList &pageNames);

} // namespace richmenu
