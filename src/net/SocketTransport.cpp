/*
 * Runs every socket operation of a connection on one I/O thread, so the connection's queue and
 * flags need no lock; other threads only post work to it. A connect goes from Connect through
 * address lookup to Resolved, which orders the endpoints and opens a socket, and then to
 * TryEndpoint, which walks them until one answers. Writes first reserve bytes in an atomic
 * counter, then queue on the I/O thread, where WriteNext sends one frame at a time. CloseNow sets
 * bClosing, and the completions check that flag to report an abort instead of a result.
 */
#include "net/SocketTransport.h"

#include <sys/socket.h>
#include <sys/time.h>

namespace Vaskor {
namespace {
std::mutex gResolverLock;
SocketTransport::HostResolver gResolver;

// Returns a copy, so the lock is not held during a lookup and SetHostResolver can replace the
// function while an older copy is still running.
SocketTransport::HostResolver CurrentResolver() {
    std::lock_guard lock(gResolverLock);
    return gResolver;
}

// Blocking calls on the socket give up after a second; asynchronous ones are not affected.
std::error_code SetTimeouts(asio::ip::tcp::socket& socket) {
    timeval timeout{};
    timeout.tv_sec = 1;
    for (int option : {SO_SNDTIMEO, SO_RCVTIMEO})
        if (::setsockopt(socket.native_handle(), SOL_SOCKET, option, &timeout, sizeof(timeout)) != 0)
            return std::error_code(errno, std::system_category());
    return {};
}
} // namespace

void SocketTransport::SetHostResolver(HostResolver resolver) {
    std::lock_guard lock(gResolverLock);
    gResolver = std::move(resolver);
}

// The work guard keeps run() from returning while nothing is pending. mThread is declared last in
// the class, so the thread starts only after the members it uses have been built.
SocketTransport::SocketTransport(Handler& handler, size_t maxQueuedBytes)
    : mHandler(handler), mMaxQueuedBytes(maxQueuedBytes), mWork(asio::make_work_guard(mIo)),
      mThread([this] { mIo.run(); }) {}

SocketTransport::~SocketTransport() { Stop(); }

void SocketTransport::Stop() {
    // The first caller does the work; a later call, such as the destructor's after an explicit
    // Stop(), returns here and never joins a second time.
    if (bStopping.exchange(true)) return;
    std::vector<ConnectionPtr> live;
    {
        // Weak pointers are turned into owning ones under the lock, and the closing happens
        // outside it. A connection its owner has already released is skipped.
        std::lock_guard lock(mLock);
        for (auto& weak : tLive)
            if (auto conn = weak.lock()) live.push_back(std::move(conn));
        tLive.clear();
    }
    for (auto& conn : live) Close(conn, /*shutdownFirst=*/false);
    live.clear();
    // run() returns once the aborted operations have delivered their completions.
    mWork.reset();
    // The closes were posted before the guard was released, so run() executes them and their
    // aborted completions before it returns. Joining from the I/O thread itself would wait
    // forever.
    mThread.join();
}

SocketTransport::ConnectionPtr SocketTransport::NewConnection() {
    std::lock_guard lock(mLock);
    // Pruning here keeps the list from growing with each reconnect, as nothing else removes a
    // single dead entry.
    std::erase_if(tLive, [](const std::weak_ptr<Connection>& weak) { return weak.expired(); });
    auto conn = std::make_shared<Connection>(mIo, nNextId++);
    tLive.push_back(conn);
    return conn;
}

void SocketTransport::Connect(const ConnectionPtr& conn, std::string host, int port) {
    // The lambda owns a reference to conn, so the connection outlives the request even if the
    // caller lets go of it.
    asio::post(mIo, [this, conn, host = std::move(host), port] {
        if (conn->bClosing || bStopping) {
            mHandler.OnConnectFailed(conn, ConnectFailure::Incomplete,
                                     asio::error::make_error_code(asio::error::operation_aborted).message());
            return;
        }
        std::error_code ec;
        asio::ip::address literal = asio::ip::make_address(host, ec);
        if (!ec) return Resolved(conn, {literal}, port);
        if (host.empty()) return Resolved(conn, {}, port);
        if (HostResolver resolver = CurrentResolver()) {
            std::vector<asio::ip::address> addresses;
            try {
                // Runs on the I/O thread, so a slow resolver holds up reads and writes too. An
                // exception must not escape into run(), hence the catch around it.
                addresses = resolver(host);
            } catch (const std::exception& e) {
                mHandler.OnConnectFailed(conn, ConnectFailure::SetUp, e.what());
                return;
            }
            return Resolved(conn, addresses, port);
        }
        conn->resolver.async_resolve(
            host, std::string(),
            [this, conn, port](const std::error_code& error, asio::ip::tcp::resolver::results_type results) {
                // Both tests are needed: a lookup that finished just before the close arrives with
                // no error, and only bClosing shows that its result is no longer wanted.
                if (conn->bClosing || error == asio::error::operation_aborted) {
                    mHandler.OnConnectFailed(conn, ConnectFailure::Incomplete,
                                             asio::error::make_error_code(asio::error::operation_aborted).message());
                    return;
                }
                std::vector<asio::ip::address> addresses;
                // A name that does not exist has no addresses; other resolver failures are failures.
                if (error && error != asio::error::host_not_found && error != asio::error::no_data) {
                    mHandler.OnConnectFailed(conn, ConnectFailure::SetUp, error.message());
                    return;
                }
                if (!error)
                    for (const auto& entry : results) addresses.push_back(entry.endpoint().address());
                Resolved(conn, addresses, port);
            });
    });
}

namespace {
// Opens the socket for a family with the options every connection has. ec from open() itself comes
// back in opened so a caller can tell "no socket" from "no options".
std::error_code OpenWithOptions(asio::ip::tcp::socket& socket, const asio::ip::tcp& protocol, bool& opened) {
    // On return there are three cases: opened false with an error, opened true with an error from
    // an option, or opened true with no error.
    std::error_code ec;
    opened = false;
    socket.open(protocol, ec);
    if (ec) return ec;
    opened = true;
    ec = SetTimeouts(socket);
    if (!ec) socket.set_option(asio::ip::tcp::no_delay(true), ec);
    return ec;
}
} // namespace

void SocketTransport::Resolved(const ConnectionPtr& conn, const std::vector<asio::ip::address>& addresses, int port) {
    if (addresses.empty()) {
        mHandler.OnConnectFailed(conn, ConnectFailure::NoAddress, "host invalid");
        return;
    }
    // The first address's family goes first; the other family's addresses follow, so a name listed for
    // both families reaches a server that listens on only one of them.
    const bool v6 = addresses.front().is_v6();
    // A port outside 16 bits wraps here, 70000 becoming 4464, but the range check further down
    // returns before such an endpoint is used.
    const uint16_t port16 = static_cast<uint16_t>(port);
    auto endpoints = std::make_shared<std::vector<asio::ip::tcp::endpoint>>();
    // The first pass takes the leading family and the second the rest, each in its given order: v6
    // A, v4 B, v6 C becomes A, C, B.
    for (bool sameFamily : {true, false})
        for (const auto& address : addresses)
            if ((address.is_v6() == v6) == sameFamily) endpoints->emplace_back(address, port16);

    // A family the system cannot open a socket for (IPv6 switched off) leaves the other family.
    bool opened = false;
    std::error_code ec, firstError;
    size_t first = 0;
    // Stops at the first endpoint whose socket opens, even if its options failed; ec then carries
    // the option error to the check below. When none opens, the first error is reported, as it
    // belongs to the preferred family.
    for (; first < endpoints->size(); ++first) {
        ec = OpenWithOptions(conn->socket, (*endpoints)[first].protocol(), opened);
        if (opened) break;
        if (!firstError) firstError = ec;
    }
    if (!opened) {
        mHandler.OnConnectFailed(conn, ConnectFailure::SetUp, firstError.message());
        return;
    }
    // The port is judged only after a socket exists, so a bad port is reported as SetUpWithSocket
    // and not as SetUp.
    if (ec || port < 0 || port > 0xFFFF) {
        std::string message =
            port < 0 || port > 0xFFFF ? "port " + std::to_string(port) + " is outside 0..65535" : ec.message();
        mHandler.OnConnectFailed(conn, ConnectFailure::SetUpWithSocket, message);
        return;
    }
    TryEndpoint(conn, std::move(endpoints), first);
}

// Connects to endpoints[next] on a socket already open for its family; a failure moves on to the next
// endpoint on a fresh socket, and only the last failure is reported.
void SocketTransport::TryEndpoint(const ConnectionPtr& conn,
                                  std::shared_ptr<std::vector<asio::ip::tcp::endpoint>> endpoints, size_t next) {
    const asio::ip::tcp::endpoint endpoint = (*endpoints)[next];
    // The completion shares ownership of conn and the endpoint list, so both last through the
    // whole chain of attempts.
    conn->socket.async_connect(endpoint, [this, conn, endpoints, next](const std::error_code& error) {
        if (!error && conn->bClosing) {
            std::error_code ignored;
            conn->socket.close(ignored);
        }
        if (conn->bClosing) {
            std::error_code why = error ? error : asio::error::make_error_code(asio::error::operation_aborted);
            mHandler.OnConnectFailed(conn, ConnectFailure::Incomplete, why.message());
            return;
        }
        if (!error) {
            // Set before the callback, so the owner already sees the connection as connected
            // inside OnConnected.
            conn->bConnected = true;
            mHandler.OnConnected(conn);
            return;
        }
        std::error_code last = error;
        // The old socket must be closed before the next open(), which fails on a socket that is
        // already open. An endpoint whose socket or options fail is skipped, its error becoming
        // the latest one.
        for (size_t i = next + 1; i < endpoints->size(); ++i) {
            std::error_code ignored;
            conn->socket.close(ignored);
            bool opened = false;
            std::error_code ec = OpenWithOptions(conn->socket, (*endpoints)[i].protocol(), opened);
            if (!ec) return TryEndpoint(conn, endpoints, i);
            last = ec;
        }
        std::error_code ignored;
        conn->socket.close(ignored);
        mHandler.OnConnectFailed(conn, ConnectFailure::Incomplete, last.message());
    });
}

void SocketTransport::StartRead(const ConnectionPtr& conn, std::span<uint8_t> target) {
    if (conn->bClosing || bStopping || !conn->socket.is_open()) {
        // Posted, not called directly, so OnReadDone never runs inside the caller's own StartRead.
        // In the normal case below, target is not copied and must stay valid until OnReadDone.
        asio::post(mIo, [this, conn] {
            mHandler.OnReadDone(conn, asio::error::make_error_code(asio::error::operation_aborted), 0);
        });
        return;
    }
    conn->socket.async_read_some(
        asio::buffer(target.data(), target.size()),
        [this, conn](const std::error_code& ec, size_t n) { mHandler.OnReadDone(conn, ec, n); });
}

bool SocketTransport::Write(const ConnectionPtr& conn, std::vector<uint8_t> frame) {
    const size_t size = frame.size();
    size_t queued = conn->nQueuedBytes.load();
    do {
        // Subtracting avoids the overflow that queued + size could have, and the first test keeps
        // the subtraction from going below zero. With a limit of 100, 80 queued and a frame of 30,
        // 80 > 70 refuses it.
        if (size > mMaxQueuedBytes || queued > mMaxQueuedBytes - size) return false;
    } while (!conn->nQueuedBytes.compare_exchange_weak(queued, queued + size));
    // The bytes are already reserved here, so writers on several threads cannot pass the limit
    // together. A failed exchange reloads queued, and the limit is tested again.
    asio::post(mIo, [this, conn, frame = std::move(frame)]() mutable {
        if (conn->bClosing || !conn->socket.is_open()) {
            // Each path that ends a frame must give its bytes back, or the connection would slowly
            // lose room for new ones.
            conn->nQueuedBytes -= frame.size();
            mHandler.OnWriteFailed(conn, asio::error::make_error_code(asio::error::not_connected));
            return;
        }
        conn->tWrites.push_back(std::move(frame));
        // Only one async_write may be under way per socket, since two could mix their bytes. While
        // one runs, its completion picks up the new frame.
        if (!conn->bWriting) WriteNext(conn);
    });
    return true;
}

void SocketTransport::WriteNext(const ConnectionPtr& conn) {
    if (conn->tWrites.empty()) {
        conn->bWriting = false;
        return;
    }
    conn->bWriting = true;
    // The buffer points into the front frame, which therefore stays queued until the completion.
    // Adding frames at the back of a deque does not move it.
    asio::async_write(conn->socket, asio::buffer(conn->tWrites.front()),
                      [this, conn](const std::error_code& ec, size_t) {
                          if (ec && conn->bClosing) return DropWrites(conn);
                          if (ec) {
                              // Every frame still waiting shares the failure.
                              size_t failed = conn->tWrites.size();
                              for (const auto& frame : conn->tWrites) conn->nQueuedBytes -= frame.size();
                              // The queue and the flag are reset before the callbacks, so the
                              // owner is told about a connection already in its final state. The
                              // count includes the frame that was being written.
                              conn->tWrites.clear();
                              conn->bWriting = false;
                              for (size_t i = 0; i < failed; ++i) mHandler.OnWriteFailed(conn, ec);
                              return;
                          }
                          conn->nQueuedBytes -= conn->tWrites.front().size();
                          conn->tWrites.pop_front();
                          WriteNext(conn);
                      });
}

// The connection was closed on purpose: what it still had queued goes with it, reported once.
void SocketTransport::DropWrites(const ConnectionPtr& conn) {
    // The counts include the frame that was in progress, even if part of it had already gone out.
    size_t frames = conn->tWrites.size(), bytes = 0;
    for (const auto& frame : conn->tWrites) bytes += frame.size();
    conn->tWrites.clear();
    conn->bWriting = false;
    conn->nQueuedBytes -= bytes;
    mHandler.OnWritesDropped(conn, frames, bytes);
}

void SocketTransport::Close(const ConnectionPtr& conn, bool shutdownFirst) {
    asio::post(mIo, [this, conn, shutdownFirst] { CloseNow(conn, shutdownFirst); });
}

void SocketTransport::CloseNow(const ConnectionPtr& conn, bool shutdownFirst) {
    // Aborted completions run after this returns and need the flag to tell a deliberate close from
    // a network error. A second call does no harm, as the socket is touched only while open.
    conn->bClosing = true;
    conn->resolver.cancel();
    std::error_code ignored;
    if (shutdownFirst && conn->bConnected && conn->socket.is_open())
        conn->socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
    if (conn->socket.is_open()) conn->socket.close(ignored);
}

} // namespace Vaskor
