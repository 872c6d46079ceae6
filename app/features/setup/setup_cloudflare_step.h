#pragma once

#include "features/setup/setup_step.h"

#include <QWidget>

class QVBoxLayout;

namespace widgets::setup {

// Step 1: the owner grants Cloudflare access in the browser. The grant
// itself is the controller's; the wizard starts it and opens its page.
class CloudflareStep : public QWidget
{
    Q_OBJECT
public:
    // The address of Cloudflare's public sign-up page.
    static constexpr const char *kSignupUrl = "https://dash.cloudflare.com/sign-up";

    explicit CloudflareStep(const StepContext &context, QWidget *parent = nullptr);

Q_SIGNALS:
    // Start a new grant and open its page.
    void connectRequested();
    void openRequested(const QString &address);

private:
    void addCurrentAccount(QVBoxLayout *v);
    void addInfoRows(QVBoxLayout *v);
    void addWaiting(QVBoxLayout *v);
    void addConnect(QVBoxLayout *v);

    StepContext m_ctx;
};

} // namespace widgets::setup
