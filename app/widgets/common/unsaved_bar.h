#pragma once

#include "theme/metrics.h"

#include <QString>
#include <QWidget>

class QAbstractButton;
class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace kit {

class ElidedText;

// The floating bar of an editing page with unsaved changes: an edit icon,
// the message on one line, "還原" and a filled save button that names the
// save shortcut. It floats over the bottom of its host (the widget given as
// parent), centred, at most 620 wide; it slides up and fades in while shown
// and lets clicks through while hidden. While saving, both buttons are off
// and the save button shows a small progress circle.
class UnsavedBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 620;
    static constexpr int kEdge = theme::space::lg;   // from the host's sides and bottom
    static constexpr int kRadius = theme::radius::card;
    static constexpr int kSlideMs = 180;
    static constexpr int kFadeMs = 160;
    static constexpr double kSlideFactor = 1.4;      // of its own height, below its place
    static constexpr int kIconSize = theme::size::icon;
    static constexpr int kSpinnerSize = theme::size::iconSmall;

    UnsavedBar(const QString &message, const QString &saveLabel, QWidget *host);

    // Shown while the page's values differ from the saved ones.
    void setShown(bool shown);
    bool shown() const { return m_shown; }
    void setSaving(bool saving);
    bool saving() const { return m_saving; }
    // Whether the save button shows the progress circle in place of its text.
    bool showsProgress() const;
    void setMessage(const QString &message);
    QString message() const;
    // The message is a failure: an error sign and the message in the error
    // colour.
    void setErrorShown(bool error);
    bool errorShown() const { return m_error; }
    // Lets the message wrap to this many lines (one unless set); the bar
    // grows to hold them.
    void setMessageLines(int lines);
    int messageLines() const;
    // A progress circle in place of the edit sign, while work that precedes
    // the save runs (a test, a check).
    void setWorking(bool working);
    bool working() const;
    // The save label, two blanks and the save shortcut ("儲存變更  Ctrl+S").
    QString saveText() const;

    // A narrower bar for a narrower form (kMaxWidth at most).
    void setMaxWidth(int width);
    // Whether saving is possible now (besides not saving already).
    void setSaveEnabled(bool enabled);
    void setSaveToolTip(const QString &tip);

    QAbstractButton *revertButton() const { return m_revert; }
    QAbstractButton *saveButton() const { return m_save; }
    // Whether it is on screen and takes clicks (false while it slides out).
    bool interactive() const;
    // Skips a running slide (tests, screenshots).
    void finishAnimation();

    QSize sizeHint() const override;

Q_SIGNALS:
    void revertRequested();
    void saveRequested();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void place();
    QRect restingGeometry() const;
    void updateButtons();

    QWidget *m_host;
    ElidedText *m_message;
    QWidget *m_editIcon;
    QWidget *m_workingIcon;
    QAbstractButton *m_revert;
    QAbstractButton *m_save;
    QGraphicsOpacityEffect *m_opacity;
    QVariantAnimation *m_slide;
    QVariantAnimation *m_fade;
    QMargins m_shadowMargins;
    bool m_shown = false;
    bool m_saving = false;
    bool m_error = false;
    bool m_saveEnabled = true;
    int m_maxWidth = kMaxWidth;
    double m_progress = 0;  // 0 hidden below, 1 in place
};

} // namespace kit
