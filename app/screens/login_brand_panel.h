#pragma once

#include <QWidget>

class QScrollArea;

namespace screens {

// A LINE-like conversation that shows what the assistant does.
class ChatPreview : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 360;
    static constexpr int kBubbleMaxWidth = 260;
    static constexpr int kRadius = 16;

    explicit ChatPreview(QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The always-dark panel beside the login form on wide windows.
class LoginBrandPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRadius = 24;
    static constexpr int kPadding = 44;
    // The chat preview shows only on panels taller than this.
    static constexpr int kChatMinHeight = 640;

    explicit LoginBrandPanel(QWidget *parent = nullptr);

    bool chatShown() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    ChatPreview *m_chat;
};

} // namespace screens
