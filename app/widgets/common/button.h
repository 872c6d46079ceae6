#pragma once

#include "theme/colors.h"
#include "theme/metrics.h"
#include "widgets/common/icons.h"

#include <QAbstractButton>

#include <optional>

namespace kit {

class FrameTicker;

// The standard buttons: filled (the main action), outlined and text. Radius
// 10, label in labelLarge, an optional icon before and after the label, and
// a busy state that shows a small spinner and ignores presses.
class Button : public QAbstractButton
{
    Q_OBJECT
public:
    enum class Variant { filled, outlined, text };

    static constexpr int kRadius = theme::radius::control;
    static constexpr int kHeight = theme::size::control;
    static constexpr int kIconSize = theme::size::iconMedium;
    static constexpr int kIconGap = theme::space::sm;
    static constexpr int kSpinnerSize = theme::size::iconMedium;

    Button(const QString &text, Variant variant, std::optional<Icon> icon = std::nullopt,
           QWidget *parent = nullptr);

    Variant variant() const { return m_variant; }
    std::optional<Icon> leadingIcon() const { return m_leading; }
    std::optional<Icon> trailingIcon() const { return m_trailing; }
    void setLeadingIcon(std::optional<Icon> icon);
    void setTrailingIcon(std::optional<Icon> icon);

    // Busy: a spinner takes the leading icon's place, or the whole content
    // when there is none; the button is disabled meanwhile and the focus
    // stays with it rather than moving on to the next control.
    void setBusy(bool busy);
    bool busy() const { return m_busy; }

    // Stretches to the width offered.
    void setFullWidth(bool full);

    // Takes the place of the primary colour (a destructive action in the
    // error colour); empty gives the primary colour back.
    void setAccent(theme::ColorFn accent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool event(QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    int padX() const;
    QColor foreground(bool enabledLook) const;

    Variant m_variant;
    std::optional<Icon> m_leading;
    std::optional<Icon> m_trailing;
    bool m_busy = false;
    bool m_keyboardFocus = false;
    FrameTicker *m_ticker;
    theme::ColorFn m_accent;
};

// A compact round button with one icon (toggles inside fields, close). The
// filled form is a primary disc for a main action where a label has no room.
class IconButton : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kSize = theme::size::iconButton;

    IconButton(Icon icon, const QString &tooltip, QWidget *parent = nullptr, int iconSize = theme::size::icon);
    void setIcon(Icon icon);
    Icon icon() const { return m_icon; }
    QSize sizeHint() const override { return {m_box, m_box}; }
    void setBoxSize(int size);
    void setFilled(bool filled);
    bool filled() const { return m_filled; }

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    Icon m_icon;
    int m_iconSize;
    int m_box = kSize;
    bool m_filled = false;
};

} // namespace kit
