#pragma once

// The new-page dialog: its name, its size and a template for its areas
// (the current page's areas among them).

#include "features/richmenu/data/richmenu_models.h"

#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;

namespace kit {
class AppDialog;
class SegmentedControl;
class Text;
class TextField;
} // namespace kit

namespace richmenu {

class RmCardGrid;

class RmAddPageView : public QWidget
{
    Q_OBJECT
public:
    RmAddPageView(const std::optional<models::RichMenu> &current, const QString &mapUrl, int pageCount,
                  QWidget *parent = nullptr);
    std::function<void(const models::RichMenu &)> onDone;

    // Takes the trimmed name: the error stays shown, or onDone gets the page.
    void submit();
    QLineEdit *nameEdit() const;
    QString counterText() const;
    QString errorText() const;
    QString pageSize() const { return m_size; }
    void setPageSize(const QString &size);
    QString choice() const { return m_choice; }
    void setChoice(const QString &choice);
    kit::SegmentedControl *sizeSwitch() const { return m_sizeSwitch; }
    RmCardGrid *grid() const { return m_grid; }

private:
    void rebuild();
    void setError(const QString &error);

    std::optional<models::RichMenu> m_current;
    QString m_mapUrl;
    QString m_size;
    QString m_choice = QStringLiteral("blank");
    kit::TextField *m_name;
    kit::Text *m_counter;
    kit::Text *m_error;
    kit::SegmentedControl *m_sizeSwitch;
    RmCardGrid *m_grid;
};

kit::AppDialog *showRichMenuAddPageDialog(QWidget *context, const std::optional<models::RichMenu> &current,
                                          const QString &mapUrl, int pageCount,
                                          std::function<void(std::optional<models::RichMenu>)> done);

} // namespace richmenu
