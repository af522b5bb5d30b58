#pragma once
// The client's TCP connection to the game server. The network manager forwards the scripts' connect,
// close and send requests to it; it reads on its own I/O thread, cuts the stream into frames,
// unscrambles and, where flagged, inflates each payload, and posts every outcome as a numbered event
// with a packet buffer to the network manager's queue. It never calls the scripts.
//
// Incoming frame: N (2 bytes), R (2 bytes, unpacked size, 0 = not compressed), payload (N - 2 bytes,
// scrambled; raw deflate when R != 0). Outgoing frame: N (2 bytes), then the scrambled message.
//
// Threads: ConnectServer, Close and the sends run on the main thread; completions on the I/O thread.
// One lock guards the connection, the receive accumulator and the decompression state, so Close and
// a read completion never work on them at once. Completions of a connection that Close or a newer
// connect has replaced still report their end (a Close during a read posts 193 once) but never touch
// the connection that replaced them.
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "net/FrameCutter.h"
#include "net/NetConfig.h"
#include "net/RawInflater.h"
#include "net/Scrambler.h"
#include "net/SocketTransport.h"

namespace Vaskor {
class ByteBuffer;
}

// Why a connection ended: a connect could not be made, or an established connection ended.
enum class DisType { Exception = 0, Disconnect = 1 };

class SocketClient final : private Vaskor::SocketTransport::Handler {
public:
    static constexpr int MAX_READ = 8192;

    // The scramble constants, shared with the game server: set at start-up from the deployment's
    // settings (validated, see Scrambler::Validate). Clients made afterwards use them; until set, the
    // shipped default configuration's values are taken.
    static void SetScrambleConstants(const Vaskor::ScrambleConstants& constants);
    static Vaskor::ScrambleConstants ConfiguredScrambleConstants();

    SocketClient();
    ~SocketClient();
    SocketClient(const SocketClient&) = delete;
    SocketClient& operator=(const SocketClient&) = delete;

    // Creates the receive accumulator (once, when the network manager is created).
    void OnRegister();
    // Close(), then drops the receive accumulator.
    void OnRemove();

    // ConnectServer(AppConst.SocketAddress, AppConst.SocketPort).
    void SendConnect();
    void ConnectServer(const std::string& host, int port);
    // Shuts the connection down and drops it; a partial frame is discarded. Posts no event itself.
    // Does nothing when already closed.
    void Close();

    // First send: buffer.ToBytes(false) (the checksum is computed), then the buffer is closed.
    void SendMessage(Vaskor::ByteBuffer& buffer);
    // Sends the buffer's bytes again with the checksum of its first send.
    void ResendMessage(Vaskor::ByteBuffer& buffer);
    // Sends message bytes as they are; msgId is the id reported should the send fail.
    void SessionSend(std::vector<uint8_t> bytes, uint16_t id);

    // Framing: appends received bytes to the accumulator and posts every whole message. Runs on the
    // I/O thread under the client's lock; public so the frame cutter can be driven without a socket.
    // Throws on a frame it cannot process (the read completion then ends the connection).
    void OnReceive(const uint8_t* bytes, size_t length);

    // Replaces the limits taken from NetConfig at construction. The queue bound is fixed by the first
    // connect (the transport is made then), so call this before it.
    void SetLimits(const Vaskor::NetLimits& limits);

    // For tests and tools.
    bool IsConnected() const;
    // Bytes handed to the current connection and not yet written.
    size_t QueuedBytes() const;
    size_t BufferedBytes() const;
    uint16_t LastMsgId() const { return msgId; }
    const Vaskor::ScrambleConstants& Scramble() const { return mScramble; }

private:
    using ConnectionPtr = Vaskor::SocketTransport::ConnectionPtr;

    void OnConnectFailed(const ConnectionPtr& conn, Vaskor::SocketTransport::ConnectFailure why,
                         const std::string& message) override;
    void OnConnected(const ConnectionPtr& conn) override;
    void OnReadDone(const ConnectionPtr& conn, const std::error_code& ec, size_t bytesRead) override;
    void OnWriteFailed(const ConnectionPtr& conn, const std::error_code& ec) override;
    void OnWritesDropped(const ConnectionPtr& conn, size_t frames, size_t bytes) override;

    void ReceiveLocked(std::span<uint8_t> bytes);
    void OnReceivedMessage(std::span<uint8_t> frame);
    void WriteMessage(std::vector<uint8_t> message);
    void OnSendError();
    // Posts 192/193, logs, and closes the client when conn is still its connection. Lock held.
    void OnDisconnected(const ConnectionPtr& conn, DisType dis, const std::string& msg);
    void CloseLocked();

    const Vaskor::ScrambleConstants mScramble;
    Vaskor::NetLimits mLimits; // under mLock

    mutable std::mutex mLock; // the lock of the connection's stream
    ConnectionPtr mClient;    // the current connection (attempt)
    ConnectionPtr outStream;  // set once mClient has connected; writes go here
    Vaskor::FrameCutter memStream;
    bool bRegistered = false; // memStream exists (OnRegister .. OnRemove)
    std::vector<uint8_t> msDe;
    std::vector<std::pair<int, std::shared_ptr<Vaskor::ByteBuffer>>> tReceived; // messages of the read in hand
    Vaskor::RawInflater mInflater;                                              // its chunk buffer is tDeByte
    std::array<uint8_t, MAX_READ> byteBuffer{};
    bool bClosed = false;
    std::atomic<uint16_t> msgId{0};

    // Made on the first connect; stopped before anything above goes away.
    std::unique_ptr<Vaskor::SocketTransport> mTransport;
};
