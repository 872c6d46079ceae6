/*
 * Builds the chat-preview colour sets, each once on first use: both start from shared() and
 * replace only the chat, header, shop bubble and phone colours. lineChat picks one by the current
 * token set's dark flag, so previews switch sets at once when that flag flips, with no blend.
 */
#include "theme/line_chat_colors.h"

#include "theme/app_theme.h"
#include "theme/fixed_colors.h"

namespace theme {

namespace {

// What both variants share: the cards are LINE's, white in either.
LineChatColors shared()
{
    // Fills only the colours common to both sets; the rest stay invalid until light() or darkSet()
    // assigns them.
    LineChatColors c;
    c.customerBubble = argb(0xFF85E27A);
    c.card = argb(0xFFFFFFFF);
    c.ink = argb(0xFF111111);
    c.label = argb(0xFF8C8C8C);
    c.muted = argb(0xFF8A8F98);
    c.cardRule = argb(0xFFE6E6E6);
    c.buttonBorder = argb(0xFFD6DBD8);
    c.band = argb(0xFFE8F7EE);
    c.lineGreen = argb(fixed::lineGreen);
    c.actionGreen = argb(0xFF06A046);
    c.linkBlue = argb(0xFF4A7BD0);
    c.slotBand = argb(0xFF0E7A4D);
    c.slotAccentOnDark = argb(0xFF5BD99A);
    c.datePill = argb(0x2D000000);
    c.pictureWait = argb(0xFFE6E8EB);
    c.pictureFailed = argb(0xFF9AA0A6);
    return c;
}

} // namespace

const LineChatColors &LineChatColors::light()
{
    // The lambda runs once, initialising the static; later calls return the same object.
    static const LineChatColors c = [] {
        LineChatColors s = shared();
        s.chat = argb(0xFF8CABD9);
        s.header = argb(0xFF6F8FBF);
        s.shopBubble = argb(0xFFFFFFFF);
        s.shopInk = argb(0xFF111111);
        s.phoneCase = argb(0xFF1D2420);
        s.phoneHeader = argb(0xFF7A9BCB);
        s.phoneChat = argb(0xFF8CABD9);
        s.phoneBubble = argb(0xFFFFFFFF);
        s.phoneInk = argb(0xFF111111);
        return s;
    }();
    return c;
}

const LineChatColors &LineChatColors::darkSet()
{
    static const LineChatColors c = [] {
        LineChatColors s = shared();
        s.chat = argb(0xFF1E2A33);
        s.header = argb(0xFF15202A);
        s.shopBubble = argb(0xFF2E3B46);
        s.shopInk = argb(0xFFFFFFFF);
        s.phoneCase = argb(0xFF0B0F0D);
        s.phoneHeader = argb(0xFF222A36);
        s.phoneChat = argb(0xFF2B3442);
        s.phoneBubble = argb(0xFF3A4352);
        s.phoneInk = argb(0xFFE8EAED);
        return s;
    }();
    return c;
}

const LineChatColors &lineChat()
{
    // AppTheme::dark() reads tokens().dark, the flag of the set in force.
    return AppTheme::dark() ? LineChatColors::darkSet() : LineChatColors::light();
}

} // namespace theme
