#pragma once

#include <QColor>

namespace theme {

// The colours of LINE's own chat, for the previews that show a customer what
// the shop sends. They imitate LINE rather than follow the console's scheme;
// the set is picked by the variant's dark flag at once, never blended.
struct LineChatColors {
    // The chat of the booking previews (questions, reminders).
    QColor chat;
    QColor header;
    QColor shopBubble;
    QColor shopInk;
    QColor customerBubble;
    // The phone of the broadcast preview: its case and a chat of its own.
    QColor phoneCase;
    QColor phoneHeader;
    QColor phoneChat;
    QColor phoneBubble;
    QColor phoneInk;
    // Cards on white, the same in both variants.
    QColor card;
    QColor ink;
    QColor label;         // a card's row labels
    QColor muted;         // a sample text not yet written
    QColor cardRule;      // above a card's button
    QColor buttonBorder;  // an outlined card button
    QColor band;          // the reminder card's heading band
    QColor lineGreen;     // LINE's brand green: quick-reply outlines, confirm buttons
    QColor actionGreen;   // green text on white
    QColor linkBlue;      // a card's button label
    QColor slotBand;      // the open-slot card's band, and its times on a light bubble
    QColor slotAccentOnDark;
    QColor datePill;      // the day marker over the chat
    QColor pictureWait;   // a card picture not yet there
    QColor pictureFailed; // the mark of a picture that could not load

    static const LineChatColors &light();
    static const LineChatColors &darkSet();
};

// The set of the variant in force.
const LineChatColors &lineChat();

} // namespace theme
