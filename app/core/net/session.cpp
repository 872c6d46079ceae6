#include "core/net/session.h"

#include <QNetworkAccessManager>

namespace core::net {

Session::Session(QObject *parent) : QObject(parent), m_manager(new QNetworkAccessManager(this))
{
    // Every redirect is checked by the client that sent the request.
    m_manager->setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
}

Session::~Session() = default;

void Session::clear()
{
    m_manager->clearConnectionCache();
    m_manager->clearAccessCache();
}

} // namespace core::net
