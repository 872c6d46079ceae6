#pragma once

#include "features/customers/customer_detail_parts.h"
#include "features/customers/public/customer_dialogs.h"
#include "features/customers/data/customers.h"
#include "widgets/common/icons.h"

#include <QPointer>

#include <functional>

class QVBoxLayout;

namespace core {
class WorkspaceController;
}
namespace kit {
class Button;
class ElidedText;
class IconButton;
} // namespace kit

namespace widgets {

// The top of the customer detail: avatar, name, LINE name and state pills,
// the close button, and the actions the member may take (message, new
// booking, merge and delete in a menu).
class CustomerDetailHeader : public HeaderBox
{
    Q_OBJECT
public:
    static constexpr int kAvatar = 54;

    // The menu's flows run with `host` on the customer `current` gives.
    CustomerDetailHeader(core::WorkspaceController *ws, kit::Icon closeIcon, const CustomerFlowHost &host,
                         std::function<const models::customers::Customer *()> current, QWidget *parent);

    void setCustomer(const models::customers::Customer &c);

    kit::Button *messageButton() const { return m_message; }
    kit::IconButton *closeButton() const { return m_close; }
    QStringList pillLabels() const;

Q_SIGNALS:
    void closeRequested();
    void messageRequested();
    void newBookingRequested();

private:
    void buildActions(QVBoxLayout *col, const CustomerFlowHost &host);
    void setPills(const models::customers::Customer &c);

    QPointer<core::WorkspaceController> m_ws;
    std::function<const models::customers::Customer *()> m_current;
    QWidget *m_avatarHost;
    kit::ElidedText *m_nameLabel;
    kit::ElidedText *m_lineName;
    QWidget *m_pills;
    kit::IconButton *m_close;
    kit::Button *m_message = nullptr;
};

} // namespace widgets
