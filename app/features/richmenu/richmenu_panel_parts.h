#pragma once

// The small pieces the properties panel is built from: an outlined box, a
// compact text button, an outlined icon button, a wrapping section caption,
// text with tabular figures, a labelled field with counter, error and note,
// and the background picture's row.

#include "theme/metrics.h"
#include "widgets/common/icons.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>
#include <optional>

class QFontMetricsF;

namespace kit {
class Button;
class IconView;
class Text;
class TextField;
} // namespace kit

namespace richmenu {

class RichMenuThumb;

// The panel's inner margin and its icon buttons' box.
inline constexpr int kRmPanelPad = theme::space::lg;
inline constexpr int kRmIconBox = 34;

// Sets the text where it differs; shown only with a text.
void showPanelText(kit::Text *t, const QString &text);

kit::Button *rmCompactTextButton(const QString &text, std::optional<kit::Icon> icon, QWidget *parent);

// A rounded box in the border colour, optionally on the soft ground.
class RmOutlineBox : public QWidget
{
public:
    explicit RmOutlineBox(bool soft, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_soft;
};

// A compact outlined button holding one of the kit's icons.
class RmIconBoxButton : public QAbstractButton
{
public:
    RmIconBoxButton(kit::Icon icon, const QString &tooltip, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    kit::Icon m_icon;
};

// A section caption in the look of RmSectionLabel whose text wraps, for a
// caption long enough to meet its trailing button in a 300-wide panel.
class WrapSectionLabel : public QWidget
{
public:
    WrapSectionLabel(QWidget *trailing, QWidget *parent);
    void setText(const QString &text);
    QString text() const;

private:
    kit::Text *m_text;
};

// Digits each take the widest digit's room, so a moving box's figures do
// not shift the text around them.
class RmTabularText : public QWidget
{
public:
    explicit RmTabularText(QWidget *parent);
    void setText(const QString &text);
    const QString &text() const { return m_text; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    static double digitCell(const QFontMetricsF &fm);
    double advance(const QFont &f) const;

    QString m_text;
};

// A labelled text field with counter, error and note.
class RmFieldBlock : public QWidget
{
public:
    RmFieldBlock(const QString &label, const QString &note, bool counter, QWidget *parent);

    // An error takes the note's place, as the field's own help would.
    void setError(const QString &error);
    QString error() const;
    void setCounter(const QString &text);
    QString counter() const;
    void setReadOnly(bool readOnly);

    kit::TextField *field;

private:
    kit::Text *m_counter = nullptr;
    kit::Text *m_error;
    kit::Text *m_note;
};

// The page's background picture: its thumbnail, status, size note and the
// upload button.
class RmPictureRow : public RmOutlineBox
{
public:
    RmPictureRow(std::function<void()> onPick, QWidget *parent);

    RichMenuThumb *thumb;
    kit::IconView *mark;
    kit::Text *status;
    kit::Text *size;
    kit::Button *button;
    bool good = false;
};

} // namespace richmenu
