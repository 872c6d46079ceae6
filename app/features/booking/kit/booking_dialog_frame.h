#pragma once

// The frame of the larger booking dialogs: a layer over the whole window
// that dims it and holds a panel with a header (chip, title, subtitle,
// close button), a busy line, a scrolling body and a footer of actions.
// While busy it refuses every way of closing: the close button, Esc and a
// click outside. The dialog code closes it with done() when its work ends.

#include "widgets/common/icons.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QVBoxLayout;
class QAbstractButton;

namespace kit {
class IconButton;
class LinearProgress;
class ScrollArea;
class Text;
}

namespace booking {

class BookingDialogFrame : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWindowMarginX = 24;
    static constexpr int kWindowMarginY = 20;
    static constexpr int kMinHeight = 320;
    static constexpr int kMaxHeight = 860;

    struct Options {
        QString subtitle;
        QList<QWidget *> actions;
        int maxWidth = 560;
        kit::Icon icon = kit::Icon::event;
        // Off for forms whose typing a stray click must not throw away.
        bool closeOnOutsideTap = true;
    };

    // Made over context's window; open() shows it. It deletes itself once closed.
    BookingDialogFrame(const QString &title, const QList<QWidget *> &body, const Options &options,
                       QWidget *context);

    void open();
    // Closes with a result (0: none) whatever the busy flag says.
    void done(int result);
    // Closes without a result unless busy; true when it closed.
    bool requestClose();

    void setBusy(bool busy);
    bool busy() const { return m_busy; }
    void setSubtitle(const QString &subtitle);
    QString subtitle() const;
    void setActions(const QList<QWidget *> &actions);
    // The body's column, for dialogs whose body changes.
    QVBoxLayout *bodyColumn() const { return m_bodyColumn; }
    void addBody(QWidget *control);

    QWidget *panel() const { return m_panel; }
    kit::IconButton *closeButton() const { return m_close; }
    QWidget *busyLine() const;
    // The panel's height cap in a window of that height.
    static int maxHeightFor(int windowHeight);

Q_SIGNALS:
    void finished(int result);

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void place();

    QWidget *m_panel;
    kit::IconButton *m_close;
    kit::Text *m_subtitle;
    kit::LinearProgress *m_progress;
    QWidget *m_divider;
    kit::ScrollArea *m_scroll;
    QWidget *m_bodyBox;
    QVBoxLayout *m_bodyColumn;
    QWidget *m_footer;
    QVBoxLayout *m_footerHost;
    int m_maxWidth;
    bool m_closeOnOutsideTap = true;
    bool m_busy = false;
    bool m_closed = false;
    QPointer<QWidget> m_previousFocus;
};

} // namespace booking
