#pragma once

#include <QWidget>

class QPainter;

namespace widgets {

// The type badge of a knowledge document: a rounded square in the type's
// colours with a document (file) or notes (text) symbol, and the type label
// under the symbol for files from 36 up.
void paintKbDocIcon(QPainter *painter, const QRectF &box, bool isFile, const QString &ext, bool dimmed);
// The type label a file's badge of this size shows and the type size it is
// drawn in: the type's name, a little smaller where needed, or a shorter
// form where even that would be cut ("MD" for Markdown).
struct KbDocIconLabel {
    QString text;
    double pointSize = 0;
};
KbDocIconLabel kbDocIconLabel(const QString &ext, int size);
// How wide a label is drawn.
double kbDocIconLabelWidth(const KbDocIconLabel &label);

class KbDocIcon : public QWidget
{
    Q_OBJECT
public:
    KbDocIcon(bool isFile, const QString &ext, int size, bool dimmed = false, QWidget *parent = nullptr);
    void setDoc(bool isFile, const QString &ext, bool dimmed);
    bool isFile() const { return m_isFile; }
    QString ext() const { return m_ext; }
    bool dimmed() const { return m_dimmed; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_isFile;
    QString m_ext;
    bool m_dimmed;
};

} // namespace widgets
