#pragma once

#include <QObject>

class QNetworkAccessManager;

namespace core::net {

// The one network access manager of a signed-in session. Every HTTP client of
// the session shares it (and so its connection pool); none makes its own.
class Session : public QObject
{
    Q_OBJECT
public:
    explicit Session(QObject *parent = nullptr);
    ~Session() override;

    QNetworkAccessManager *manager() const { return m_manager; }
    // Forgets pooled connections and cached credentials, e.g. at sign-out.
    void clear();

private:
    QNetworkAccessManager *m_manager;
};

} // namespace core::net
