#include "http_limits.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

namespace {

using Clock = std::chrono::steady_clock;

// A chunk-size or trailer line longer than this is no HTTP client's.
constexpr std::size_t kMaxChunkLine = 1024;
// httplib's own time limit for a reply that does not drain.
constexpr int kWriteTimeoutMs = 5000;
// A refused client may still be sending; reading on for a moment lets it see
// the answer instead of a connection reset.
constexpr int kLingerMs = 1000;
constexpr std::size_t kLingerBytes = 4 * 1024 * 1024;

int pollOne(socket_t sock, short events, int timeoutMs)
{
    pollfd fd{sock, events, 0};
    for (;;) {
        const int n = ::poll(&fd, 1, timeoutMs);
        if (n < 0 && errno == EINTR)
            continue;
        return n;
    }
}

void addressOf(const sockaddr_storage &addr, std::string &ip, int &port)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        const auto &in = reinterpret_cast<const sockaddr_in &>(addr);
        ::inet_ntop(AF_INET, &in.sin_addr, text, sizeof text);
        port = ntohs(in.sin_port);
    } else if (addr.ss_family == AF_INET6) {
        const auto &in6 = reinterpret_cast<const sockaddr_in6 &>(addr);
        ::inet_ntop(AF_INET6, &in6.sin6_addr, text, sizeof text);
        port = ntohs(in6.sin6_port);
    }
    ip = text;
}

std::string lowerTrimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

// A socket stream that counts what it hands to httplib: the header block is
// bounded in bytes and lines, a chunked body is followed chunk by chunk so
// its decoded size is known before httplib stores it, and every read ends at
// the request's deadline.
class LimitedStream final : public httplib::Stream {
public:
    LimitedStream(socket_t sock, const HttpLimits &limits)
        : sock_(sock), limits_(limits), headerDeadline_(Clock::now() + limits.headerDeadline),
          deadline_(Clock::now() + limits.requestDeadline), bodyLimit_(limits.maxBody)
    {}

    Refusal refusal() const { return refusal_; }
    void dropAnswer() { dropped_ = true; }
    void limitBody(std::size_t bytes) { bodyLimit_ = bytes; }
    void leaveBodyUnread() { unread_ = true; }
    bool lingers() const { return refusal_ != Refusal::None || unread_; }

    bool is_readable() const override
    {
        return off_ < len_ || pollOne(sock_, POLLIN, remainingMs()) > 0;
    }

    bool is_writable() const override
    {
        if (pollOne(sock_, POLLOUT, kWriteTimeoutMs) <= 0)
            return false;
        // As httplib does: a peer that has closed gets no answer.
        if (pollOne(sock_, POLLIN, 0) <= 0)
            return true;
        char byte = 0;
        const ssize_t n = ::recv(sock_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
        return n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
    }

    ssize_t read(char *ptr, size_t size) override
    {
        if (refusal_ != Refusal::None)
            return -1;
        if (size == 0)
            return 0;
        if (phase_ == Phase::Body && (body_ == Body::None || chunk_ == Chunk::Done))
            return 0;  // a request without a length has no body (RFC 9112)
        if (off_ == len_) {
            const ssize_t got = fill();
            if (got <= 0)
                return got;
        }
        const char *data = buffer_.data() + off_;
        std::size_t n = std::min(size, len_ - off_);
        if (phase_ == Phase::Header)
            n = admitHeader(data, n);
        else if (body_ == Body::Chunked)
            n = admitChunked(data, n);
        else
            n = admitLength(n);
        if (n == 0)
            return refusal_ != Refusal::None ? -1 : 0;
        std::copy_n(data, n, ptr);
        off_ += n;
        return static_cast<ssize_t>(n);
    }

    ssize_t write(const char *ptr, size_t size) override
    {
        // A dropped answer still sends its head: a client that heard
        // nothing at all would send the request again on its own.
        if (dropped_ && headSent_)
            return -1;
        if (!is_writable())
            return -1;
        headSent_ = true;
        return ::send(sock_, ptr, size, MSG_NOSIGNAL);
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override
    {
        sockaddr_storage addr{};
        socklen_t length = sizeof addr;
        if (::getpeername(sock_, reinterpret_cast<sockaddr *>(&addr), &length) == 0)
            addressOf(addr, ip, port);
    }

    void get_local_ip_and_port(std::string &ip, int &port) const override
    {
        sockaddr_storage addr{};
        socklen_t length = sizeof addr;
        if (::getsockname(sock_, reinterpret_cast<sockaddr *>(&addr), &length) == 0)
            addressOf(addr, ip, port);
    }

    socket_t socket() const override { return sock_; }

private:
    enum class Phase { Header, Body };
    enum class Body { None, Length, Chunked };
    enum class Chunk { Size, Data, DataEnd, Trailer, Done };

    int remainingMs() const
    {
        const Clock::time_point until = phase_ == Phase::Header ? headerDeadline_ : deadline_;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        return int(std::max<std::chrono::milliseconds::rep>(0, left.count()));
    }

    ssize_t fill()
    {
        const int ready = pollOne(sock_, POLLIN, remainingMs());
        if (ready == 0) {
            refusal_ = Refusal::Timeout;
            return -1;
        }
        if (ready < 0)
            return -1;
        const ssize_t got = ::recv(sock_, buffer_.data(), buffer_.size(), 0);
        off_ = 0;
        len_ = got > 0 ? std::size_t(got) : 0;
        return got;
    }

    // How many of the next n bytes belong to an acceptable header block.
    std::size_t admitHeader(const char *data, std::size_t n)
    {
        for (std::size_t i = 0; i < n; ++i) {
            if (header_.size() == limits_.maxHeaderBytes) {
                refusal_ = Refusal::HeadersTooLarge;
                return i;
            }
            header_.push_back(data[i]);
            if (data[i] != '\n')
                continue;
            ++lines_;
            const std::string_view line(header_.data() + lineStart_, header_.size() - lineStart_);
            lineStart_ = header_.size();
            if (lines_ > 1 && line == "\r\n") {
                startBody();
                return i + 1;
            }
            if (lines_ - 1 > limits_.maxHeaderLines) {
                refusal_ = Refusal::HeadersTooLarge;
                return i;
            }
        }
        return n;
    }

    // The body's framing, as httplib will read it: chunked wins over a length.
    void startBody()
    {
        phase_ = Phase::Body;
        std::string_view rest(header_);
        rest.remove_prefix(std::min(rest.size(), rest.find('\n') + 1));  // the request line
        while (!rest.empty()) {
            const std::size_t end = std::min(rest.size(), rest.find('\n'));
            const std::string_view line = rest.substr(0, end);
            rest.remove_prefix(std::min(rest.size(), end + 1));
            const std::size_t colon = line.find(':');
            if (colon == std::string_view::npos)
                continue;
            const std::string name = lowerTrimmed(line.substr(0, colon));
            if (name == "transfer-encoding")
                body_ = Body::Chunked;
            else if (name == "content-length" && body_ == Body::None)
                body_ = Body::Length;
        }
        header_.clear();
        header_.shrink_to_fit();
    }

    // A body sent with a length: httplib reads as many bytes as it names,
    // which the route's limit has already been checked against; this stops
    // the reading itself at the limit too.
    std::size_t admitLength(std::size_t n)
    {
        if (n > bodyLimit_ - decoded_) {
            refusal_ = Refusal::BodyTooLarge;
            return 0;
        }
        decoded_ += n;
        return n;
    }

    // Follows the chunks as httplib parses them (strtoul on the size line)
    // and stops before a chunk that would pass the body limit.
    std::size_t admitChunked(const char *data, std::size_t n)
    {
        std::size_t i = 0;
        while (i < n) {
            if (chunk_ == Chunk::Done)
                return i;
            if (chunk_ == Chunk::Data) {
                const std::size_t take = std::size_t(std::min<std::uint64_t>(left_, n - i));
                left_ -= take;
                i += take;
                if (left_ == 0)
                    chunk_ = Chunk::DataEnd;
                continue;
            }
            const char c = data[i];
            if (line_.size() == kMaxChunkLine) {
                refusal_ = Refusal::Malformed;
                return i;
            }
            line_.push_back(c);
            ++i;
            if (c != '\n')
                continue;
            if (chunk_ == Chunk::Size) {
                const unsigned long size = std::strtoul(line_.c_str(), nullptr, 16);
                if (size > bodyLimit_ - decoded_) {
                    refusal_ = Refusal::BodyTooLarge;
                    return i;
                }
                decoded_ += size;
                left_ = size;
                chunk_ = size == 0 ? Chunk::Trailer : Chunk::Data;
            } else if (chunk_ == Chunk::DataEnd) {
                chunk_ = Chunk::Size;
            } else {
                chunk_ = Chunk::Done;  // httplib reads one line after the last chunk
            }
            line_.clear();
        }
        return n;
    }

    socket_t sock_;
    const HttpLimits &limits_;
    Clock::time_point headerDeadline_;
    Clock::time_point deadline_;
    std::size_t bodyLimit_;
    Refusal refusal_ = Refusal::None;
    bool dropped_ = false;
    bool unread_ = false;
    bool headSent_ = false;

    std::vector<char> buffer_ = std::vector<char>(16 * 1024);
    std::size_t off_ = 0;
    std::size_t len_ = 0;

    Phase phase_ = Phase::Header;
    std::string header_;
    std::size_t lineStart_ = 0;
    std::size_t lines_ = 0;

    Body body_ = Body::None;
    Chunk chunk_ = Chunk::Size;
    std::string line_;
    std::uint64_t left_ = 0;
    std::size_t decoded_ = 0;
};

thread_local LimitedStream *t_current = nullptr;

void linger(socket_t sock)
{
    ::shutdown(sock, SHUT_WR);
    const auto until = Clock::now() + std::chrono::milliseconds(kLingerMs);
    std::size_t drained = 0;
    char sink[16 * 1024];
    while (drained < kLingerBytes) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0 || pollOne(sock, POLLIN, int(left)) <= 0)
            break;
        const ssize_t n = ::recv(sock, sink, sizeof sink, 0);
        if (n <= 0)
            break;
        drained += std::size_t(n);
    }
}

// httplib's pool starts all its threads at once: hundreds of them for every
// stand-in (a second of processor time under the sanitizers, at each start
// and stop). This one starts a thread when a connection finds none idle, up
// to the same number, and keeps it.
class GrowingPool : public httplib::TaskQueue {
public:
    explicit GrowingPool(std::size_t most) : most_(most) {}
    ~GrowingPool() override = default;
    GrowingPool(const GrowingPool &) = delete;
    GrowingPool &operator=(const GrowingPool &) = delete;

    void enqueue(std::function<void()> fn) override
    {
        std::unique_lock lock(mutex_);
        jobs_.push_back(std::move(fn));
        if (!stopping_ && idle_ < jobs_.size() && threads_.size() < most_)
            threads_.emplace_back([this] { work(); });
        lock.unlock();
        ready_.notify_one();
    }

    void shutdown() override
    {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        ready_.notify_all();
        // No thread is added once stopping: the list is final here.
        for (std::thread &t : threads_)
            t.join();
    }

private:
    void work()
    {
        for (;;) {
            std::function<void()> fn;
            {
                std::unique_lock lock(mutex_);
                ++idle_;
                ready_.wait(lock, [this] { return !jobs_.empty() || stopping_; });
                --idle_;
                if (jobs_.empty())
                    return;  // stopping, nothing left
                fn = std::move(jobs_.front());
                jobs_.pop_front();
            }
            fn();
        }
    }

    const std::size_t most_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> jobs_;
    std::vector<std::thread> threads_;
    std::size_t idle_ = 0;
    bool stopping_ = false;
};

}  // namespace

LimitedServer::LimitedServer(const HttpLimits &limits) : limits_(limits)
{
    const std::size_t threads = limits_.threads;
    new_task_queue = [threads] { return new GrowingPool(threads); };
}

bool LimitedServer::widenBacklog()
{
    const socket_t sock = svr_sock_;
    // listen() again on a listening socket only changes its backlog.
    return sock != INVALID_SOCKET && ::listen(sock, limits_.listenBacklog) == 0;
}

void LimitedServer::dropAnswer()
{
    if (t_current)
        t_current->dropAnswer();
}

void LimitedServer::limitBody(std::size_t bytes)
{
    if (t_current)
        t_current->limitBody(bytes);
}

void LimitedServer::bodyLeftUnread()
{
    if (t_current)
        t_current->leaveBodyUnread();
}

Refusal LimitedServer::currentRefusal()
{
    return t_current ? t_current->refusal() : Refusal::None;
}

bool LimitedServer::process_and_close_socket(socket_t sock)
{
    LimitedStream stream(sock, limits_);
    t_current = &stream;
    bool closed = false;
    // One request per connection: an idle keep-alive connection would hold
    // a pool thread for nothing.
    const bool ok = process_request(stream, true, closed, nullptr);
    t_current = nullptr;
    if (stream.lingers())
        linger(sock);
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
}

}  // namespace standin
