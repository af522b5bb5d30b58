#pragma once
// The local servers the client talks to in tests and demos: a TCP server on 127.0.0.1 (an ephemeral
// port unless one is asked for) with its own I/O thread, speaking one of the client's protocols from
// the server's side. Its behaviour is set from outside: echo, replies to a login message, pushes of
// N messages, output written in odd pieces, dropped connections, refused connections.
//
// Every public operation may be called from any thread; the work is done on the server's thread in
// the order asked for.
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "net/Asio.h"

#include "net/FrameCutter.h"

namespace devserver {

// A message a client sent: the packet header (id, index, checksum, identity) and the body after it.
struct ReceivedMessage {
    uint64_t connection = 0;    // 1 for the first connection accepted, and so on
    std::vector<uint8_t> bytes; // the whole message as the client serialised it
    bool bHasHeader = false;    // long enough for a header
    uint16_t msgId = 0;
    int32_t index = 0;
    int32_t checksum = 0;
    bool bChecksumOk = false; // the checksum matches id + index + the bytes after it
    std::string identity;
    std::vector<uint8_t> body;
};

// Reads the header of a message as the client serialises it.
ReceivedMessage ParseMessage(std::vector<uint8_t> bytes);

struct Behaviour {
    bool bEcho = true;                // every message comes straight back as a reply
    bool bRead = true;                // false: new connections are never read (the client's writes back up)
    std::optional<uint16_t> loginId;  // a message with this id gets the login reply instead
    std::optional<uint16_t> dropOnId; // a message with this id closes its connection (replies first)
    int nPushOnConnect = 0;           // messages pushed to a connection when it is accepted
    size_t nPushSize = 64;            // their size in bytes (at least 10)
    std::vector<size_t> tSplits;      // output goes out in pieces of these sizes, in turn; empty: whole
    int nDropAfterFrames = -1;        // close a connection once this many frames went out (0: on accept)
};

class DevServer {
public:
    struct Options {
        std::string host = "127.0.0.1";
        uint16_t port = 0; // 0: an ephemeral port
    };

    virtual ~DevServer();
    DevServer(const DevServer&) = delete;
    DevServer& operator=(const DevServer&) = delete;

    // Throws std::runtime_error naming the address when it cannot listen.
    void Start();
    void Stop();
    uint16_t Port() const { return mPort; }
    const std::string& Host() const { return mOptions.host; }

    // Applies to what happens from now on (connections accepted later, messages arriving later).
    void SetBehaviour(Behaviour behaviour);
    Behaviour GetBehaviour() const;

    // Stops listening (connects are refused) or listens again on the same port.
    void SetRefusing(bool refusing);

    // To every open connection, in the order called:
    void Push(int count, size_t size);                // count pushed messages of size bytes
    void SendReply(std::span<const uint8_t> payload); // one reply frame
    void SendRaw(std::span<const uint8_t> bytes);     // bytes as they are
    // The same without a copy: an idle connection writes the shared bytes as they are (benchmarks
    // send tens of megabytes this way).
    void SendRaw(std::shared_ptr<const std::vector<uint8_t>> bytes);
    void DropAll(); // close once what was asked is written

    // Observations.
    uint64_t Accepted() const; // connections accepted so far
    size_t OpenConnections() const;
    std::vector<ReceivedMessage> Received() const;
    size_t ReceivedCount() const;
    // Waits until pred() holds (checked whenever something happens); false when timeout ran out.
    bool WaitUntil(const std::function<bool()>& pred,
                   std::chrono::milliseconds timeout = std::chrono::seconds(10)) const;

    // The payload layout of pushed messages: id 9001, the message's number from 1, the count, then
    // filler bytes. Scripts read them with ReadShort, ReadInt, ReadInt.
    static constexpr uint16_t kPushId = 9001;
    static std::vector<uint8_t> PushPayload(int32_t number, int32_t count, size_t size);
    // The login reply: the request's id and index, a result 0 and the text "welcome " + identity.
    static std::vector<uint8_t> LoginReplyPayload(const ReceivedMessage& request);

protected:
    explicit DevServer(Options options);

    // One frame of the protocol around a reply payload.
    virtual std::vector<uint8_t> EncodeReply(std::span<const uint8_t> payload) = 0;
    // The message inside a received frame body (unscrambled or deciphered); may change body in place.
    virtual std::vector<uint8_t> DecodeFrame(std::span<uint8_t> body) = 0;
    virtual const char* Name() const = 0;

private:
    struct Connection {
        explicit Connection(asio::io_context& io) : socket(io), timer(io) {}
        asio::ip::tcp::socket socket;
        asio::steady_timer timer;
        uint64_t id = 0;
        Vaskor::FrameCutter cutter;
        std::vector<uint8_t> readBuffer = std::vector<uint8_t>(16384);
        std::vector<uint8_t> pending; // output not yet written
        size_t nSplit = 0;            // next entry of tSplits
        bool bWriting = false;
        bool bDropWhenWritten = false;
        int nFramesOut = 0;
        int nFramesToDrop = -1; // frames after which it is closed
    };
    using ConnectionPtr = std::shared_ptr<Connection>;

    void Listen();
    void Accept();
    void Read(const ConnectionPtr& conn);
    void OnMessage(const ConnectionPtr& conn, std::vector<uint8_t> message);
    void QueueFrames(const ConnectionPtr& conn, std::span<const uint8_t> bytes, int frames);
    void WriteNext(const ConnectionPtr& conn);
    void CloseConnection(const ConnectionPtr& conn);
    void Notify();

    Options mOptions;
    asio::io_context mIo;
    asio::executor_work_guard<asio::io_context::executor_type> mWork;
    asio::ip::tcp::acceptor mAcceptor;
    uint16_t mPort = 0;
    std::map<uint64_t, ConnectionPtr> tConnections; // server thread only
    std::thread mThread;

    mutable std::mutex mLock; // guards what follows
    mutable std::condition_variable mChanged;
    Behaviour mBehaviour;
    uint64_t nChanges = 0;
    uint64_t nAccepted = 0;
    size_t nOpen = 0;
    std::vector<ReceivedMessage> tReceived;
};

} // namespace devserver
