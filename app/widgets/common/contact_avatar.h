#pragma once

#include <QImage>
#include <QPointer>
#include <QWidget>

class QNetworkReply;

namespace kit {

// A round picture of a contact or account; while there is none (no address,
// still loading, or it failed) the first letter of the name on a tint that
// the name picks.
class ContactAvatar : public QWidget
{
    Q_OBJECT
public:
    static constexpr qint64 kMaxPictureBytes = 4 * 1024 * 1024;

    ContactAvatar(const QString &name, const QString &pictureUrl, int size, QWidget *parent = nullptr);
    ~ContactAvatar() override;

    QString initial() const;
    bool hasPicture() const { return !m_picture.isNull(); }
    QSize sizeHint() const override { return {m_size, m_size}; }

    // The navigation group whose colours a name is drawn in (stable across runs).
    static QString tintKey(const QString &name);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void fetch(const QString &address);

    QString m_name;
    int m_size;
    QImage m_picture;
    QPointer<QNetworkReply> m_reply;
};

} // namespace kit
