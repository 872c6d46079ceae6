#pragma once

#include "features/inbox/thread_paint.h"

namespace widgets::thread {

// A message of the thread: the sender above an outgoing run, the customer's
// avatar beside an incoming one, the bubble with its text (or the icon of
// what it carries), the marks beside it and, under a failed one, the reason
// with what can be done.
class MessagePainter
{
public:
    MessagePainter(const models::inbox::Message &m, bool groupStart, int viewWidth);
    int height() const { return m_height; }
    void paint(QPainter *p, int top, const EntryLook &look, EntryMarks *marks) const;

private:
    void paintSender(QPainter *p, int y) const;
    void paintAvatar(QPainter *p, int y, const EntryLook &look) const;
    // The shape; returns the colour of the letters in it.
    QColor paintBubble(QPainter *p, const QRect &bubble) const;
    // The type icon of media before the text; returns where the text starts.
    int paintAttachment(QPainter *p, const QRect &bubble, const QColor &fg) const;
    void paintText(QPainter *p, const QRect &bubble, int left, const QColor &fg, const EntryLook &look,
                   EntryMarks *marks) const;
    void paintMarks(QPainter *p, const QRect &bubble, EntryMarks *marks) const;
    void paintFailure(QPainter *p, const QRect &bubble, const EntryLook &look, EntryMarks *marks) const;

    const models::inbox::Message &m_message;
    bool m_groupStart;
    int m_viewWidth;
    bool m_out;
    bool m_automated;
    bool m_failed;
    bool m_sending;
    int m_maxW;
    Body m_body;
    int m_iconW;
    int m_textW;
    std::unique_ptr<QTextLayout> m_layout;
    QSize m_textSize;
    int m_bubbleW;
    int m_bubbleH;
    int m_height;
};

} // namespace widgets::thread
