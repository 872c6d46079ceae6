#pragma once

namespace core::net {

// Exchanges of every client not yet handed to their callers (or dropped): a
// race test waits for none before it checks what a late answer did.
int openExchanges();

} // namespace core::net
