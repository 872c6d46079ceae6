#pragma once

#include "widgets/common/icons.h"

#include "theme/metrics.h"
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLineEdit;

namespace kit {

class IconView;

// A single-line text field in the kit's look: filled box with radius 10,
// strong border, a 2-pixel primary border while focused and the error colour
// while in error; the muted ground while its editor is read-only; optional
// icon in front and widgets at the end.
class TextField : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRadius = theme::radius::control;
    static constexpr int kPadX = theme::space::mdLg;
    static constexpr int kPadY = theme::space::md;
    static constexpr int kIconSize = theme::size::icon;
    static constexpr int kHeight = theme::size::field;

    explicit TextField(QWidget *parent = nullptr);

    QLineEdit *editor() const { return m_editor; }
    QString text() const;
    void setText(const QString &text);
    void setPlaceholder(const QString &hint);

    void setLeadingIcon(std::optional<Icon> icon);
    void addTrailingWidget(QWidget *widget);
    // Placed right before the text (a fixed prefix such as "openai:").
    void addLeadingWidget(QWidget *widget);

    // Puts the platform's Latin face ahead of the CJK fallbacks, for
    // passwords: CJK faces draw the hiding bullet full-width.
    void setLatinFirst(bool latinFirst);
    // The editor's font, asked again when the theme changes (bodyMedium
    // unless given).
    void setFontProvider(std::function<QFont()> provider);

    // Typing stops at this many letters as a reader counts them (grapheme
    // clusters), not UTF-16 units; 0 means no limit.
    void setMaxLetters(int letters);
    int maxLetters() const { return m_maxLetters; }

    void setError(bool error);
    bool hasError() const { return m_error; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyFont();

    QLineEdit *m_editor;
    QHBoxLayout *m_row;
    IconView *m_leading = nullptr;
    bool m_error = false;
    bool m_latinFirst = false;
    int m_maxLetters = 0;
    std::function<QFont()> m_fontProvider;
};

} // namespace kit
