#pragma once

class QUrl;

namespace core::net {

// A secret may travel in the clear only to this computer: https anywhere,
// plain http only to a loopback address.
bool bearerSafeUrl(const QUrl &url);

} // namespace core::net
