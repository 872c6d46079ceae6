#pragma once

#include <QImage>
#include <QUrl>
#include <QWidget>

#include <functional>

namespace kit {

// A round picture of a contact or account; while there is none (no address,
// still loading, or it failed) the first letter of the name on a tint that
// the name picks. The picture comes from the program's picture source.
class ContactAvatar : public QWidget
{
    Q_OBJECT
public:
    static constexpr qint64 kMaxPictureBytes = 4 * 1024 * 1024;

    ContactAvatar(const QString &name, const QString &pictureUrl, int size, QWidget *parent = nullptr);
    ~ContactAvatar() override;

    // Where pictures come from: given an http(s) address and a size cap, it
    // hands the decoded picture to `show` while `receiver` lives. The program
    // installs one; without one the letter stays.
    using PictureSource =
        std::function<void(const QUrl &url, qint64 maxBytes, QObject *receiver, std::function<void(const QImage &)> show)>;
    static void setPictureSource(PictureSource source);
    // For painted views (rows, bubbles): asks the same source for the picture
    // of an http(s) address; false when there is nothing to ask.
    static bool requestPicture(const QString &pictureUrl, QObject *receiver, std::function<void(const QImage &)> show);
    void setPicture(const QImage &picture);

    QString initial() const;
    bool hasPicture() const { return !m_picture.isNull(); }
    QSize sizeHint() const override { return {m_size, m_size}; }

    // The navigation group whose colours a name is drawn in (stable across runs).
    static QString tintKey(const QString &name);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    int m_size;
    QImage m_picture;
};

// The letter a painted avatar shows for a name: its first whole letter,
// upper-cased; "?" for a blank name.
QString firstLetter(const QString &name);

} // namespace kit
