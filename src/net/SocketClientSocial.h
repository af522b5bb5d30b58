#pragma once
// The client's TCP connection to the social (chat) server. The framed connection it shares with the
// game client (its own I/O thread, one outstanding read, 2-byte length framing with partial frames
// kept) carries it, but every message body is enciphered with the chat key, messages carry no size
// field and are never compressed, there is no send-error event, and a lost connection is retried on a
// background thread with a growing delay: 2 s, then 3 s, giving up at every third failure since the
// last successful connect.
//
// Connect, close and the disconnect report may meet on the main thread, the I/O thread and the retry
// thread; one lock orders them, and these rules keep them apart:
//  - a connection reports its end at most once (a failed write and a failed read of the same
//    connection are one loss, not two);
//  - only the current connection's report counts: the report of a connection that Close or a newer
//    connect has replaced is swallowed, so Close suppresses the report that follows it and a
//    reconnect never triggers a retry that would close the new connection;
//  - Close and every new connect cancel a pending retry, so a closed client stays closed.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "net/FramedConnection.h"
#include "net/NetConfig.h"
#include "net/SocketTransport.h"

namespace Vaskor {
class ByteBuffer;
}

enum class DisTypeSocial { Exception = 0, Disconnect = 1 };

// Waits out a reconnect delay on the retry thread. The default waits in real time; tests put in one
// that records each delay and decides when it ends.
class ReconnectTimer {
public:
    virtual ~ReconnectTimer() = default;
    // Blocks for delay unless interrupt is requested first; true when the whole delay passed.
    virtual bool Wait(std::chrono::seconds delay, std::stop_token interrupt) = 0;
};

class SocketClientSocial final : public Vaskor::FramedConnection {
public:
    static constexpr int cnMaxDelay = 10; // seconds
    static constexpr int cnTimeStep = 1;  // seconds added per retry

    // The chat key is RC4::DefaultKey(), set at start-up from the deployment's settings (when unset,
    // the shipped default configuration's value).
    SocketClientSocial();
    ~SocketClientSocial();

    // ConnectServer(AppConst.SocialSocketAddress, AppConst.SocialSocketPort).
    void SendConnect();
    // Any thread.
    void ConnectServer(const std::string& host, int port);
    // Closes and forgets the connection (no shutdown first) and cancels a pending retry; the report of
    // the closed connection is swallowed.
    void Close() override;

    // Enciphers and writes buffer.ToBytes(false), then closes the buffer.
    void SendMessage(Vaskor::ByteBuffer& buffer);
    // Enciphers and writes the bytes.
    void SessionSend(std::vector<uint8_t> bytes);

    // Replaces the reconnect timer (null restores the real-time one).
    void SetReconnectTimer(std::shared_ptr<ReconnectTimer> timer);

    // For tests and tools.
    bool RetryPending() const;
    int ReconnectTimes() const;
    int ReconnectDelay() const;

private:
    void OnConnectFailed(const ConnectionPtr& conn, Vaskor::SocketTransport::ConnectFailure why,
                         const std::string& message) override;
    void OnWriteFailed(const ConnectionPtr& conn, const std::error_code& ec) override;
    void OnWritesDropped(const ConnectionPtr& conn, size_t frames, size_t bytes) override;

    // Deciphers the body in place; the message has no size field and is never compressed.
    std::shared_ptr<Vaskor::ByteBuffer> OnPayload(std::span<uint8_t> body) override;
    void OnEstablished(const ConnectionPtr& conn) override;
    void OnConnectReplaced(const ConnectionPtr& conn) override;
    void OnEnded(const ConnectionPtr& conn, const std::string& why) override;

    void ConnectLocked(std::unique_lock<std::mutex>& lock, const std::string& host, int port);
    void WriteMessage(std::vector<uint8_t> message);
    // The disconnect report. Lock held.
    void OnDisconnected(const ConnectionPtr& conn, DisTypeSocial dis, const std::string& msg);
    void CloseLocked();
    void CancelRetryLocked();
    void ScheduleRetryLocked();
    void RetryLoop(std::stop_token stop);

    const std::string rc4Key;

    // Set by Close when it closed a connection; the report that follows is swallowed once. Shared by
    // all instances on purpose: the scripts have one chat connection and this is its closed state. A
    // replaced connection's report is swallowed per instance, by identity, without it.
    static std::atomic<bool> bClosed;
    int nReconnectTimes = 0;
    int nReconnectDelay = 1;
    std::string mHost;
    int mPort = 0;

    // The retry thread sleeps on mRetryTimer and then connects, unless the retry was cancelled.
    std::shared_ptr<ReconnectTimer> mRetryTimer;
    std::condition_variable_any mRetryWake;
    bool bRetryPending = false;
    uint64_t nRetryTicket = 0;
    std::stop_source mRetryInterrupt;
    std::jthread mRetryThread;
    bool bShutDown = false; // the destructor runs: no more retries
};
