#pragma once

#include "widgets/common/app_card.h"
#include "widgets/common/icons.h"

#include <QList>
#include <QWidget>

#include <optional>

namespace kit {

class Text;

// A card's header: a group-tinted icon chip, the title and subtitle, and an
// optional element at the right.
class SectionHeader : public QWidget
{
    Q_OBJECT
public:
    SectionHeader(const QString &title, const QString &subtitle, Icon icon, QWidget *trailing = nullptr,
                  const QString &group = {}, QWidget *parent = nullptr);

    QString title() const;
    QString subtitle() const;
    void setSubtitle(const QString &subtitle);

private:
    Text *m_title;
    Text *m_subtitle;
};

// A titled card: the header, an optional rule under it, and the body.
class SectionCard : public AppCard
{
    Q_OBJECT
public:
    SectionCard(const QString &title, const QString &subtitle, Icon icon, QWidget *body, QMargins padding,
                QWidget *trailing = nullptr, const QString &group = {}, bool divider = false,
                QWidget *parent = nullptr);

    SectionHeader *header() const { return m_header; }
    QWidget *body() const { return m_body; }

private:
    SectionHeader *m_header;
    QWidget *m_body;
};

// The strip at the bottom of a card: a note at the left and actions at the
// right. The note is absent only when null; an empty one keeps its room.
class CardFooter : public QWidget
{
    Q_OBJECT
public:
    explicit CardFooter(const QString &note = QString(), const QList<QWidget *> &actions = {},
                        QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// A small tinted square with an icon (primary by default).
class IconTile : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSize = 32;

    explicit IconTile(Icon icon, std::optional<QColor> color = std::nullopt,
                      std::optional<QColor> background = std::nullopt, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    Icon m_icon;
    std::optional<QColor> m_color;
    std::optional<QColor> m_background;
};

} // namespace kit
