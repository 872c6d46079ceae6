/*
 * Gathers a page body's redraw requests into one call per event-loop turn and swaps the body's
 * content widget. schedule queues the draw callback; the callback can use needsDraw to skip work
 * when its shape text is unchanged, and set to put new content in place of the old.
 */
#include "widgets/common/redrawn_content.h"

#include "widgets/common/page_frame.h"

#include <QTimer>
#include <QVBoxLayout>

namespace kit {

RedrawnContent::RedrawnContent(PageBody *body, std::function<void()> draw, QObject *parent)
    : QObject(parent), m_body(body), m_draw(std::move(draw))
{
}

void RedrawnContent::schedule()
{
    if (m_pending)
        return;
    m_pending = true;
    // Context object this drops the call if this object is gone first; the flag clears before
    // drawing, so a draw that schedules again gets a further turn.
    QTimer::singleShot(0, this, [this] {
        m_pending = false;
        m_draw();
    });
}

bool RedrawnContent::needsDraw(const QString &shape)
{
    // m_content is a QPointer, so content deleted elsewhere reads as null and forces a draw even
    // for the same shape.
    if (shape == m_shape && m_content)
        return false;
    m_shape = shape;
    return true;
}

QWidget *RedrawnContent::part(const QString &name) const
{
    return m_content ? m_content->findChild<QWidget *>(name) : nullptr;
}

void RedrawnContent::clear()
{
    if (m_content) {
        m_body->column()->removeWidget(m_content);
        // Hidden at once because deleteLater only frees it on a later turn.
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = nullptr;
}

void RedrawnContent::set(QWidget *content)
{
    clear();
    m_content = content;
    m_body->addChild(content);
}

} // namespace kit
