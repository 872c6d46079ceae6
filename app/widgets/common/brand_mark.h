#pragma once

#include <QPointer>
#include <QWidget>

namespace kit {

// The product's mark, drawn in code at any size: two overlapping speech
// bubbles with a spark on a green rounded square. Marks of 40 and more cast
// a soft green shadow, which is drawn beyond the widget's own square by a
// companion widget, so layouts align the square itself.
class BrandMark : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kShadowMinSize = 40;

    explicit BrandMark(int size, QWidget *parent = nullptr);
    ~BrandMark() override;

    int markSize() const { return m_size; }
    bool castsShadow() const { return m_size >= kShadowMinSize; }
    QSize sizeHint() const override { return {m_size, m_size}; }

    // Paints the mark (without its shadow) into a square.
    static void paintMark(QPainter *painter, const QRectF &square);
    // Paints the mark's shadow for a mark in square.
    static void paintMarkShadow(QPainter *painter, const QRectF &square);
    // How far the shadow reaches beyond the square.
    static QMargins shadowMargins(int size);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;

private:
    void syncFace();

    int m_size;
    QPointer<QWidget> m_face;
};

} // namespace kit
