#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>

class QVariantAnimation;
class QVBoxLayout;

namespace kit {
class Callout;
class ElidedText;
class Text;
} // namespace kit

namespace widgets::setup {

class Stepper;

// The setup wizard's frame: the title bar with its close button, the
// stepper, the notices that stand on every step, the card that holds the
// current step and the footer, in one centred column scrolled as a whole.
// The card eases to the height of new content.
class SetupFrame : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 760;
    static constexpr int kCardAnimationMs = 160;

    explicit SetupFrame(QWidget *parent = nullptr);

    // shop: named after the title when not empty.
    void setTitle(const QString &title, const QString &shop);
    void setSteps(const QStringList &labels, int current);
    // Cloudflare connections are not set up on the server; only the owner acts.
    void setNotices(bool cfNotReady, bool ownerOnly);

    int cardHeight() const;
    // Takes the card's content away; it goes once the events in hand are done.
    void dropContent();
    void setContent(QWidget *content);
    // Eases the card from fromHeight to what its content needs now.
    void animateCard(int fromHeight);
    void stopAnimation();

Q_SIGNALS:
    void closeRequested();

private:
    QWidget *titleBar(QWidget *parent);
    QWidget *footer(QWidget *parent);

    kit::Text *m_title = nullptr;
    kit::ElidedText *m_titleShop = nullptr;
    kit::Text *m_titleDot = nullptr;
    Stepper *m_stepper = nullptr;
    kit::Callout *m_notReady = nullptr;
    kit::Callout *m_ownerOnly = nullptr;
    QWidget *m_cardHost = nullptr;
    QVBoxLayout *m_cardLayout = nullptr;
    QPointer<QWidget> m_content;
    QVariantAnimation *m_cardAnimation = nullptr;
};

} // namespace widgets::setup
