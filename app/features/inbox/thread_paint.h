#pragma once

#include "features/inbox/thread_view.h"
#include "theme/metrics.h"
#include "widgets/common/icons.h"

#include <QFont>
#include <QImage>
#include <QRect>
#include <QTextLayout>

#include <functional>
#include <memory>
#include <optional>

class QPainter;

// The thread's drawing, shared by the view and its entry painters. Each
// painter lays its entry out once; the view asks it for the height while
// measuring and has it paint only the entries in view.
namespace widgets::thread {

constexpr int kSide = theme::space::lg;
constexpr int kAvatar = 30;
constexpr int kAvatarGap = theme::space::sm;
constexpr int kRunGap = theme::space::md;
constexpr int kFailH = 26;
constexpr int kDayH = 44;
constexpr int kTopMarkerH = 44;
constexpr int kBubbleRadius = 16;
constexpr double kSendingOpacity = 0.6;

QFont bodyFont();
QFont smallFont();
bool isOut(const models::inbox::Message &m);

// What a bubble says, and the type icon before it when it stands for media.
struct Body {
    QString text;
    std::optional<kit::Icon> icon;
    bool deleted = false;
};
Body bodyOf(const models::inbox::Message &m);

// Bubble and note texts are laid out here for measuring, painting and hit
// tests alike, so a drag maps onto the letters as drawn.
std::unique_ptr<QTextLayout> laidOut(const QString &text, const QFont &font, int width);
QSize sizeOf(const QTextLayout &layout);
QList<QTextLayout::FormatRange> selectionRange(int from, int to, const QColor &background);

// A text button drawn in the row under a failed message; returns its left.
int textButton(QPainter *p, int right, int centerY, const QString &label, const QColor &color,
               std::optional<kit::Icon> icon, QRect *box);

// What a painted entry leaves for the pointer: its actions and tips, and
// where its selectable text sits.
struct EntryMarks {
    struct Action {
        QRect rect;
        std::optional<ThreadView::Hit> hit;
        QString tip;
    };
    struct Text {
        QRect rect;  // the letters, from the layout's origin
        QRect area;  // the bubble or card: a press anywhere in it starts a selection
        int width;   // how wide it was laid out
    };
    QList<Action> actions;
    std::optional<Text> text;
};

// What the view adds to a message when painting it.
struct EntryLook {
    // The selection's anchor and cursor when this entry holds it.
    std::optional<std::pair<int, int>> selection;
    const std::function<bool(const models::inbox::Message &)> *canRetry = nullptr;
    QString contactName;
    QImage picture;

    bool offersRetry(const models::inbox::Message &m) const { return canRetry && *canRetry && (*canRetry)(m); }
};

// A day's pill, centred in the view's width.
void paintDay(QPainter *p, const QString &label, int viewWidth, int top);

// A system line: an info icon and the centred text with its time.
int systemHeight(const models::inbox::Message &m, int viewWidth);
void paintSystem(QPainter *p, const models::inbox::Message &m, int viewWidth, int top);

// An internal note: a warning-toned card with a lock, the writer and the time.
class NotePainter
{
public:
    NotePainter(const models::inbox::Message &m, int viewWidth);
    int height() const;
    void paint(QPainter *p, int top, const EntryLook &look, EntryMarks *marks) const;

private:
    void paintHeader(QPainter *p, const QRect &card) const;
    void paintFailure(QPainter *p, const QRect &card, const EntryLook &look, EntryMarks *marks) const;

    const models::inbox::Message &m_message;
    int m_viewWidth;
    int m_noteW;
    std::unique_ptr<QTextLayout> m_layout;
    int m_textH;
    bool m_failed;
    bool m_sending;
};

} // namespace widgets::thread
