#pragma once

// Painted look-alikes of the two LINE messages the Worker sends on its own:
// the reminder card before a booking and the review invitation after it.
// Their customer, staff, address and link are samples, never real records.

#include <QString>
#include <QWidget>

class QGraphicsOpacityEffect;

namespace kit {
class Text;
}

namespace booking {

// Whether an address may be opened from the review preview: http or https
// with a host.
bool isOpenableReviewUrl(const QString &address);

// The reminder card: the message under a green band, four sample rows and
// the three answer buttons.
class ReminderCardPreview : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 270;

    explicit ReminderCardPreview(QWidget *parent = nullptr);
    // The message as the customer reads it (variables already filled in).
    void setMessage(const QString &message);
    QString shownMessage() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int contentHeight() const;
    QString m_message;
};

// The review invitation: the message and a green "⭐ 留下評價" button that
// opens the address when it is a web address with a host.
class ReviewCardPreview : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 270;

    explicit ReviewCardPreview(QWidget *parent = nullptr);
    void setMessage(const QString &message);
    void setAddress(const QString &address);
    QString shownMessage() const;
    // The button's place, for tests.
    QRect buttonRect() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    int messageHeight() const;
    QString m_message;
    QString m_address;
};

// A preview's frame: the title, the chat background holding the card, and
// an optional caption.
class ReminderPreviewFrame : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 320;

    ReminderPreviewFrame(const QString &title, QWidget *card, QWidget *parent = nullptr);
    void setCaption(const QString &caption);
    QString caption() const;
    // 1 while the message is sent, lower while it is off.
    void setCardOpacity(double opacity);
    double cardOpacity() const { return m_opacity; }

private:
    QWidget *m_card;
    kit::Text *m_caption;
    QGraphicsOpacityEffect *m_fade;
    double m_opacity = 1.0;
};

} // namespace booking
