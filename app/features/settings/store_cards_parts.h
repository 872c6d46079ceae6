#pragma once

// Small views the store editor's cards share.

#include "widgets/common/icons.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <utility>

class QAbstractButton;
class QGridLayout;
class QVBoxLayout;

namespace kit {
class Button;
class ElidedText;
class Text;
} // namespace kit

namespace settings {

constexpr double kOffOpacity = 0.45;
constexpr int kSideBySideFrom = 480;
constexpr int kTodayRadius = 6;

// A settings row whose line of state follows the value.
class StoreStateRow : public QWidget
{
    Q_OBJECT
public:
    StoreStateRow(const QString &title, kit::Icon icon, QWidget *trailing, QWidget *parent = nullptr);
    void setState(const QString &text);
    QString state() const;

private:
    kit::Text *m_state;
};

// A text button with an arrow that opens a navigation entry.
kit::Button *linkButton(const QString &text, const QString &navId, QWidget *parent);
// Aside tips, then other elements, in a column.
QWidget *tipsBox(const QList<std::pair<kit::Icon, QString>> &tips, const QList<QWidget *> &extra);
// A card without padding of its own.
QWidget *cardOf(QWidget *child);
// A column with the cards' inner padding.
QWidget *paddedColumn(QWidget *parent, QVBoxLayout *&column, int spacing);

// One line of the opening-hours preview; today's is set off.
class HoursLine : public QWidget
{
    Q_OBJECT
public:
    HoursLine(const QString &line, QWidget *parent = nullptr);
    bool today() const { return m_today; }
    // A day the shop is closed, drawn muted.
    bool closed() const { return m_closed; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_today;
    bool m_closed;
    kit::ElidedText *m_text;
};

// The preview's lines, in two columns when wide enough.
class HoursPreviewView : public QWidget
{
    Q_OBJECT
public:
    explicit HoursPreviewView(QWidget *parent = nullptr);
    void setLines(const QStringList &lines, bool on);
    int columns() const { return m_columns; }
    static bool twoColumns(int width, int lineCount);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void arrange(int width);

    QGridLayout *m_grid;
    QList<QWidget *> m_views;
    QStringList m_lines;
    bool m_on = true;
    int m_columns = 0;
};

// A skip keyword with its remove button.
class KeywordChip : public QWidget
{
    Q_OBJECT
public:
    KeywordChip(const QString &keyword, QWidget *parent = nullptr);
    QString keyword() const { return m_keyword; }
    QAbstractButton *removeButton() const { return m_remove; }

Q_SIGNALS:
    void removeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_keyword;
    QAbstractButton *m_remove;
};

} // namespace settings
