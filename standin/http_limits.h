// httplib's server with the limits a loopback service still needs against a
// hostile client: the Debian build of httplib 0.11 fixes its listen backlog
// (5) and pool size at compile time, reads any number of header lines, lets
// one header line every few seconds hold a pool thread for good, and buffers
// a chunked body whole before anyone can look at its size.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>

namespace standin {

struct HttpLimits {
    std::size_t maxHeaderBytes = 64 * 1024;  // request line and header lines together
    std::size_t maxHeaderLines = 100;
    // Bytes of a body unless the route allows more (limitBody), whether
    // chunked or sent with a length.
    std::size_t maxBody = 1024 * 1024;
    // The request line and headers must arrive within this time, and the
    // whole request (with its body) within the longer one.
    std::chrono::milliseconds headerDeadline{3000};
    std::chrono::milliseconds requestDeadline{10000};
    int listenBacklog = 512;
    // Each connection holds a thread while its headers arrive; enough of them
    // that a few hundred slow clients leave room for everyone else.
    std::size_t threads = 320;
};

// Why a connection's request was cut off before it was read whole.
enum class Refusal { None, Timeout, HeadersTooLarge, BodyTooLarge, Malformed };

class LimitedServer : public httplib::Server {
public:
    explicit LimitedServer(const HttpLimits &limits);

    // Call after bind_to_port(): sets the backlog of the bound socket.
    bool widenBacklog();

    // The refusal of the request this thread is serving, for the error
    // handler, which only ever sees httplib's generic 400.
    static Refusal currentRefusal();
    // The request this thread is serving gets only the head of its answer
    // before the connection closes (a change applied whose reply was lost
    // on the way).
    static void dropAnswer();
    // The body limit of the request this thread is serving, set once its
    // route is known and before the body is read.
    static void limitBody(std::size_t bytes);
    // The request was answered without reading its body: the client may
    // still be sending, so the connection drains a moment before closing.
    static void bodyLeftUnread();

private:
    bool process_and_close_socket(socket_t sock) override;

    HttpLimits limits_;
};

}  // namespace standin
