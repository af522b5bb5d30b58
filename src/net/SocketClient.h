#pragma once
// The client's TCP connection to the game server. The network manager forwards the scripts' connect,
// close and send requests to it; its framed connection reads on its own I/O thread and cuts the stream
// into frames, it unscrambles and, where flagged, inflates each payload, and posts every outcome as a
// numbered event with a packet buffer to the network manager's queue. It never calls the scripts.
//
// Incoming frame: N (2 bytes), R (2 bytes, unpacked size, 0 = not compressed), payload (N - 2 bytes,
// scrambled; raw deflate when R != 0). Outgoing frame: N (2 bytes), then the scrambled message.
//
// Threads: ConnectServer, Close and the sends run on the main thread; completions on the I/O thread.
// The connection's lock guards the connection, the receive accumulator and the decompression state,
// so Close and a read completion never work on them at once. Completions of a connection that Close
// or a newer connect has replaced still report their end (a Close during a read posts 193 once) but
// never touch the connection that replaced them.
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "net/FramedConnection.h"
#include "net/NetConfig.h"
#include "net/RawInflater.h"
#include "net/Scrambler.h"
#include "net/SocketTransport.h"

namespace Vaskor {
class ByteBuffer;
}

// Why a connection ended: a connect could not be made, or an established connection ended.
enum class DisType { Exception = 0, Disconnect = 1 };

class SocketClient final : public Vaskor::FramedConnection {
public:
    // The scramble constants, shared with the game server: set at start-up from the deployment's
    // settings (validated, see Scrambler::Validate). Clients made afterwards use them; until set, the
    // shipped default configuration's values are taken.
    static void SetScrambleConstants(const Vaskor::ScrambleConstants& constants);
    static Vaskor::ScrambleConstants ConfiguredScrambleConstants();

    SocketClient();
    ~SocketClient();

    // ConnectServer(AppConst.SocketAddress, AppConst.SocketPort).
    void SendConnect();
    void ConnectServer(const std::string& host, int port);
    // Shuts the connection down and drops it; a partial frame is discarded. Posts no event itself.
    // Does nothing when already closed.
    void Close() override;

    // First send: buffer.ToBytes(false) (the checksum is computed), then the buffer is closed.
    void SendMessage(Vaskor::ByteBuffer& buffer);
    // Sends the buffer's bytes again with the checksum of its first send.
    void ResendMessage(Vaskor::ByteBuffer& buffer);
    // Sends message bytes as they are; msgId is the id reported should the send fail.
    void SessionSend(std::vector<uint8_t> bytes, uint16_t id);

    // For tests and tools.
    uint16_t LastMsgId() const { return msgId; }
    const Vaskor::ScrambleConstants& Scramble() const { return mScramble; }

private:
    void OnConnectFailed(const ConnectionPtr& conn, Vaskor::SocketTransport::ConnectFailure why,
                         const std::string& message) override;
    void OnWriteFailed(const ConnectionPtr& conn, const std::error_code& ec) override;
    void OnWritesDropped(const ConnectionPtr& conn, size_t frames, size_t bytes) override;

    // Unscrambles the payload and, when its size field says so, inflates it.
    std::shared_ptr<Vaskor::ByteBuffer> OnPayload(std::span<uint8_t> frame) override;
    void OnEstablished(const ConnectionPtr& conn) override;
    void OnConnectReplaced(const ConnectionPtr& conn) override;
    void OnEnded(const ConnectionPtr& conn, const std::string& why) override;

    void WriteMessage(std::vector<uint8_t> message);
    void OnSendError();
    // Posts 192/193, logs, and closes the client when conn is still its connection. Lock held.
    void OnDisconnected(const ConnectionPtr& conn, DisType dis, const std::string& msg);
    void CloseLocked();

    const Vaskor::ScrambleConstants mScramble;
    std::vector<uint8_t> msDe;     // under mLock, as the decompression state
    Vaskor::RawInflater mInflater; // its chunk buffer is tDeByte
    bool bClosed = false;
    std::atomic<uint16_t> msgId{0};
};
