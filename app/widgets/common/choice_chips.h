#pragma once

#include "widgets/common/icons.h"

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QStringList>
#include <QWidget>

#include <optional>

namespace kit {

// One chip: a pill that is on or off, with an optional count after the label.
class ChoiceChip : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kHeight = 32;

    ChoiceChip(const QString &label, std::optional<qint64> count = std::nullopt,
               std::optional<Icon> icon = std::nullopt, QWidget *parent = nullptr);
    void setCount(std::optional<qint64> count);
    std::optional<qint64> count() const { return m_count; }
    // Off: a chosen chip shows only its colour, no tick.
    void setShowsTick(bool shows);
    // A small round swatch before the label (a record's own colour).
    void setDot(const std::optional<QColor> &dot);
    std::optional<QColor> dot() const { return m_dot; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString countText() const;

    std::optional<qint64> m_count;
    std::optional<Icon> m_icon;
    std::optional<QColor> m_dot;
    bool m_showsTick = true;
};

// A wrapping row of chips; one chosen (single) or any number (multiple).
class ChoiceChips : public QWidget
{
    Q_OBJECT
public:
    struct Choice {
        QString id;
        QString label;
        std::optional<qint64> count;
        std::optional<Icon> icon;
        std::optional<QColor> dot = std::nullopt;
    };
    enum class Mode { single, multiple };

    ChoiceChips(const QList<Choice> &choices, const QStringList &selected, Mode mode = Mode::single,
                QWidget *parent = nullptr);

    QStringList selected() const;
    // Shows another selection without reporting it.
    void setSelected(const QStringList &ids);
    void setCount(const QString &id, std::optional<qint64> count);
    ChoiceChip *chip(const QString &id) const;

Q_SIGNALS:
    // Only for a change the user made.
    void selectionChanged(const QStringList &ids);

private:
    QList<Choice> m_choices;
    QList<ChoiceChip *> m_chips;
    Mode m_mode;
    QStringList m_last;
};

} // namespace kit
