/*
 * Turns outgoing buffers into scrambled, length-framed messages and received frames back into
 * plain buffers. A send stores its id in msgId, then WriteMessage scrambles and frames the bytes
 * and queues them under mLock; a refused or failed write becomes a SendError event carrying msgId.
 * OnPayload goes the other way, unscrambling in place and inflating into msDe when the size field
 * is not zero. Lost connections meet in OnDisconnected, which posts the event first and then
 * closes either the whole client or just the reported connection.
 */
#include "net/SocketClient.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

#include "net/ByteBuffer.h"
#include "net/NetConfig.h"
#include "net/NetworkManager.h"
#include "net/Protocal.h"
#include "scripting/Util.h"
#include "settings/AppConst.h"
#include "settings/ClientConfig.h"

using Vaskor::ByteBuffer;
using Vaskor::NetworkManager;
using Vaskor::Protocal;
using Vaskor::Util;
using ConnectFailure = Vaskor::SocketTransport::ConnectFailure;

namespace {
std::mutex gScrambleLock;
std::optional<Vaskor::ScrambleConstants> gScramble;

std::shared_ptr<ByteBuffer> EmptyBuffer() { return std::make_shared<ByteBuffer>(); }
} // namespace

void SocketClient::SetScrambleConstants(const Vaskor::ScrambleConstants& constants) {
    // Validation comes before the lock and the store, so constants that throw leave the earlier
    // ones in force.
    Vaskor::Scrambler::Validate(constants);
    std::lock_guard lock(gScrambleLock);
    gScramble = constants;
}

Vaskor::ScrambleConstants SocketClient::ConfiguredScrambleConstants() {
    std::lock_guard lock(gScrambleLock);
    // Stores the defaults on first use, so later calls return the same values until
    // SetScrambleConstants replaces them.
    if (!gScramble) gScramble = Vaskor::NetConfig::Scramble(Vaskor::ClientConfig::Defaults());
    return *gScramble;
}

SocketClient::SocketClient() : FramedConnection(Protocal::Message), mScramble(ConfiguredScrambleConstants()) {}

SocketClient::~SocketClient() {
    // Close has released mLock by the time StopTransport runs; callbacks such as OnConnectFailed
    // take that lock themselves.
    Close();
    // The last completions run (and may post their events) while every member is still here.
    StopTransport();
}

void SocketClient::SendConnect() { ConnectServer(Vaskor::AppConst::SocketAddress, Vaskor::AppConst::SocketPort); }

void SocketClient::ConnectServer(const std::string& host, int port) {
    std::lock_guard lock(mLock);
    CloseLocked();
    // Cleared after CloseLocked has set it; left true, it would make CloseLocked return early for
    // the new connection.
    bClosed = false;
    Util::Log(" ========= BeginConnect ========== ");
    StartConnectLocked(host, port);
}

void SocketClient::Close() {
    std::lock_guard lock(mLock);
    CloseLocked();
}

void SocketClient::CloseLocked() {
    // Makes a repeated close harmless, as when OnDisconnected comes here after the client was
    // closed.
    if (bClosed) return;
    bClosed = true;
    DropConnectionLocked(/*shutdownFirst=*/true);
}

void SocketClient::OnConnectFailed(const ConnectionPtr& conn, ConnectFailure why, const std::string& message) {
    std::lock_guard lock(mLock);
    switch (why) {
    case ConnectFailure::NoAddress:
        // No connection was made, so there is nothing to report or close.
        Util::LogError("host invalid");
        if (IsCurrent(conn)) ForgetConnectionLocked();
        return;
    case ConnectFailure::SetUp:
    case ConnectFailure::SetUpWithSocket:
        Util::Log(" ========= Exception ========== ");
        if (IsCurrent(conn)) CloseLocked();
        // The event goes out even though the client was closed just above, because OnDisconnected
        // posts before it looks at which connection is current.
        OnDisconnected(conn, DisType::Exception, "connection cannot be created!");
        Util::LogError(message);
        return;
    case ConnectFailure::Incomplete: OnDisconnected(conn, DisType::Exception, "connect exception!"); return;
    }
}

void SocketClient::OnEstablished(const ConnectionPtr&) {
    bClosed = false;
    NetworkManager::AddEvent(Protocal::Connect, EmptyBuffer());
}

void SocketClient::OnConnectReplaced(const ConnectionPtr& conn) {
    OnDisconnected(conn, DisType::Exception, "connect exception!");
}

void SocketClient::OnEnded(const ConnectionPtr& conn, const std::string& why) {
    OnDisconnected(conn, DisType::Disconnect, why);
}

std::shared_ptr<ByteBuffer> SocketClient::OnPayload(std::span<uint8_t> frame) {
    if (frame.size() < 2)
        throw std::runtime_error("a frame of " + std::to_string(frame.size()) + " bytes has no unpacked-size field");
    // High byte first: 0x01 0x2C gives 1 * 256 + 44 = 300 bytes after inflation.
    const size_t unpacked = (size_t(frame[0]) << 8) | frame[1];
    std::span<uint8_t> payload = frame.subspan(2);
    // The length that drives the scrambling leaves out the two size bytes: a 12-byte frame is
    // unscrambled with L = 10.
    Vaskor::Scrambler::Apply(payload, mScramble);
    if (unpacked == 0) {
        // The scripts' first read is the payload's first field, past the size bytes.
        return ReceivedBufferLocked(frame, 2);
    }
    // Past the bound the read fails, which ends the connection (193): a peer that sends such a frame
    // is not one whose later frames can be trusted, and a payload that does not inflate ends it too.
    mInflater.Inflate(payload, unpacked, msDe, mLimits.maxInflatedBytes);
    return ReceivedBufferLocked(msDe);
}

void SocketClient::OnWriteFailed(const ConnectionPtr&, const std::error_code& ec) {
    OnSendError();
    Util::LogError("OnWrite--->>>" + ec.message());
}

void SocketClient::OnWritesDropped(const ConnectionPtr&, size_t frames, size_t bytes) {
    Util::LogWarning("closed with " + std::to_string(frames) + " messages (" + std::to_string(bytes) +
                     " bytes) still queued; they were not sent");
}

void SocketClient::SendMessage(ByteBuffer& buffer) {
    ByteBuffer::Bytes bytes = buffer.ToBytes(false);
    // Stored before the write, because OnSendError reads msgId if the write is refused.
    msgId = buffer.GetMsgId();
    WriteMessage(std::move(bytes));
    buffer.Close();
}

void SocketClient::ResendMessage(ByteBuffer& buffer) {
    ByteBuffer::Bytes bytes = buffer.ToBytes(true);
    msgId = buffer.GetMsgId();
    WriteMessage(std::move(bytes));
    buffer.Close();
}

void SocketClient::SessionSend(std::vector<uint8_t> bytes, uint16_t id) {
    msgId = id;
    WriteMessage(std::move(bytes));
}

void SocketClient::WriteMessage(std::vector<uint8_t> message) {
    if (message.size() > kMaxMessage) {
        // The 16-bit length cannot describe it; a truncated length would corrupt the stream.
        OnSendError();
        Util::LogError("a message of " + std::to_string(message.size()) + " bytes does not fit a frame");
        return;
    }
    // Done before framing, so L is the message's own length and the length header stays
    // unscrambled.
    Vaskor::Scrambler::Apply(message, mScramble);
    std::vector<uint8_t> frame = Frame(message);
    const size_t size = frame.size();
    {
        std::lock_guard lock(mLock);
        switch (WriteFrameLocked(std::move(frame))) {
        case WriteResult::Queued: return;
        case WriteResult::QueueFull:
            // The server has stopped taking what was sent: the message is refused, the connection stays.
            OnSendError();
            Util::LogError("OnWrite--->>>the send queue is full (net.maxQueuedBytes); a message of " +
                           std::to_string(size) + " bytes was not sent");
            return;
        // Leaves the locked block, so this failure is reported after mLock is released.
        case WriteResult::NotConnected: break;
        }
    }
    OnSendError();
    Util::LogError("mClient.connected----->>false");
}

void SocketClient::OnSendError() {
    // Read once, so the event and the log line name the same id even if another send stores a new
    // one. The event carries it high byte first: 258 becomes the bytes 1 and 2.
    const uint16_t id = msgId;
    auto buffer =
        std::make_shared<ByteBuffer>(ByteBuffer::Bytes{static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id & 0xFF)});
    NetworkManager::AddEvent(Protocal::SendError, std::move(buffer));
    Util::LogWarning(" message send error ! " + std::to_string(id));
}

void SocketClient::OnDisconnected(const ConnectionPtr& conn, DisType dis, const std::string& msg) {
    NetworkManager::AddEvent(dis == DisType::Exception ? Protocal::Exception : Protocal::Disconnect, EmptyBuffer());
    Util::LogWarning("Connection was not created! " + msg);
    // A replaced connection is closed alone; closing the client for it would take down its
    // successor.
    if (IsCurrent(conn))
        CloseLocked();
    else
        CloseConnectionLocked(conn);
}
