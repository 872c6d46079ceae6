#pragma once

#include "widgets/common/icons.h"

#include <QList>
#include <QWidget>

#include <optional>

class QBoxLayout;
class QVBoxLayout;
class QHBoxLayout;

namespace kit {

class StatusPill;
class Text;

// A titled block of a settings page: its text in a left column beside the
// content when wide (760 and more), stacked above it when narrower.
class SettingsBlock : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWideFrom = 760;
    static constexpr int kWiderFrom = 1000;

    SettingsBlock(const QString &title, const QString &description, QWidget *child, QWidget *aside = nullptr,
                  StatusPill *pill = nullptr, bool first = false, QWidget *parent = nullptr);

    bool wide() const { return m_wide; }
    // The width of the text column while wide.
    int textColumnWidth() const;
    // Whether the pill sits beside the title (narrow) rather than under the text.
    bool pillBesideTitle() const;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void arrange(int width);

    QWidget *m_text;
    QWidget *m_child;
    StatusPill *m_pill;
    QBoxLayout *m_outer;
    QHBoxLayout *m_titleRow;
    QVBoxLayout *m_pillSlot;
    bool m_first;
    bool m_wide = false;
    int m_columnWidth = 0;
};

// Stacked rows with a rule between them, indented past the icon before a
// SettingsRow.
class SettingsGroup : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsGroup(const QList<QWidget *> &children, QWidget *parent = nullptr);

    // Left inset of the rule above child i (i ≥ 1).
    int ruleInset(int index) const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QWidget *> m_children;
};

// One settings line: icon, title and subtitle, then an element or a value.
class SettingsRow : public QWidget
{
    Q_OBJECT
public:
    SettingsRow(const QString &title, Icon icon, const QString &subtitle = {}, const QString &value = {},
                QWidget *trailing = nullptr, QWidget *parent = nullptr);
};

// A titled field of a form: chip, title and pill, a description, then the
// control stretched to the width.
class FieldBlock : public QWidget
{
    Q_OBJECT
public:
    FieldBlock(const QString &title, QWidget *child, const QString &description = {},
               std::optional<Icon> icon = std::nullopt, StatusPill *pill = nullptr, bool divider = false,
               QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_divider;
};

// A label in a fixed-width box, then its value (selectable) or an element.
class KeyValueRow : public QWidget
{
    Q_OBJECT
public:
    KeyValueRow(const QString &label, const QString &value, std::optional<Icon> icon = std::nullopt,
                int labelWidth = 120, QWidget *valueView = nullptr, QWidget *parent = nullptr);
};

} // namespace kit
