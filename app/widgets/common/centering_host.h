#pragma once

#include <QMargins>
#include <QPointer>
#include <QWidget>

namespace kit {

// Holds one column of content centred in the space it has (or at its top),
// at most maxWidth wide, with an optional header centred above it; reports
// the height it needs for a width, so a surrounding ScrollArea scrolls when
// the window is too low. (Box layouts ask a centred child for its height at the full width,
// which is wrong for wrapped text in a narrower column.)
class CenteringHost : public QWidget
{
    Q_OBJECT
public:
    CenteringHost(QWidget *column, int maxWidth, QMargins margins, QWidget *parent = nullptr);

    // A widget centred at the top, gap above the column's area.
    void setHeader(QWidget *header, int gap);
    // Keeps the column at the top of its area rather than centred in it.
    void setTopAligned(bool top);

    QWidget *column() const { return m_column; }
    // The column's width for the host's width.
    int columnWidth(int hostWidth) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int columnHeight(int columnWidth) const;
    int headerHeight() const;
    void place();

    QWidget *m_column;
    QPointer<QWidget> m_header;
    int m_headerGap = 0;
    bool m_topAligned = false;
    int m_maxWidth;
    QMargins m_margins;
};

} // namespace kit
