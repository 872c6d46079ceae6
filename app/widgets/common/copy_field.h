#pragma once

#include "widgets/common/icons.h"

#include <QTimer>
#include <QWidget>

namespace kit {

class IconButton;
class Text;

// A value the user copies (an address, a key): the value as selectable
// text and a copy button that puts it on the clipboard and says so.
class CopyField : public QWidget
{
    Q_OBJECT
public:
    CopyField(const QString &value, const QString &label, QWidget *parent = nullptr);

    QString value() const { return m_value; }
    QString shownText() const;
    IconButton *copyButton() const { return m_copy; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_value;
    QString m_label;
    Text *m_text;
    IconButton *m_copy;
};

// A small aside under a control: faint icon and a short text.
class AsideTip : public QWidget
{
    Q_OBJECT
public:
    AsideTip(Icon icon, const QString &text, QWidget *parent = nullptr);
};

// A help mark whose message shows as a tooltip after a short rest.
class InlineHelp : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kDelayMs = 150;

    explicit InlineHelp(const QString &message, int size = 16, QWidget *parent = nullptr);

    QString message() const { return m_message; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    bool event(QEvent *event) override;

private:
    QString m_message;
    QTimer m_rest;
};

} // namespace kit
