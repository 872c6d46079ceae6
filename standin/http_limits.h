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
    std::size_t maxBody = 1024 * 1024;  // decoded bytes of a chunked body
    // The whole request (line, headers and body) must arrive within this time.
    std::chrono::milliseconds requestDeadline{10000};
    int listenBacklog = 512;
    std::size_t threads = 64;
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

private:
    bool process_and_close_socket(socket_t sock) override;

    HttpLimits limits_;
};

}  // namespace standin
