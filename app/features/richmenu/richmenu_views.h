#pragma once

// Small views the rich-menu screens share: the group's status badge, a page
// thumbnail with its tap areas, the load-error view, a section label, the
// confirmation dialog and a list row that reacts to the pointer. None keeps
// rich-menu data; each shows what it is given.

#include "features/richmenu/data/richmenu_models.h"
#include "features/richmenu/data/richmenu_tools.h"
#include "widgets/common/icons.h"

#include <QByteArray>
#include <QImage>
#include <QMenu>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QLabel;
class QPainter;

namespace kit {
class AppDialog;
class StatusPill;
} // namespace kit

namespace richmenu {

// The six alignments in the order the editor offers them, each with the
// label its button, menu item and undo step show.
struct RmAlignChoice
{
    models::RmAlign align;
    QString label;
    kit::Icon icon;
};
const QList<RmAlignChoice> &rmAlignChoices();
QString rmAlignLabel(models::RmAlign align);

// "使用中" for the default menu whatever its status, else by status.
kit::StatusPill *makeRichMenuStatusBadge(const QString &status, bool isDefault, QWidget *parent = nullptr);
QString richMenuStatusText(const QString &status, bool isDefault);

class RichMenuThumb : public QWidget
{
    Q_OBJECT
public:
    RichMenuThumb(std::optional<models::RichMenu> page, std::optional<QByteArray> picture, int width,
                  QWidget *parent = nullptr);
    QSize sizeHint() const override;
    double thumbHeight() const;
    // In place: a new page repaints; the same bytes are not decoded again.
    void setPage(std::optional<models::RichMenu> page);
    void setPicture(std::optional<QByteArray> picture);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<models::RichMenu> m_page;
    QImage m_picture;
    QByteArray m_bytes;
    quint64 m_decodes = 0;
    int m_width;
};

// The thumbnail's drawing in a box: the picture (already scaled, or null),
// the soft ground and the page's tap areas; lists paint it without a widget.
void paintRichMenuThumb(QPainter &painter, const QRectF &box, const std::optional<models::RichMenu> &page,
                        const QImage &picture);

// Opens the menu under the anchor and inside the anchor's window and screen:
// near the right edge it opens leftwards, near the bottom above the anchor.
void popupUnder(QMenu *menu, QWidget *anchor);

QWidget *makeRmErrorView(const QString &error, std::function<void()> retry, QWidget *parent = nullptr);

class RmSectionLabel : public QWidget
{
    Q_OBJECT
public:
    RmSectionLabel(const QString &text, QWidget *trailing = nullptr, QWidget *parent = nullptr);
    void setTrailing(QWidget *trailing);
    void setText(const QString &text);
    QString text() const;

private:
    class QHBoxLayout *m_row;
    QLabel *m_label;
    QWidget *m_trailing = nullptr;
};

// Opens the confirmation; done gets true only for the confirm button.
kit::AppDialog *showRmConfirm(QWidget *context, const QString &body, const QString &confirmLabel, kit::Icon icon,
                              const QString &title, std::function<void(bool)> done, bool destructive = false);

class RmHoverRow : public QWidget
{
    Q_OBJECT
public:
    RmHoverRow(QWidget *content, std::function<void()> onTap, bool selected, QMargins padding,
               QWidget *parent = nullptr);
    bool hovered() const { return m_hover; }
    void setSelected(bool selected);

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    std::function<void()> m_onTap;
    bool m_selected;
    bool m_hover = false;
};

} // namespace richmenu
