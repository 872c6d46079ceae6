#pragma once

#include <QAbstractButton>
#include <QWidget>

namespace kit {
class IconButton;
}

namespace widgets {

// One status tab of the conversation list: its label (bold and underlined
// when chosen) and, when above 0, a round count; the pending tab's count is
// filled strong, the others quiet.
class FilterTab : public QAbstractButton
{
    Q_OBJECT
public:
    static constexpr int kHeight = 40;

    FilterTab(const QString &label, bool highlight, QWidget *parent = nullptr);

    void setCount(qint64 count);
    qint64 count() const { return m_count; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void updateAccessible();

    bool m_highlight;
    qint64 m_count = 0;
    bool m_hover = false;
};

// "標籤：" and the tag the list is limited to, with a button that clears it.
class TagChip : public QWidget
{
    Q_OBJECT
public:
    explicit TagChip(QWidget *parent = nullptr);

    void setTag(const QString &tag);
    QString text() const { return m_text; }
    kit::IconButton *clearButton() const { return m_clear; }
    QSize sizeHint() const override;

Q_SIGNALS:
    void cleared();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_text;
    kit::IconButton *m_clear;
};

} // namespace widgets
