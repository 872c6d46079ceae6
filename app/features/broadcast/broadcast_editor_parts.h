#pragma once

// Small parts the broadcast editor's cards are made of.

#include "features/customers/data/customers.h"

#include <QList>
#include <QLocale>
#include <QStringList>
#include <QTime>
#include <QWidget>

#include <functional>
#include <optional>

class QBoxLayout;

namespace kit {
class Text;
}

namespace broadcast {

// "預計傳送", the count, and the first sample avatars.
class CountBox : public QWidget
{
public:
    static constexpr int kAvatar = 32;
    static constexpr int kStep = 26;
    static constexpr int kShown = 5;

    explicit CountBox(QWidget *parent);

    kit::Text *countText() const { return m_count; }
    void setSample(const QList<models::customers::Customer> &sample, const QString &tooltip);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    kit::Text *m_count;
    QWidget *m_faces;
    QList<QWidget *> m_avatars;
    QStringList m_shownFaces;
};

namespace editor {

const QLocale &zhTW();
// A label column beside (or above) a control; its layout joins `layouts`.
QWidget *audienceRow(const QString &label, const QString &help, QWidget *control, QList<QBoxLayout *> &layouts,
                     QWidget *parent);
QWidget *divider(QWidget *parent);
// The children in a row, left-aligned.
QWidget *hbox(QWidget *parent, const QList<QWidget *> &children, int spacing = -1);
kit::Text *muted(const QString &text, QWidget *parent);
kit::Text *strong(const QString &text, QWidget *parent);
// An empty box with a column layout.
QWidget *column(QWidget *parent, int spacing = -1);
// A dialog's own check of the time: a time field, "取消" and "確定".
void pickTime(QWidget *context, const QTime &initial, QObject *owner, std::function<void(std::optional<QTime>)> done);

} // namespace editor
} // namespace broadcast
