/*
 * Serves scripted replies with one accepting thread and one more thread for each connection. A
 * connection reads its request, copies the reply set for the path and sends it in up to two pieces
 * around the gate. mLock guards the replies, the flags, the request count and the additions to the
 * thread list, and mChanged wakes replies held at the gate when it opens or the peer stops.
 */
#include "support/HttpPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>

namespace testing_support {
namespace {
// send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a client that hung up
// into a false return, where SIGPIPE would end the test program.
bool SendAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}
} // namespace

HttpPeer::HttpPeer() {
    mListen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system pick a free port, which getsockname then reads back for mPort.
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (mListen < 0 || ::bind(mListen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(mListen, 16) != 0 || ::getsockname(mListen, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        throw std::runtime_error("HttpPeer: cannot listen on 127.0.0.1");
    mPort = ntohs(address.sin_port);
    // Started last, when the socket is listening and mPort is set.
    mAcceptor = std::thread([this] { Accept(); });
}

HttpPeer::~HttpPeer() {
    {
        std::lock_guard lock(mLock);
        bStop = true;
    }
    mChanged.notify_all();
    // The acceptor is joined first, since it alone adds to tServers; after that the list can be
    // walked without the lock. Holding mLock across these joins would deadlock with threads that
    // need it.
    mAcceptor.join();
    for (auto& server : tServers) server.join();
    ::close(mListen);
}

void HttpPeer::Set(const std::string& path, Reply reply) {
    std::lock_guard lock(mLock);
    tReplies[path] = std::move(reply);
}

void HttpPeer::OpenGate() {
    {
        std::lock_guard lock(mLock);
        bGateOpen = true;
    }
    mChanged.notify_all();
}

int HttpPeer::Requests() const {
    std::lock_guard lock(mLock);
    return nRequests;
}

void HttpPeer::Accept() {
    for (;;) {
        {
            std::lock_guard lock(mLock);
            if (bStop) return;
        }
        pollfd p{mListen, POLLIN, 0};
        // The 10 ms limit brings the loop back to its bStop check; a blocking accept would leave
        // the destructor waiting in join.
        if (::poll(&p, 1, 10) <= 0) continue;
        int fd = ::accept4(mListen, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        std::lock_guard lock(mLock);
        tServers.emplace_back([this, fd] { Serve(fd); });
    }
}

void HttpPeer::Serve(int fd) {
    // The request line and headers, read until the blank line (bounded in size and time).
    std::string request;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 16384 &&
           std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 10) <= 0) continue;
        char buffer[1024];
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
    }
    std::string path;
    // In "GET /a.zip HTTP/1.1" the next space is at index 10, so 6 characters from index 4 give
    // "/a.zip". Without a GET the path stays empty.
    if (request.starts_with("GET ")) path = request.substr(4, request.find(' ', 4) - 4);
    Reply reply;
    {
        // The reply is copied under the lock, so sending needs no lock and a later Set does not
        // alter a reply under way.
        std::lock_guard lock(mLock);
        ++nRequests;
        auto it = tReplies.find(path);
        if (it != tReplies.end())
            reply = it->second;
        else
            reply = Reply{404, "not here"};
    }
    // Content-Length gives the full body size even when cutAt is smaller, so the client can tell
    // that the body was cut short.
    std::string head = "HTTP/1.1 " + std::to_string(reply.status) +
                       " Status\r\nContent-Length: " + std::to_string(reply.body.size()) +
                       "\r\nConnection: close\r\n\r\n";
    // With a body of 100 bytes, cutAt 60 and gateAt 20, 20 bytes go out, then 40 after the gate
    // opens. With gateAt 80 the gate is clamped to 60 and there is no wait. The npos defaults
    // clamp to the body size.
    const size_t end = std::min(reply.cutAt, reply.body.size());
    const size_t gate = std::min(reply.gateAt, end);
    bool ok = SendAll(fd, head.data(), head.size()) && SendAll(fd, reply.body.data(), gate);
    if (ok && gate < end) {
        std::unique_lock lock(mLock);
        // Waiting releases mLock, which OpenGate needs. The gate is not closed again, so later
        // replies pass without waiting.
        mChanged.wait(lock, [this] { return bGateOpen || bStop; });
        ok = !bStop;
    }
    if (ok) SendAll(fd, reply.body.data() + gate, end - gate);
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

} // namespace testing_support
