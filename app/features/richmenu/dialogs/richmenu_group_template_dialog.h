#pragma once

// The template picker a new group starts from: single-page or tabbed
// templates as cards, or a blank page.

#include "features/richmenu/data/richmenu_models.h"

#include <QDate>
#include <QWidget>

#include <functional>
#include <optional>

namespace kit {
class AppDialog;
class SegmentedControl;
class Text;
} // namespace kit

namespace richmenu {

class RmCardGrid;

// What the template picker starts a new group with; the caller makes the
// draft group.
struct RichMenuGroupStart
{
    QString name;
    QList<models::RichMenu> pages;
};

// "base M/D" of the given local date, without leading zeros.
QString datedName(const QString &base, const QDate &today);
// The start for a picked card: a single-page template id, a tabbed template
// id, or "blank".
RichMenuGroupStart groupStartFor(const QString &choice, const QString &mapUrl, const QDate &today);

class RmGroupTemplateView : public QWidget
{
    Q_OBJECT
public:
    RmGroupTemplateView(const QString &mapUrl, QDate today, QWidget *parent = nullptr);
    std::function<void(const RichMenuGroupStart &)> onChosen;

    bool tabbed() const { return m_tabbed; }
    void setTabbed(bool tabbed);
    kit::SegmentedControl *modeSwitch() const { return m_mode; }
    QString explanation() const;
    RmCardGrid *grid() const { return m_grid; }

private:
    void rebuild();

    QString m_mapUrl;
    QDate m_today;
    bool m_tabbed = false;
    kit::SegmentedControl *m_mode;
    kit::Text *m_explain;
    RmCardGrid *m_grid;
};

kit::AppDialog *showRichMenuGroupTemplatePicker(QWidget *context, const QString &mapUrl,
                                                std::function<void(std::optional<RichMenuGroupStart>)> done);

} // namespace richmenu
