#pragma once
// What the game and the chat connection share: the current connection and its identity, one
// outstanding read of MAX_READ bytes, the receive accumulator that cuts the stream into frames of a
// 2-byte big-endian length and a body, and the same framing for what is sent. What a frame body means
// (unscramble and inflate, or decipher) is the protocol's payload hook; what a connect, a loss or a
// failed write means to the scripts is the protocol's as well.
//
// Identity: every connect makes a new connection, and only the current one reads into the read
// buffer and the accumulator. A completion of a connection that Close or a newer connect has replaced
// goes to the owner's hooks as that connection (IsCurrent is false for it) and never touches what
// belongs to the connection that replaced it.
//
// Threads: the owner's operations run on the main thread (the chat client's on its retry thread too),
// completions on the transport's I/O thread. mLock is the lock of the connection's stream: it guards
// the connection, the accumulator and whatever the owner keeps beside them. The hooks declared here
// run with it held; the transport's OnConnectFailed, OnWriteFailed and OnWritesDropped, which the
// owner implements, run without it.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "net/NetConfig.h"
#include "net/ReceivePool.h"
#include "net/SocketTransport.h"

namespace Vaskor {

class ByteBuffer;

class FramedConnection : protected SocketTransport::Handler {
public:
    static constexpr int MAX_READ = 8192;
    // The longest message the 2-byte length can describe.
    static constexpr size_t kMaxMessage = 0xFFFF;

    FramedConnection(const FramedConnection&) = delete;
    FramedConnection& operator=(const FramedConnection&) = delete;

    // Creates the receive accumulator (once, when the network manager is created).
    void OnRegister();
    // Close(), then drops the receive accumulator.
    void OnRemove();
    virtual void Close() = 0;

    // Framing: appends received bytes to the accumulator and posts every whole message. Public so the
    // framing can be driven without a socket (not while a read is outstanding: reads land in the same
    // place). Throws on a frame the payload hook cannot process (the read completion then ends the
    // connection), and before OnRegister or after OnRemove.
    void OnReceive(const uint8_t* bytes, size_t length);

    // Replaces the limits taken from NetConfig at construction. The queue bound is fixed by the first
    // connect (the transport is made then), so call this before it.
    void SetLimits(const NetLimits& limits);

    // For tests and tools.
    bool IsConnected() const;
    // Bytes handed to the current connection and not yet written.
    size_t QueuedBytes() const;
    size_t BufferedBytes() const;

    // The frame around a message: its length (2 bytes, big-endian), then the message. Throws
    // std::length_error past kMaxMessage, where a cut-off length would corrupt the stream.
    static std::vector<uint8_t> Frame(std::span<const uint8_t> message);

protected:
    using ConnectionPtr = SocketTransport::ConnectionPtr;
    using Event = std::pair<int, std::shared_ptr<ByteBuffer>>;

    // Every received message is posted with messageEvent.
    explicit FramedConnection(int messageEvent);
    // The owner's destructor calls StopTransport() before its own members go: the last completions
    // run its hooks.
    ~FramedConnection();
    void StopTransport();

    // The hooks; lock held.
    // The payload step: turns a whole frame body (which it may change in place) into the buffer the
    // scripts read. Throws on a body it cannot process.
    virtual std::shared_ptr<ByteBuffer> OnPayload(std::span<uint8_t> body) = 0;
    // A reading buffer over bytes, its cursor at start, in pooled memory: a view when the bytes lie in
    // the receive chunk (a body handed to OnPayload), else a pooled copy (an inflated payload).
    std::shared_ptr<ByteBuffer> ReceivedBufferLocked(std::span<const uint8_t> bytes, size_t start = 0);
    // The current connection connected, and its first read is outstanding.
    virtual void OnEstablished(const ConnectionPtr& conn) = 0;
    // A connection that was replaced while it connected has connected after all.
    virtual void OnConnectReplaced(const ConnectionPtr& conn) = 0;
    // A read of conn ended: end of stream, a failure, a body the payload hook refused, or a read of
    // a replaced connection (which never reaches the accumulator).
    virtual void OnEnded(const ConnectionPtr& conn, const std::string& why) = 0;

    // Lock held for all that follows.
    bool IsCurrent(const ConnectionPtr& conn) const { return conn == mClient; }
    const ConnectionPtr& Current() const { return mClient; }
    // Makes a new connection the current one and starts its connect; the one before is not closed
    // here. The first connect makes the transport, with the queue bound of the limits then.
    void StartConnectLocked(const std::string& host, int port);
    // Closes the current connection (shutdownFirst: both directions are shut down first), forgets it
    // and empties the accumulator, so a partial frame is discarded. False when there was none.
    bool DropConnectionLocked(bool shutdownFirst);
    // Forgets the current connection without closing it (its connect made no socket).
    void ForgetConnectionLocked() { mClient.reset(); }
    // Closes conn without a shutdown first; for a connection that is done with or no longer current.
    void CloseConnectionLocked(const ConnectionPtr& conn);
    enum class WriteResult {
        Queued,
        QueueFull,   // nothing was queued: the connection holds as much as the limit allows
        NotConnected // no current connection, or it has not connected
    };
    WriteResult WriteFrameLocked(std::vector<uint8_t> frame);

    mutable std::mutex mLock;
    NetLimits mLimits;

private:
    void OnConnected(const ConnectionPtr& conn) final;
    void OnReadDone(const ConnectionPtr& conn, const std::error_code& ec, size_t bytesRead) final;
    // Room for the next MAX_READ bytes after the unread ones; bytes handed out are never written over.
    std::span<uint8_t> ReadTargetLocked();
    // Posts every whole frame of the unread bytes, after `added` more arrived at their end.
    void ReceiveLocked(size_t added);
    void ClearReceivedLocked() { mStart = mEnd; }

    const int mMessageEvent;
    ConnectionPtr mClient;   // the current connection (attempt)
    ConnectionPtr outStream; // set once mClient has connected; reads and writes go here
    // The receive accumulator: reads land in a pooled chunk at mEnd, whole frames are cut where they lie
    // and handed out as views; [mStart, mEnd) is what is not yet cut (at most one partial frame).
    ChunkRef memStream;
    size_t mStart = 0, mEnd = 0;
    bool bRegistered = false;     // the accumulator is open (OnRegister .. OnRemove)
    bool bReading = false;        // a read into memStream is outstanding
    ReceiveArena mCopies;         // pooled room for payloads that are not views (inflated ones)
    std::vector<Event> tReceived; // messages of the read in hand

    // Made on the first connect; stopped before anything above goes away.
    std::unique_ptr<SocketTransport> mTransport;
};

} // namespace Vaskor
