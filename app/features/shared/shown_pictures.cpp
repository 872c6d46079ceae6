#include "features/shared/shown_pictures.h"

#include "core/net/picture_loader.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QPointer>

namespace widgets {

namespace {

// Counts the rows a view shows as its viewport is resized.
class ShownRowsWatch : public QObject
{
public:
    ShownRowsWatch(QAbstractItemView *view, int rowHeight) : QObject(view), m_view(view), m_rowHeight(rowHeight)
    {
        view->viewport()->installEventFilter(this);
        report();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize && m_view && watched == m_view->viewport())
            report();
        return false;
    }

private:
    void report()
    {
        if (!m_view || m_rowHeight <= 0)
            return;
        // A row cut at the top and one at the bottom show too.
        const int rows = (m_view->viewport()->height() + m_rowHeight - 1) / m_rowHeight + 1;
        core::net::PictureLoader::instance().setShown(m_view, rows);
    }

    QPointer<QAbstractItemView> m_view;
    int m_rowHeight;
};

} // namespace

void countShownPictures(QAbstractItemView *view, int rowHeight)
{
    if (view)
        new ShownRowsWatch(view, rowHeight);
}

} // namespace widgets
