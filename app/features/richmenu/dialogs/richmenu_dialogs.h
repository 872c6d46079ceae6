#pragma once

// The rich-menu page's small dialogs: a new group from a template, a new
// page, renaming, the publish confirmation and the LINE test user (offered
// from the shop's recent conversations), with the miniature page preview and
// the template card two of them share. Each show function opens its dialog
// over the context's window and calls done once when it closes: with the
// user's choice, or with none (false for the publish confirmation) when it
// was dismissed. The dialog is returned open and deletes itself when closed.

#include "features/richmenu/data/richmenu_models.h"

#include <QDate>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QComboBox;
class QLineEdit;
class QProgressBar;

namespace core {
class WorkerApi;
}

namespace kit {
class AppDialog;
class Button;
class FlowLayout;
class SegmentedControl;
class Text;
class TextField;
} // namespace kit

namespace richmenu {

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

// A page drawn small at 2500 : 1686 whatever its size, a small page filling
// the lower half as it does under a chat.
class RichMenuAreasPreview : public QWidget
{
    Q_OBJECT
public:
    RichMenuAreasPreview(const QString &size, const models::RichMenuAreas &areas,
                         std::optional<int> currentPage = std::nullopt, QWidget *parent = nullptr);
    const QString &pageSize() const { return m_size; }
    const models::RichMenuAreas &areas() const { return m_areas; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_size;
    models::RichMenuAreas m_areas;
    std::optional<int> m_current;
};

// A choice shown as its preview, a one-line title with an optional badge and
// a two-line description; the whole card reacts to a tap.
class RmTemplateCard : public QWidget
{
    Q_OBJECT
public:
    RmTemplateCard(const QString &title, const QString &description, RichMenuAreasPreview *preview,
                   std::function<void()> onTap, const QString &badge = {}, bool selected = false,
                   QWidget *parent = nullptr);
    QString title() const { return m_title; }
    QString badge() const { return m_badge; }
    bool selected() const { return m_selected; }
    RichMenuAreasPreview *preview() const { return m_preview; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    QString m_title;
    QString m_description;
    QString m_badge;
    RichMenuAreasPreview *m_preview;
    std::function<void()> m_onTap;
    bool m_selected;
    bool m_hover = false;
};

// Cards laid in rows of equal width: three per row from `wide` on, else two.
class RmCardGrid : public QWidget
{
    Q_OBJECT
public:
    RmCardGrid(int wide, int gap, QWidget *parent = nullptr);
    void setCards(const QList<RmTemplateCard *> &cards);
    const QList<RmTemplateCard *> &cards() const { return m_cards; }
    int columns() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int columnsFor(int width) const;
    int layoutCards(int width, bool apply) const;

    QList<RmTemplateCard *> m_cards;
    int m_wide;
    int m_gap;
};

// ---- template picker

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

// ---- add page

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

// ---- rename

class RmRenameView : public QWidget
{
    Q_OBJECT
public:
    RmRenameView(const QString &value, const QString &label, const std::optional<QString> &helper, int maxLength,
                 QWidget *parent = nullptr);
    std::function<void(const QString &)> onDone;

    void submit();
    QLineEdit *edit() const;
    QString counterText() const;
    QString errorText() const;

private:
    void setError(const QString &error);

    int m_max;
    kit::TextField *m_field;
    kit::Text *m_counter;
    kit::Text *m_error;
};

struct RmRenameOptions
{
    std::optional<QString> helper;
    int maxLength = 300;
};

kit::AppDialog *showRichMenuRenameDialog(QWidget *context, const QString &value, const QString &label,
                                         const QString &title, const RmRenameOptions &options,
                                         std::function<void(std::optional<QString>)> done);

// ---- publish

kit::AppDialog *showRichMenuPublishDialog(QWidget *context, const models::RichMenuGroup &group, bool menuInUse,
                                          std::function<void(bool)> done);

// ---- test user

using RmRecentUser = models::RichMenuTestUser;

// The id the test-user dialog last accepted in this run; empty at first.
QString lastTestUserId();

class RmTestUserView : public QWidget
{
    Q_OBJECT
public:
    RmTestUserView(core::WorkerApi *api, const std::optional<QString> &description, QWidget *parent = nullptr);
    std::function<void(const QString &)> onDone;

    void submit();
    QLineEdit *edit() const;
    QString errorText() const;
    bool loading() const { return !m_recent && m_loadError.isEmpty(); }
    const std::optional<QList<RmRecentUser>> &recent() const { return m_recent; }
    QString loadError() const { return m_loadError; }
    QComboBox *recentBox() const { return m_box; }
    QString loadErrorLine() const;
    // The dialog closed: a late answer is dropped.
    void closeDown() { m_closed = true; }

private:
    void load(core::WorkerApi *api);
    void showRecent();
    void syncBox();
    void setError(const QString &error);

    std::optional<QList<RmRecentUser>> m_recent;
    QString m_loadError;
    bool m_closed = false;
    QProgressBar *m_busy;
    QComboBox *m_box;
    kit::Text *m_loadLine;
    kit::TextField *m_field;
    kit::Text *m_error;
};

struct RmTestUserOptions
{
    QString title = QStringLiteral("傳給測試帳號");
    QString confirmLabel = QStringLiteral("傳送");
    std::optional<QString> description;
};

kit::AppDialog *showRichMenuTestUserDialog(QWidget *context, core::WorkerApi *api, const RmTestUserOptions &options,
                                           std::function<void(std::optional<QString>)> done);

} // namespace richmenu
