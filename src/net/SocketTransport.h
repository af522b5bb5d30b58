#pragma once
// The TCP plumbing both socket clients share: an I/O thread of its own, host resolution, connect,
// reads into the owner's buffer and writes in order. Each connect gets a new Connection, and every
// completion names the connection it belongs to, so the owner can tell a late completion of a
// connection it has already replaced from one of its current connection.
//
// Sockets are touched only on the I/O thread: Connect, Write and Close hand their work to it, and
// StartRead is called from the owner's completion handlers, which run there.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "net/Asio.h"

namespace Vaskor {

class SocketTransport {
public:
    struct Connection {
        Connection(asio::io_context& io, uint64_t id) : socket(io), resolver(io), id(id) {}
        asio::ip::tcp::socket socket;
        asio::ip::tcp::resolver resolver;
        const uint64_t id;
        // Set on the I/O thread when the connect completed; read anywhere.
        std::atomic<bool> bConnected{false};
        // The owner's, under the owner's lock: the connection has reported its end.
        bool bReported = false;
        // I/O thread only.
        bool bClosing = false;
        bool bWriting = false;
        std::deque<std::vector<uint8_t>> tWrites;
        // Bytes handed to Write and not yet written or dropped; bounded by the transport's limit.
        std::atomic<size_t> nQueuedBytes{0};
    };
    using ConnectionPtr = std::shared_ptr<Connection>;

    enum class ConnectFailure {
        NoAddress,       // the host resolves to no address
        SetUp,           // resolution or set-up failed before a socket was created
        SetUpWithSocket, // set-up failed after the socket was created
        Incomplete,      // the connect did not complete (refused, unreachable, closed meanwhile)
    };

    // The owner's completion handlers; all run on the I/O thread.
    class Handler {
    public:
        virtual void OnConnectFailed(const ConnectionPtr& conn, ConnectFailure why, const std::string& message) = 0;
        virtual void OnConnected(const ConnectionPtr& conn) = 0;
        virtual void OnReadDone(const ConnectionPtr& conn, const std::error_code& ec, size_t bytesRead) = 0;
        // One call per frame that could not be written.
        virtual void OnWriteFailed(const ConnectionPtr& conn, const std::error_code& ec) = 0;
        // Once, when a connection that was closed still had frames queued: they are dropped unsent.
        virtual void OnWritesDropped(const ConnectionPtr& conn, size_t frames, size_t bytes) = 0;

    protected:
        ~Handler() = default;
    };

    // Names resolve through the system resolver unless a resolver is set here (a fixed table of names,
    // so tests never depend on a name service); null restores the system resolver. An empty result
    // means the host resolves to nothing; an exception is a resolution failure. Literal addresses
    // never reach it.
    using HostResolver = std::function<std::vector<asio::ip::address>(const std::string& host)>;
    static void SetHostResolver(HostResolver resolver);

    // Bytes one connection may have queued for writing when nothing else is set.
    static constexpr size_t kDefaultMaxQueuedBytes = size_t{4} << 20;

    explicit SocketTransport(Handler& handler, size_t maxQueuedBytes = kDefaultMaxQueuedBytes);
    ~SocketTransport(); // Stop()
    // Closes every connection and waits until the I/O thread has run their last completions; connects
    // asked for afterwards fail at once. Not from the I/O thread. Safe to call twice.
    void Stop();
    SocketTransport(const SocketTransport&) = delete;
    SocketTransport& operator=(const SocketTransport&) = delete;

    ConnectionPtr NewConnection();

    // Any thread. Resolves host and tries its addresses one after the other, those of the first
    // address's family first and then the others, each on a socket of its own family (send and receive
    // timeouts 1000 ms, no-delay on); the connect fails when none of them answers.
    void Connect(const ConnectionPtr& conn, std::string host, int port);
    // I/O thread. One read of up to target.size() bytes; OnReadDone follows (asynchronously, also when
    // the connection is closing).
    void StartRead(const ConnectionPtr& conn, std::span<uint8_t> target);
    // Any thread. Frames go out whole and in the order given. False, and nothing is queued, when the
    // frame would take the connection's queued bytes past the limit (a peer that does not read must
    // not make the client grow without end); OnWriteFailed is then not called.
    bool Write(const ConnectionPtr& conn, std::vector<uint8_t> frame);
    size_t MaxQueuedBytes() const { return mMaxQueuedBytes; }
    // Any thread. Aborts what is outstanding on the connection; shutdownFirst sends a shutdown of both
    // directions first when it is connected.
    void Close(const ConnectionPtr& conn, bool shutdownFirst);

    bool OnIoThread() const { return std::this_thread::get_id() == mThread.get_id(); }

private:
    void Resolved(const ConnectionPtr& conn, const std::vector<asio::ip::address>& addresses, int port);
    void TryEndpoint(const ConnectionPtr& conn, std::shared_ptr<std::vector<asio::ip::tcp::endpoint>> endpoints,
                     size_t next);
    void WriteNext(const ConnectionPtr& conn);
    void DropWrites(const ConnectionPtr& conn);
    void CloseNow(const ConnectionPtr& conn, bool shutdownFirst);

    Handler& mHandler;
    const size_t mMaxQueuedBytes;
    asio::io_context mIo;
    asio::executor_work_guard<asio::io_context::executor_type> mWork;
    std::atomic<bool> bStopping{false};
    std::mutex mLock; // guards tLive and nNextId
    std::vector<std::weak_ptr<Connection>> tLive;
    uint64_t nNextId = 1;
    std::thread mThread;
};

} // namespace Vaskor
