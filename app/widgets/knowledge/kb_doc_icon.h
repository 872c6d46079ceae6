#pragma once

#include <QWidget>

class QPainter;

namespace widgets {

// The type badge of a knowledge document: a rounded square in the type's
// colours with a document (file) or notes (text) symbol, and the type label
// under the symbol for files from 36 up.
void paintKbDocIcon(QPainter *painter, const QRectF &box, bool isFile, const QString &ext, bool dimmed);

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
