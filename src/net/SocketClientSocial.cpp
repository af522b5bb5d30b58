/*
 * Keeps a chat connection going across losses. Message bodies pass through RC4 in both directions,
 * and losses end in OnDisconnected, which swallows the report, schedules a retry or gives up. A
 * retry reaches RetryLoop through bRetryPending and nRetryTicket; the thread waits without mLock,
 * then checks both under it before connecting to the stored mHost and mPort. Methods ending in
 * Locked expect mLock to be held already. Destruction closes first, then joins the retry thread,
 * then stops the transport.
 */
#include "net/SocketClientSocial.h"

#include <algorithm>
#include <stdexcept>

#include "assets/RC4.h"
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
using Vaskor::RC4;
using Vaskor::Util;
using ConnectFailure = Vaskor::SocketTransport::ConnectFailure;

std::atomic<bool> SocketClientSocial::bClosed{false};

namespace {
// Read once per client: rc4Key is const, so a default key set later reaches only clients made
// after it.
std::string ConfiguredKey() {
    std::string key = RC4::DefaultKey();
    return key.empty() ? Vaskor::NetConfig::ChatKey(Vaskor::ClientConfig::Defaults()) : key;
}

class RealTimeReconnectTimer : public ReconnectTimer {
public:
    bool Wait(std::chrono::seconds delay, std::stop_token interrupt) override {
        std::mutex mutex;
        std::condition_variable_any wake;
        std::unique_lock lock(mutex);
        // The predicate stays false and nothing notifies this local condition variable, so only
        // the delay or the stop request ends the wait; a spurious wake-up goes back to sleep.
        wake.wait_for(lock, interrupt, delay, [] { return false; });
        return !interrupt.stop_requested();
    }
};

std::shared_ptr<ByteBuffer> EmptyBuffer() { return std::make_shared<ByteBuffer>(); }
} // namespace

SocketClientSocial::SocketClientSocial()
    : FramedConnection(Protocal::SMessage), rc4Key(ConfiguredKey()),
      mRetryTimer(std::make_shared<RealTimeReconnectTimer>()) {}

SocketClientSocial::~SocketClientSocial() {
    {
        std::lock_guard lock(mLock);
        // From here ScheduleRetryLocked and ConnectLocked start nothing new, which lets the thread
        // handle below be read without the lock.
        bShutDown = true;
        CloseLocked();
        mRetryInterrupt.request_stop();
    }
    if (mRetryThread.joinable()) {
        mRetryThread.request_stop();
        // Joining needs mLock free, because RetryLoop takes it again after its wait before it can
        // return.
        mRetryThread.join();
    }
    // The last completions run while every member is still here; they find no current connection.
    StopTransport();
}

void SocketClientSocial::SetReconnectTimer(std::shared_ptr<ReconnectTimer> timer) {
    std::lock_guard lock(mLock);
    mRetryTimer = timer ? std::move(timer) : std::make_shared<RealTimeReconnectTimer>();
}

void SocketClientSocial::SendConnect() {
    ConnectServer(Vaskor::AppConst::SocialSocketAddress, Vaskor::AppConst::SocialSocketPort);
}

void SocketClientSocial::ConnectServer(const std::string& host, int port) {
    std::unique_lock lock(mLock);
    ConnectLocked(lock, host, port);
}

void SocketClientSocial::ConnectLocked(std::unique_lock<std::mutex>&, const std::string& host, int port) {
    CloseLocked();
    // CloseLocked may just have set this; left true, it would swallow the new connection's first
    // loss.
    bClosed = false;
    // Copies first: host may be mHost itself.
    std::string target = host;
    mHost = target;
    mPort = port;
    if (bShutDown) return;
    StartConnectLocked(target, port);
}

void SocketClientSocial::Close() {
    std::lock_guard lock(mLock);
    CloseLocked();
}

void SocketClientSocial::CloseLocked() {
    CancelRetryLocked();
    // Left unchanged when there was no connection to drop, as then no report is due to be
    // swallowed.
    if (DropConnectionLocked(/*shutdownFirst=*/false)) bClosed = true;
}

void SocketClientSocial::CancelRetryLocked() {
    if (!bRetryPending) return;
    bRetryPending = false;
    ++nRetryTicket;
    mRetryInterrupt.request_stop();
    // A requested stop cannot be undone, so later retries need a new source.
    mRetryInterrupt = std::stop_source();
}

void SocketClientSocial::ScheduleRetryLocked() {
    if (bShutDown) return;
    // Starting from 1, the delays run 2 and 3, then 4 and 5 after a give-up with no successful
    // connect between, up to 10.
    nReconnectDelay = std::min(nReconnectDelay + cnTimeStep, cnMaxDelay);
    bRetryPending = true;
    ++nRetryTicket;
    // Started at the first retry and kept for later ones; it blocks on mLock until the caller lets
    // go.
    if (!mRetryThread.joinable()) mRetryThread = std::jthread([this](std::stop_token stop) { RetryLoop(stop); });
    mRetryWake.notify_all();
}

void SocketClientSocial::RetryLoop(std::stop_token stop) {
    std::unique_lock lock(mLock);
    for (;;) {
        mRetryWake.wait(lock, stop, [this] { return bRetryPending; });
        if (stop.stop_requested()) return;
        // Copied under the lock, since a close or connect may change the state during the wait. If
        // the retry with ticket 1 is cancelled (2) and another is scheduled (3), bRetryPending is
        // true again, but 1 differs from 3, so the loop starts over and waits out the new delay.
        const uint64_t ticket = nRetryTicket;
        const auto delay = std::chrono::seconds(nReconnectDelay);
        std::stop_token interrupt = mRetryInterrupt.get_token();
        std::shared_ptr<ReconnectTimer> timer = mRetryTimer;
        lock.unlock();
        timer->Wait(delay, interrupt);
        lock.lock();
        if (stop.stop_requested()) return;
        // Cancelled or replaced while it waited.
        if (!bRetryPending || ticket != nRetryTicket) continue;
        // Cleared first, so that CancelRetryLocked inside ConnectLocked finds nothing pending.
        bRetryPending = false;
        ConnectLocked(lock, mHost, mPort);
    }
}

void SocketClientSocial::OnConnectFailed(const ConnectionPtr& conn, ConnectFailure why, const std::string& message) {
    std::lock_guard lock(mLock);
    switch (why) {
    case ConnectFailure::NoAddress:
        Util::LogError("host invalid");
        if (IsCurrent(conn)) ForgetConnectionLocked();
        // Marks the failure as handled: no event, no retry, and a later report for conn returns at
        // once.
        conn->bReported = true;
        return;
    case ConnectFailure::SetUpWithSocket:
        // The connection exists, so closing it swallows the report below.
        if (IsCurrent(conn)) CloseLocked();
        [[fallthrough]];
    case ConnectFailure::SetUp:
        Util::LogError(message);
        OnDisconnected(conn, DisTypeSocial::Exception, message);
        return;
    case ConnectFailure::Incomplete: OnDisconnected(conn, DisTypeSocial::Exception, message); return;
    }
}

void SocketClientSocial::OnEstablished(const ConnectionPtr&) {
    NetworkManager::AddEvent(Protocal::SConnect, EmptyBuffer());
    nReconnectTimes = 0;
    nReconnectDelay = 1;
}

void SocketClientSocial::OnConnectReplaced(const ConnectionPtr& conn) {
    conn->bReported = true;
    CloseConnectionLocked(conn);
}

void SocketClientSocial::OnEnded(const ConnectionPtr& conn, const std::string& why) {
    OnDisconnected(conn, DisTypeSocial::Disconnect, why);
}

std::shared_ptr<ByteBuffer> SocketClientSocial::OnPayload(std::span<uint8_t> body) {
    // Every message starts the cipher afresh.
    RC4::DealWithData(body, rc4Key, static_cast<int>(rc4Key.size() * 8));
    return ReceivedBufferLocked(body);
}

void SocketClientSocial::OnWriteFailed(const ConnectionPtr& conn, const std::error_code& ec) {
    std::lock_guard lock(mLock);
    Util::LogError(" Social OnWrite--->>>" + ec.message());
    OnDisconnected(conn, DisTypeSocial::Disconnect, ec.message());
}

void SocketClientSocial::OnWritesDropped(const ConnectionPtr&, size_t frames, size_t bytes) {
    Util::LogWarning(" Social closed with " + std::to_string(frames) + " messages (" + std::to_string(bytes) +
                     " bytes) still queued; they were not sent");
}

void SocketClientSocial::SendMessage(ByteBuffer& buffer) {
    ByteBuffer::Bytes bytes = buffer.ToBytes(false);
    WriteMessage(std::move(bytes));
    buffer.Close();
}

void SocketClientSocial::SessionSend(std::vector<uint8_t> bytes) { WriteMessage(std::move(bytes)); }

void SocketClientSocial::WriteMessage(std::vector<uint8_t> message) {
    if (message.size() > kMaxMessage) {
        // The 16-bit length cannot describe it; a truncated length would corrupt the stream.
        Util::LogError(" Social a message of " + std::to_string(message.size()) + " bytes does not fit a frame");
        return;
    }
    RC4::DealWithData(message, rc4Key, static_cast<int>(rc4Key.size() * 8));
    std::vector<uint8_t> frame = Frame(message);
    const size_t size = frame.size();
    std::unique_lock lock(mLock);
    switch (WriteFrameLocked(std::move(frame))) {
    case WriteResult::Queued: return;
    case WriteResult::QueueFull: {
        // The server has stopped taking what was sent: as with a failed write, the connection is
        // given up and the retry path takes over (a fresh connection starts with an empty queue).
        std::string why =
            "the send queue is full (net.maxQueuedBytes); a message of " + std::to_string(size) + " bytes was not sent";
        Util::LogError(" Social OnWrite--->>>" + why);
        ConnectionPtr conn = Current();
        OnDisconnected(conn, DisTypeSocial::Disconnect, why);
        return;
    }
    case WriteResult::NotConnected: break;
    }
    // The message itself is dropped; this only opens a new connection to the last address, at once
    // and in place of any pending retry.
    ConnectLocked(lock, mHost, mPort);
    Util::LogError(" Social mClient.connected----->>false");
}

void SocketClientSocial::OnDisconnected(const ConnectionPtr& conn, DisTypeSocial, const std::string&) {
    if (conn->bReported) return;
    conn->bReported = true;
    if (!IsCurrent(conn) || bClosed) {
        // The report that follows a Close (or a newer connect) is swallowed.
        bClosed = false;
        CloseConnectionLocked(conn);
        return;
    }
    ++nReconnectTimes;
    // Losses 1 and 2 post SDisconnect and retry; loss 3 closes and posts SNeedNetMac. The count is
    // not reset here, so without a successful connect 4 and 5 retry again and 6 gives up.
    if (nReconnectTimes % 3 != 0) {
        NetworkManager::AddEvent(Protocal::SDisconnect, EmptyBuffer());
        ScheduleRetryLocked();
    } else {
        CloseLocked();
        NetworkManager::AddEvent(Protocal::SNeedNetMac, EmptyBuffer());
    }
}

// Locked, like the two getters below, because other threads change these fields.
bool SocketClientSocial::RetryPending() const {
    std::lock_guard lock(mLock);
    return bRetryPending;
}

int SocketClientSocial::ReconnectTimes() const {
    std::lock_guard lock(mLock);
    return nReconnectTimes;
}

int SocketClientSocial::ReconnectDelay() const {
    std::lock_guard lock(mLock);
    return nReconnectDelay;
}
