#pragma once

// Broadcast messages as a customer sees them in the LINE chat of the shop's
// official account: a phone-like frame, the chat header, a date marker and
// one painted bubble per message. It draws its inputs only; the one thing it
// fetches is a card's picture, from the card's own address.

#include "features/broadcast/data/broadcast_models.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

namespace broadcast {

class BroadcastLinePreview : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 380;  // wider widgets centre the phone
    static constexpr int kOuterRadius = 24;
    static constexpr int kInnerRadius = 18;
    static constexpr int kFrame = 6;
    static constexpr int kHeader = 44;
    static constexpr int kMinChat = 180;
    static constexpr int kAvatarColumn = 34;
    static constexpr int kAvatarGap = 6;
    static constexpr int kRightFree = 24;
    static constexpr int kRowGap = 8;
    static constexpr int kTextMax = 260;
    static constexpr int kCardWidth = 240;
    static constexpr int kSlotsWidth = 250;
    static constexpr int kTimeWidth = 70;
    static constexpr double kPictureAspect = 1.5384615384615385;  // 20:13

    // What one shown bubble holds, as drawn ("{顧客名}" already replaced).
    struct Bubble {
        QString type;        // "text", "card" or "open_slots"
        QString text;        // text body, card body or open-slot note
        QString title;       // card title or open-slot band title
        QString button;      // card button label; empty: no button row
        QString serviceLine; // open-slot line under the band title
        QStringList times;
        QString pictureUrl;  // card picture asked for; empty: no picture area
        friend bool operator==(const Bubble &, const Bubble &) = default;
    };

    BroadcastLinePreview(const QList<models::broadcast::BroadcastMessage> &messages, const QString &accountName,
                         const QString &sampleName, QWidget *parent = nullptr);

    void setInputs(const QList<models::broadcast::BroadcastMessage> &messages, const QString &accountName,
                   const QString &sampleName);

    // What is drawn, for tests and the screen reader.
    QString headerTitle() const;
    // The avatar's letter beside the first bubble.
    QString avatarText() const;
    // The hint shown instead of bubbles, or "" when bubbles show.
    QString hintText() const;
    QList<Bubble> bubbles() const;

    // Whether a message shows at all (blank ones leave no gap).
    static bool shows(const models::broadcast::BroadcastMessage &message);
    static Bubble bubbleOf(const models::broadcast::BroadcastMessage &message, const QString &sampleName);
    // The times' accent on a bubble of this colour.
    static QColor accentOn(const QColor &bubble);
    // The width that gives a bubble this wide its whole width beside the avatar.
    static int widthFor(int bubble);
    // The bubbles as laid out at the present width.
    QList<QRectF> bubbleBoxes() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Lays out at a width; paints when a painter is given and collects the
    // bubbles' boxes when asked. Returns the height.
    int layout(int width, class QPainter *painter, QList<QRectF> *boxes = nullptr) const;

    QList<models::broadcast::BroadcastMessage> m_messages;
    QString m_account;
    QString m_sample;
    mutable int m_heightWidth = -1;
    mutable int m_height = 0;
};

} // namespace broadcast
