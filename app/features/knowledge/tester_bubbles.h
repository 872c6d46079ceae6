#pragma once

// The tester's chat lines: the customer's message, a failed reply with its
// retry, and a reply with its source, model, time, knowledge documents and
// booking reading.

#include "features/ai/data/ai.h"
#include "theme/colors.h"
#include "theme/text_styles.h"

#include <QWidget>

#include <functional>

class QAbstractButton;

namespace kit {
class Text;
} // namespace kit

namespace widgets::tester {

inline constexpr int kAvatar = 32;

// A rounded box behind a chat line.
class Bubble : public QWidget
{
public:
    explicit Bubble(theme::ColorFn fill, theme::ColorFn border = {});

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    theme::ColorFn m_fill;
    theme::ColorFn m_border;
};

// A chip that opens the knowledge base: one document an answer drew on.
class SourceChip : public QWidget
{
public:
    SourceChip(const QString &title, std::function<void()> onTap);
    QSize sizeHint() const override;
    // The title as the chip shows it: whole, or cut with an ellipsis.
    QString shownTitle() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    static constexpr int kTextLeft = 30;  // after the icon
    static constexpr int kTextRight = 12;
    QString m_title;
    std::function<void()> m_onTap;
};

kit::Text *label(const QString &s, theme::TextStyle style, theme::Role role, bool wrap = true);

QWidget *customerLine(const QString &message);
// A failed reply; `retry` sends the message again.
QWidget *errorLine(const QString &error, QAbstractButton *retry);
// A reply; a tap on a knowledge document calls `openKb`.
QWidget *replyLine(const models::AiTestResult &result, const std::function<void()> &openKb);

} // namespace widgets::tester
