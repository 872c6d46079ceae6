#pragma once

#include "theme/metrics.h"

#include <QList>
#include <QMargins>
#include <QWidget>

#include <functional>

class QBoxLayout;
class QLineEdit;

namespace kit {

class IconButton;
class TextField;

// A page's toolbar: the main control and filters in a wrapping row, the
// actions at the right from 640 wide and under them when narrower.
class Toolbar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWideFrom = theme::breakpoint::narrowBelow;

    Toolbar(QWidget *leading, const QList<QWidget *> &filters = {}, const QList<QWidget *> &actions = {},
            QMargins padding = {}, QWidget *parent = nullptr);

    // Whether the actions share the row with the leading part.
    bool actionsBeside() const;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QBoxLayout *m_outer;
    QWidget *m_actions = nullptr;
};

// The search field of a toolbar. Every change of the text is reported at
// once, through changed() and onChanged; a clear button shows while there
// is text.
class ToolbarSearch : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = theme::size::control;

    ToolbarSearch(const QString &hint, std::function<void(const QString &)> onChanged = {}, int width = 260,
                  QWidget *parent = nullptr);

    // The field's own editor: pages set or read the text and focus through it.
    QLineEdit *editor() const;
    QString text() const;
    IconButton *clearButton() const { return m_clear; }

Q_SIGNALS:
    void changed(const QString &text);

private:
    TextField *m_field;
    IconButton *m_clear;
    std::function<void(const QString &)> m_onChanged;
};

} // namespace kit
