#pragma once

// The cards the rich-menu dialogs offer choices with: a page drawn small,
// a card around it with a title and description, and the grid that lays
// the cards in rows.

#include "features/richmenu/data/richmenu_models.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace richmenu {

// A page drawn small at 2500 : 1686 whatever its size, a small page filling
// the lower half as it does under a chat.
class RichMenuAreasPreview : public QWidget
{
    Q_OBJECT
public:
    RichMenuAreasPreview(const QString &size, const models::RichMenuAreas &areas,
                         std::optional<int> currentPage = std::nullopt, QWidget *parent = nullptr);
    const QString &pageSize() const { return m_size; }
    const models::RichMenuAreas &areas() const { return m_areas; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_size;
    models::RichMenuAreas m_areas;
    std::optional<int> m_current;
};

// A choice shown as its preview, a one-line title with an optional badge and
// a two-line description; the whole card reacts to a tap.
class RmTemplateCard : public QWidget
{
    Q_OBJECT
public:
    RmTemplateCard(const QString &title, const QString &description, RichMenuAreasPreview *preview,
                   std::function<void()> onTap, const QString &badge = {}, bool selected = false,
                   QWidget *parent = nullptr);
    QString title() const { return m_title; }
    QString badge() const { return m_badge; }
    bool selected() const { return m_selected; }
    RichMenuAreasPreview *preview() const { return m_preview; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void place();

    QString m_title;
    QString m_description;
    QString m_badge;
    RichMenuAreasPreview *m_preview;
    std::function<void()> m_onTap;
    bool m_selected;
    bool m_hover = false;
};

// Cards laid in rows of equal width: three per row from `wide` on, else two.
class RmCardGrid : public QWidget
{
    Q_OBJECT
public:
    RmCardGrid(int wide, int gap, QWidget *parent = nullptr);
    void setCards(const QList<RmTemplateCard *> &cards);
    const QList<RmTemplateCard *> &cards() const { return m_cards; }
    int columns() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    int columnsFor(int width) const;
    int layoutCards(int width, bool apply) const;

    QList<RmTemplateCard *> m_cards;
    int m_wide;
    int m_gap;
};

} // namespace richmenu
