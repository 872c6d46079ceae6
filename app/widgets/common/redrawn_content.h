#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace kit {

class PageBody;

// A section's content drawn as a whole into a page body. Change signals
// often come in bursts: the requests of one event-loop turn make one draw,
// and a draw whose shown state is unchanged keeps the widgets as they are.
class RedrawnContent : public QObject
{
public:
    RedrawnContent(PageBody *body, std::function<void()> draw, QObject *parent);

    // Draws on the next turn of the event loop, once however often asked.
    void schedule();
    // Records shape (all the content shows, as text); false when it is what
    // the current content already shows.
    bool needsDraw(const QString &shape);

    QWidget *content() const { return m_content; }
    // A widget of the content by its object name.
    QWidget *part(const QString &name) const;
    // Takes the content out of the body.
    void clear();
    // Puts content into the body in place of the current one.
    void set(QWidget *content);

private:
    PageBody *m_body;
    std::function<void()> m_draw;
    QPointer<QWidget> m_content;
    QString m_shape;
    bool m_pending = false;
};

} // namespace kit
