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
// corners, over a scrim that dims the window it belongs to. Whatever its
// body grows to, it stays centred over that window and inside the screen's
// free area: the body scrolls where the screen is too short, so the header
// and the actions always show.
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
        // Scrollable: the body shows at its natural height, up to 70 % of
        // the screen, and scrolls beyond. Otherwise the body fills the
        // dialog and scrolls only when the screen cannot hold its minimum.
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
    // The least room kept between a dialog and the screen's edges.
    static constexpr int kScreenInsetX = 40;
    static constexpr int kScreenInsetY = 24;
    // Scrolls the body so that w (a part of it that has just appeared, a
    // warning or an error) shows whole, once the body is laid out anew and
    // the dialog has grown as far as the screen lets it.
    void bringIntoView(QWidget *w);

    // The part of the screen a dialog keeps inside (the screen of the window
    // it belongs to, less the insets where it has room).
    QRect screenArea() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    bool event(QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void fitBody();
    void placeOnScreen();

    QList<QWidget *> m_actions;
    QAbstractButton *m_primary = nullptr;
    IconButton *m_close = nullptr;
    Text *m_subtitle = nullptr;
    QWidget *m_actionsBar = nullptr;
    ScrollArea *m_scroll = nullptr;
    bool m_scrollable = true;
    bool m_fitting = false;
    QPointer<QWidget> m_scrim;
};

} // namespace kit
