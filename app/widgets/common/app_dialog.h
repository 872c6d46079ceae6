#pragma once

#include "widgets/common/icons.h"

#include "theme/metrics.h"
#include <QDialog>
#include <QList>
#include <QPointer>

class QAbstractButton;

namespace kit {

class IconButton;
class ScrollArea;
class Text;

// The standard dialog frame: a header with a chip, the title and a close
// button, the body (scrolling by default) and an actions bar. Esc rejects
// the dialog; Enter, when the focused control does not take it, presses the
// primary action. It opens without a title bar of its own, with rounded
// corners, over a scrim that dims the window it belongs to.
class AppDialog : public QDialog
{
    Q_OBJECT
public:
    struct Options {
        QString subtitle;
        QString group;
        bool destructive = false;
        QList<QWidget *> actions;
        int width = theme::size::dialogWidth;
        bool scrollable = true;
        bool showClose = true;
        // Takes the chip's place at the head of the header.
        QWidget *leading = nullptr;
        // Controls between the title and the close button.
        QList<QWidget *> headerWidgets;
        // A line under the header.
        bool headerDivider = false;
    };

    AppDialog(const QString &title, Icon icon, QWidget *body, const Options &options, QWidget *parent = nullptr);
    ~AppDialog() override;

    // The action Enter presses: the one set here, else the last filled Button
    // among the actions; null when there is none.
    void setPrimaryAction(QAbstractButton *action);
    QAbstractButton *primaryAction() const;
    IconButton *closeButton() const { return m_close; }
    // The line under the title; hidden while empty.
    Text *subtitleLabel() const { return m_subtitle; }
    void setSubtitle(const QString &subtitle);
    // The actions bar; null when there are no actions.
    QWidget *actionsBar() const { return m_actionsBar; }
    // The scrim over the parent's window while the dialog shows; else null.
    QWidget *scrim() const { return m_scrim; }

    static constexpr int kRadius = theme::radius::dialog;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fitBody();

    QList<QWidget *> m_actions;
    QAbstractButton *m_primary = nullptr;
    IconButton *m_close = nullptr;
    Text *m_subtitle = nullptr;
    QWidget *m_actionsBar = nullptr;
    ScrollArea *m_scroll = nullptr;
    QPointer<QWidget> m_scrim;
};

} // namespace kit
