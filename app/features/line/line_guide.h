#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <QWidget>

class QAbstractButton;

namespace widgets {

// The two LINE consoles the guide and the LINE page open.
QUrl lineManagerUrl();
QUrl lineDevelopersUrl();

// One step of the LINE connection guide.
struct LineGuideStep {
    enum class Console { none, manager, developers };
    int number = 0;
    QString title;
    QString body;
    QString action;  // the button's label; empty: no button
    Console console = Console::none;
};
const QList<LineGuideStep> &lineGuideSteps();

// The eight steps from LINE's consoles to a working webhook: a numbered dot
// in the LINE colour, a line down to the next step, the title, the text and
// the button that opens the console the step needs.
class LineGuide : public QWidget
{
    Q_OBJECT
public:
    explicit LineGuide(QWidget *parent = nullptr);

    // The console button of a step (1-based), or null when it has none.
    QAbstractButton *actionOf(int number) const;

private:
    QList<QAbstractButton *> m_actions;
};

// A row that opens and closes the guide beneath it ("連接 LINE 的 8 個步驟").
class LineGuideExpander : public QWidget
{
    Q_OBJECT
public:
    explicit LineGuideExpander(QWidget *parent = nullptr);

    bool expanded() const;
    void setExpanded(bool expanded);
    QAbstractButton *toggle() const { return m_toggle; }

private:
    QAbstractButton *m_toggle;
    QWidget *m_guide = nullptr;
    class QVBoxLayout *m_column;
};

} // namespace widgets
