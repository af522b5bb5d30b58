/*
 * Runs a TCP server on one thread of its own, with behaviour that can be changed while it runs.
 * Accepted connections go through Read, which cuts and decodes frames, to OnMessage, which records
 * the message and may answer through QueueFrames and WriteNext. Once started, sockets,
 * tConnections and each connection's output state are used on that thread, so public calls post
 * their work to it. Behaviour, counters and received messages are shared with callers under mLock,
 * and Notify wakes WaitUntil when they change. Derived classes supply the framing.
 */
#include "devserver/DevServer.h"

#include <algorithm>
#include <future>
#include <stdexcept>

#include "engine/core/Log.h"
#include "net/ByteBuffer.h"

namespace devserver {

// Reads a big-endian header: id in bytes 0-1, index in 2-5, checksum in 6-9, identity length in
// 10-11, then identity and body. Input that is too short returns before bHasHeader is set, but its
// raw bytes are kept.
ReceivedMessage ParseMessage(std::vector<uint8_t> bytes) {
    ReceivedMessage message;
    message.bytes = std::move(bytes);
    const auto& b = message.bytes;
    if (b.size() < 12) return message;
    message.msgId = static_cast<uint16_t>((b[0] << 8) | b[1]);
    message.index =
        static_cast<int32_t>((uint32_t(b[2]) << 24) | (uint32_t(b[3]) << 16) | (uint32_t(b[4]) << 8) | b[5]);
    message.checksum =
        static_cast<int32_t>((uint32_t(b[6]) << 24) | (uint32_t(b[7]) << 16) | (uint32_t(b[8]) << 8) | b[9]);
    const size_t n = (size_t(b[10]) << 8) | b[11];
    // The announced identity must fit: with n = 5 at least 17 bytes are needed. The fixed fields
    // are already filled in when this fails.
    if (b.size() < 12 + n) return message;
    message.bHasHeader = true;
    message.identity.assign(b.begin() + 12, b.begin() + 12 + static_cast<std::ptrdiff_t>(n));
    message.body.assign(b.begin() + 12 + static_cast<std::ptrdiff_t>(n), b.end());
    // id + index as numbers, then every byte from the identity's length on, with 32-bit wrap-around.
    uint32_t sum = uint32_t(message.msgId) + uint32_t(message.index);
    // Starts at the length bytes: id 1, index 2 and the identity "A" without a body give 1 + 2 + 0
    // + 1 + 65 = 69.
    for (size_t i = 10; i < b.size(); ++i) sum += b[i];
    message.bChecksumOk = static_cast<int32_t>(sum) == message.checksum;
    return message;
}

std::vector<uint8_t> DevServer::PushPayload(int32_t number, int32_t count, size_t size) {
    Vaskor::ByteBuffer buffer;
    buffer.WriteShort(kPushId);
    buffer.WriteInt(number);
    buffer.WriteInt(count);
    std::vector<uint8_t> payload = buffer.ToBytes(false);
    // Pads up to size; a size below that of the header sends the header alone. The letter depends
    // on position and push number, so a shifted or mixed-up payload shows: index 10 of push 1 is
    // 'l'.
    for (size_t i = payload.size(); i < size; ++i)
        payload.push_back(static_cast<uint8_t>('a' + (i + size_t(number)) % 26));
    return payload;
}

std::vector<uint8_t> DevServer::LoginReplyPayload(const ReceivedMessage& request) {
    Vaskor::ByteBuffer buffer;
    buffer.WriteShort(request.msgId);
    buffer.WriteInt(request.index);
    buffer.WriteInt(0);
    buffer.WriteString("welcome " + request.identity);
    return buffer.ToBytes(false);
}

// The work guard keeps mIo.run() from returning while nothing is pending, for instance when the
// server refuses and no connection is open.
DevServer::DevServer(Options options)
    : mOptions(std::move(options)), mWork(asio::make_work_guard(mIo)), mAcceptor(mIo) {}

DevServer::~DevServer() {
    // A derived server is gone by now; its Stop ran in its destructor. This catches a server never started.
    if (mThread.joinable()) {
        mWork.reset();
        mIo.stop();
        mThread.join();
    }
}

void DevServer::Start() {
    if (mThread.joinable()) return;
    // Runs before the thread exists, so a failed listen throws to the caller and leaves the server
    // unstarted.
    Listen();
    Accept();
    mThread = std::thread([this] { mIo.run(); });
}

// A derived class has to call this in its own destructor, because handlers on the thread call its
// virtual functions. Without a running thread it does nothing.
void DevServer::Stop() {
    if (!mThread.joinable()) return;
    asio::post(mIo, [this] {
        std::error_code ignored;
        mAcceptor.close(ignored);
        // A copy, since CloseConnection erases from tConnections during the loop.
        auto connections = tConnections;
        for (auto& [id, conn] : connections) CloseConnection(conn);
    });
    // With the guard gone, run() returns as soon as the remaining handlers have finished, so the
    // closing above still takes place before the join.
    mWork.reset();
    mThread.join();
}

void DevServer::Listen() {
    // Once a port has been bound it is used again, so listening after a refusal comes back at the
    // same address even if the system picked the port.
    asio::ip::tcp::endpoint endpoint(asio::ip::make_address(mOptions.host), mPort ? mPort : mOptions.port);
    std::error_code ec;
    mAcceptor.open(endpoint.protocol(), ec);
    // Lets the port be bound again while old connections to it linger in TIME_WAIT.
    if (!ec) mAcceptor.set_option(asio::ip::tcp::acceptor::reuse_address(true), ec);
    if (!ec) mAcceptor.bind(endpoint, ec);
    if (!ec) mAcceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        std::error_code ignored;
        mAcceptor.close(ignored);
        throw std::runtime_error(std::string(Name()) + " server cannot listen on " + mOptions.host + ":" +
                                 std::to_string(endpoint.port()) + ": " + ec.message());
    }
    mPort = mAcceptor.local_endpoint().port();
}

void DevServer::Accept() {
    auto conn = std::make_shared<Connection>(mIo);
    // The handler owns the connection through conn; until the accept succeeds it is in no map.
    // Each success arms the next accept, and an error ends the chain until Accept is called again.
    mAcceptor.async_accept(conn->socket, [this, conn](const std::error_code& ec) {
        if (ec) return; // closed: refusing or stopping
        Behaviour behaviour;
        {
            std::lock_guard lock(mLock);
            conn->id = ++nAccepted;
            ++nOpen;
            // Copied under the lock and used for the whole set-up, so a concurrent SetBehaviour
            // cannot mix two settings.
            behaviour = mBehaviour;
        }
        std::error_code ignored;
        conn->socket.set_option(asio::ip::tcp::no_delay(true), ignored);
        tConnections[conn->id] = conn;
        conn->nFramesToDrop = behaviour.nDropAfterFrames;
        Notify();
        Accept();
        // A limit of 0 closes right after the accept. Positive limits are handled in QueueFrames;
        // a negative one never triggers there.
        if (conn->nFramesToDrop == 0) {
            CloseConnection(conn);
            return;
        }
        for (int i = 1; i <= behaviour.nPushOnConnect; ++i)
            QueueFrames(conn, EncodeReply(PushPayload(i, behaviour.nPushOnConnect, behaviour.nPushSize)), 1);
        // Decided once per connection: a later SetBehaviour neither starts nor stops its read
        // loop.
        if (behaviour.bRead) Read(conn);
    });
}

void DevServer::Read(const ConnectionPtr& conn) {
    conn->socket.async_read_some(asio::buffer(conn->readBuffer), [this, conn](const std::error_code& ec, size_t n) {
        if (ec) {
            CloseConnection(conn);
            return;
        }
        // An error in cutting, decoding or handling costs this connection only; let out of the
        // handler, it would leave mIo.run() and end the program.
        try {
            conn->cutter.Feed(std::span<uint8_t>(conn->readBuffer.data(), n),
                              [&](std::span<uint8_t> body) { OnMessage(conn, DecodeFrame(body)); });
        } catch (const std::exception& e) {
            engine::Log::Error(std::string(Name()) + " server: dropping a connection: " + e.what());
            CloseConnection(conn);
            return;
        }
        // Handling a message may have closed the connection, in which case no further read is
        // started.
        if (conn->socket.is_open()) Read(conn);
    });
}

void DevServer::OnMessage(const ConnectionPtr& conn, std::vector<uint8_t> bytes) {
    ReceivedMessage message = ParseMessage(std::move(bytes));
    message.connection = conn->id;
    Behaviour behaviour;
    {
        std::lock_guard lock(mLock);
        behaviour = mBehaviour;
        // Recorded before any reaction, so messages that trigger a drop are seen by Received too.
        tReceived.push_back(message);
    }
    Notify();
    if (behaviour.dropOnId && message.bHasHeader && message.msgId == *behaviour.dropOnId) {
        // The triggering message gets no answer, but output already queued is still sent;
        // WriteNext closes once it runs out.
        conn->bDropWhenWritten = true;
        if (!conn->bWriting) CloseConnection(conn);
        return;
    }
    // The login reply takes precedence over the echo, so a message gets at most one answer.
    if (behaviour.loginId && message.bHasHeader && message.msgId == *behaviour.loginId)
        QueueFrames(conn, EncodeReply(LoginReplyPayload(message)), 1);
    else if (behaviour.bEcho)
        QueueFrames(conn, EncodeReply(message.bytes), 1);
}

// frames says how many frames the bytes count for towards the drop limit; raw bytes pass 0. With a
// limit of 2, the second frame sets bDropWhenWritten, a third is refused here, and the connection
// closes after the two are written.
void DevServer::QueueFrames(const ConnectionPtr& conn, std::span<const uint8_t> bytes, int frames) {
    if (!conn->socket.is_open() || conn->bDropWhenWritten) return;
    conn->pending.insert(conn->pending.end(), bytes.begin(), bytes.end());
    conn->nFramesOut += frames;
    if (conn->nFramesToDrop > 0 && conn->nFramesOut >= conn->nFramesToDrop) conn->bDropWhenWritten = true;
    // A running write picks up new bytes when it completes. Starting another would overlap two
    // writes on one socket and could mix their bytes.
    if (!conn->bWriting) WriteNext(conn);
}

// Sends the next piece and is called again on completion until pending is empty. bWriting stays
// true throughout, pauses included.
void DevServer::WriteNext(const ConnectionPtr& conn) {
    if (conn->pending.empty()) {
        conn->bWriting = false;
        if (conn->bDropWhenWritten) CloseConnection(conn);
        return;
    }
    conn->bWriting = true;
    std::vector<size_t> splits;
    {
        std::lock_guard lock(mLock);
        splits = mBehaviour.tSplits;
    }
    // A piece of size 0 would make no progress.
    std::erase(splits, size_t(0));
    auto out = std::make_shared<std::vector<uint8_t>>();
    if (splits.empty()) {
        out->swap(conn->pending);
    } else {
        // The sizes are taken in turn and cut to what is left: sizes 3 and 5 send 10 bytes as 3, 5
        // and 2. nSplit belongs to the connection, so the turn carries on with later output.
        size_t piece = std::min(splits[conn->nSplit++ % splits.size()], conn->pending.size());
        out->assign(conn->pending.begin(), conn->pending.begin() + static_cast<std::ptrdiff_t>(piece));
        conn->pending.erase(conn->pending.begin(), conn->pending.begin() + static_cast<std::ptrdiff_t>(piece));
    }
    const bool paced = !splits.empty();
    // Capturing out keeps the buffer alive until the write completes, as asio requires.
    asio::async_write(conn->socket, asio::buffer(*out), [this, conn, out, paced](const std::error_code& ec, size_t) {
        if (ec) {
            CloseConnection(conn);
            return;
        }
        if (!paced) return WriteNext(conn);
        // A pause between pieces, so they tend to arrive as separate reads.
        conn->timer.expires_after(std::chrono::milliseconds(2));
        conn->timer.async_wait([this, conn](const std::error_code& waitError) {
            // The wait may have ended just before a close cancelled the timer, so the socket is
            // tested as well.
            if (!waitError && conn->socket.is_open()) WriteNext(conn);
        });
    });
}

void DevServer::CloseConnection(const ConnectionPtr& conn) {
    // Makes repeated calls harmless: pending handlers of a closed connection fail and come here
    // again, and nOpen must drop only once.
    if (!conn->socket.is_open()) return;
    std::error_code ignored;
    conn->timer.cancel();
    conn->socket.close(ignored);
    tConnections.erase(conn->id);
    {
        std::lock_guard lock(mLock);
        --nOpen;
    }
    Notify();
}

void DevServer::Notify() {
    std::lock_guard lock(mLock);
    // The count changes under the lock, so a waiter can detect a change that fell between its
    // check and its wait.
    ++nChanges;
    mChanged.notify_all();
}

// Pushes on connect, the drop limit and reading are taken up at the next accept; replies and split
// sizes follow the new value on open connections too.
void DevServer::SetBehaviour(Behaviour behaviour) {
    std::lock_guard lock(mLock);
    mBehaviour = std::move(behaviour);
}

Behaviour DevServer::GetBehaviour() const {
    std::lock_guard lock(mLock);
    return mBehaviour;
}

// Refusing closes the acceptor only; open connections go on. Blocks until the server thread has
// done the work, so calling it from that thread would wait forever.
void DevServer::SetRefusing(bool refusing) {
    if (!mThread.joinable())
        throw std::logic_error(std::string(Name()) + " server: SetRefusing needs a started server");
    std::promise<std::string> done;
    auto result = done.get_future();
    // done may be captured by reference because the caller waits for its result before returning.
    asio::post(mIo, [this, refusing, &done] {
        std::string error;
        if (refusing) {
            std::error_code ignored;
            mAcceptor.close(ignored);
        } else if (!mAcceptor.is_open()) {
            try {
                Listen();
                Accept();
            } catch (const std::exception& e) {
                // Carried back as text and thrown in the caller's thread; thrown here it would
                // escape from the server thread.
                error = e.what();
            }
        }
        done.set_value(error);
    });
    std::string error = result.get();
    if (!error.empty()) throw std::runtime_error(error);
}

// Returns before anything is sent. Each open connection gets payloads numbered 1 to count, and
// they count towards its drop limit.
void DevServer::Push(int count, size_t size) {
    asio::post(mIo, [this, count, size] {
        for (auto& [id, conn] : tConnections)
            for (int i = 1; i <= count; ++i) QueueFrames(conn, EncodeReply(PushPayload(i, count, size)), 1);
    });
}

void DevServer::SendReply(std::span<const uint8_t> payload) {
    // The payload is copied because the caller's span may be gone when the handler runs. It is
    // encoded once, and all connections get the same frame.
    asio::post(mIo, [this, payload = std::vector<uint8_t>(payload.begin(), payload.end())] {
        std::vector<uint8_t> frame = EncodeReply(payload);
        for (auto& [id, conn] : tConnections) QueueFrames(conn, frame, 1);
    });
}

void DevServer::SendRaw(std::span<const uint8_t> bytes) {
    asio::post(mIo, [this, bytes = std::vector<uint8_t>(bytes.begin(), bytes.end())] {
        // Sent as given, without EncodeReply and without counting as a frame.
        for (auto& [id, conn] : tConnections) QueueFrames(conn, bytes, 0);
    });
}

// Shares one buffer among idle connections instead of copying it for each, which pays off for
// large data. The bytes must stay unchanged until they are written.
void DevServer::SendRaw(std::shared_ptr<const std::vector<uint8_t>> bytes) {
    if (!bytes) return;
    asio::post(mIo, [this, bytes = std::move(bytes)] {
        bool paced = false;
        {
            std::lock_guard lock(mLock);
            paced = std::any_of(mBehaviour.tSplits.begin(), mBehaviour.tSplits.end(), [](size_t n) { return n > 0; });
        }
        for (auto& [id, conn] : tConnections) {
            // Behind other output, or written in pieces: queued like any other bytes.
            if (paced || conn->bWriting || !conn->pending.empty() || conn->bDropWhenWritten ||
                !conn->socket.is_open()) {
                QueueFrames(conn, *bytes, 0);
                continue;
            }
            // Set by hand since this write bypasses WriteNext; output queued meanwhile then waits,
            // and the WriteNext on completion sends it.
            conn->bWriting = true;
            asio::async_write(conn->socket, asio::buffer(*bytes),
                              [this, conn, bytes](const std::error_code& ec, size_t) {
                                  if (ec) {
                                      CloseConnection(conn);
                                      return;
                                  }
                                  WriteNext(conn);
                              });
        }
    });
}

void DevServer::DropAll() {
    asio::post(mIo, [this] {
        // Idle connections are closed at once and thereby leave tConnections, hence the copy. Busy
        // ones finish their queued output first but accept no more.
        auto connections = tConnections;
        for (auto& [id, conn] : connections) {
            conn->bDropWhenWritten = true;
            if (!conn->bWriting) CloseConnection(conn);
        }
    });
}

// Counts every connection ever accepted; closing one does not lower it.
uint64_t DevServer::Accepted() const {
    std::lock_guard lock(mLock);
    return nAccepted;
}

size_t DevServer::OpenConnections() const {
    std::lock_guard lock(mLock);
    return nOpen;
}

// Returns a copy, so the caller can go through it while the server keeps adding messages.
std::vector<ReceivedMessage> DevServer::Received() const {
    std::lock_guard lock(mLock);
    return tReceived;
}

size_t DevServer::ReceivedCount() const {
    std::lock_guard lock(mLock);
    return tReceived.size();
}

bool DevServer::WaitUntil(const std::function<bool()>& pred, std::chrono::milliseconds timeout) const {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(mLock);
    for (;;) {
        // pred may read the observations, which take the lock themselves.
        const uint64_t seen = nChanges;
        lock.unlock();
        if (pred()) return true;
        lock.lock();
        // Compares with the count noted before pred ran, so a change made during pred ends the
        // wait at once and a spurious wake-up does not. On timeout pred gets one last call,
        // without the lock.
        if (!mChanged.wait_until(lock, deadline, [&] { return nChanges != seen; })) {
            lock.unlock();
            return pred();
        }
    }
}

} // namespace devserver
