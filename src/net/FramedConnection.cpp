#include "net/FramedConnection.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "net/ByteBuffer.h"
#include "net/NetworkManager.h"

namespace Vaskor {

FramedConnection::FramedConnection(int messageEvent)
    : mLimits(NetConfig::ConfiguredLimits()), mMessageEvent(messageEvent) {}

FramedConnection::~FramedConnection() = default;

void FramedConnection::StopTransport() {
    if (mTransport) mTransport->Stop();
}

void FramedConnection::OnRegister() {
    std::lock_guard lock(mLock);
    ClearReceivedLocked();
    bRegistered = true;
}

void FramedConnection::OnRemove() {
    Close();
    std::lock_guard lock(mLock);
    // Buffers the scripts still hold keep their chunks; a read still outstanding keeps its own.
    if (!bReading) memStream.reset();
    mCopies.Release();
    mStart = mEnd = 0;
    bRegistered = false;
}

void FramedConnection::SetLimits(const NetLimits& limits) {
    std::lock_guard lock(mLock);
    mLimits = limits;
}

void FramedConnection::StartConnectLocked(const std::string& host, int port) {
    if (!mTransport)
        mTransport = std::make_unique<SocketTransport>(static_cast<Handler&>(*this), mLimits.maxQueuedBytes);
    mClient = mTransport->NewConnection();
    mTransport->Connect(mClient, host, port);
}

bool FramedConnection::DropConnectionLocked(bool shutdownFirst) {
    const bool had = mClient != nullptr;
    if (mClient && mTransport) mTransport->Close(mClient, shutdownFirst);
    mClient.reset();
    outStream.reset();
    ClearReceivedLocked();
    return had;
}

void FramedConnection::CloseConnectionLocked(const ConnectionPtr& conn) {
    if (mTransport) mTransport->Close(conn, /*shutdownFirst=*/false);
}

void FramedConnection::OnConnected(const ConnectionPtr& conn) {
    std::lock_guard lock(mLock);
    if (conn != mClient) {
        // Closed or replaced while its connect completed: it never becomes the current connection.
        OnConnectReplaced(conn);
        return;
    }
    outStream = conn;
    bReading = true;
    mTransport->StartRead(conn, ReadTargetLocked());
    OnEstablished(conn);
}

void FramedConnection::OnReadDone(const ConnectionPtr& conn, const std::error_code& ec, size_t bytesRead) {
    std::lock_guard lock(mLock);
    if (conn != outStream) {
        // Closed or replaced while this read was outstanding; the read buffer and the accumulator
        // belong to the current connection.
        if (!outStream) {
            bReading = false;
            if (!bRegistered) memStream.reset();
        }
        OnEnded(conn, ec ? ec.message() : "the connection was closed");
        return;
    }
    bReading = false;
    if (ec == asio::error::eof || (!ec && bytesRead < 1)) {
        OnEnded(conn, "bytesRead < 1");
        return;
    }
    if (ec) {
        OnEnded(conn, ec.message());
        return;
    }
    try {
        ReceiveLocked(bytesRead);
    } catch (const std::exception& e) {
        OnEnded(conn, e.what());
        return;
    }
    bReading = true;
    mTransport->StartRead(conn, ReadTargetLocked());
}

void FramedConnection::OnReceive(const uint8_t* bytes, size_t length) {
    std::lock_guard lock(mLock);
    if (!bRegistered) throw std::runtime_error("the receive stream is not open");
    if (bReading) throw std::logic_error("the connection's reads own the receive stream");
    // In read-sized steps, as the socket would deliver them; the caller's bytes stay as they were.
    do {
        const size_t step = std::min<size_t>(length, MAX_READ);
        std::span<uint8_t> target = ReadTargetLocked();
        if (step) std::memcpy(target.data(), bytes, step);
        ReceiveLocked(step);
        bytes += step;
        length -= step;
    } while (length > 0);
}

std::span<uint8_t> FramedConnection::ReadTargetLocked() {
    const size_t pending = mEnd - mStart;
    if (!memStream) {
        memStream = ChunkRef(ReceiveChunk::Acquire());
        mStart = mEnd = 0;
    } else if (memStream->Unique()) {
        // Nobody reads what was cut from it any more: start over at the front.
        if (mStart) std::memmove(memStream->Data(), memStream->Data() + mStart, pending);
        mStart = 0;
        mEnd = pending;
    } else if (memStream->Capacity() - mEnd < size_t(MAX_READ)) {
        // The messages cut from this chunk keep it; the partial frame moves on to a new one.
        ChunkRef next(ReceiveChunk::Acquire());
        if (pending) std::memcpy(next->Data(), memStream->Data() + mStart, pending);
        memStream = std::move(next);
        mStart = 0;
        mEnd = pending;
    }
    return {memStream->Data() + mEnd, size_t(MAX_READ)};
}

void FramedConnection::ReceiveLocked(size_t added) {
    if (!bRegistered) throw std::runtime_error("the receive stream is not open");
    mEnd += added;
    // Frames of a 2-byte length and a body, taken while at least 3 bytes remain (a lone length field
    // waits, and so does an empty frame until one more byte has come). The messages of one read are
    // queued together; those before a frame that fails still go out, ahead of the disconnect.
    uint8_t* data = memStream->Data();
    try {
        while (mEnd - mStart >= 3) {
            const size_t n = (size_t(data[mStart]) << 8) | data[mStart + 1];
            if (mEnd - mStart - 2 < n) break;
            std::span<uint8_t> body(data + mStart + 2, n);
            mStart += 2 + n;
            tReceived.emplace_back(mMessageEvent, OnPayload(body));
        }
    } catch (...) {
        NetworkManager::AddEvents(tReceived);
        throw;
    }
    NetworkManager::AddEvents(tReceived);
}

std::shared_ptr<ByteBuffer> FramedConnection::ReceivedBufferLocked(std::span<const uint8_t> bytes, size_t start) {
    const uint8_t* chunk = memStream ? memStream->Data() : nullptr;
    if (chunk && bytes.data() >= chunk && bytes.data() + bytes.size() <= chunk + memStream->Capacity())
        return ByteBuffer::Received(memStream, bytes.data(), bytes.size(), start);
    auto [owner, at] = mCopies.Allocate(bytes.size());
    if (!bytes.empty()) std::memcpy(at, bytes.data(), bytes.size());
    return ByteBuffer::Received(std::move(owner), at, bytes.size(), start);
}

std::vector<uint8_t> FramedConnection::Frame(std::span<const uint8_t> message) {
    if (message.size() > kMaxMessage)
        throw std::length_error("a message of " + std::to_string(message.size()) + " bytes does not fit a frame");
    std::vector<uint8_t> frame(2 + message.size());
    frame[0] = static_cast<uint8_t>(message.size() >> 8);
    frame[1] = static_cast<uint8_t>(message.size() & 0xFF);
    std::copy(message.begin(), message.end(), frame.begin() + 2);
    return frame;
}

FramedConnection::WriteResult FramedConnection::WriteFrameLocked(std::vector<uint8_t> frame) {
    if (!mClient || outStream != mClient || !mClient->bConnected) return WriteResult::NotConnected;
    return mTransport->Write(mClient, std::move(frame)) ? WriteResult::Queued : WriteResult::QueueFull;
}

bool FramedConnection::IsConnected() const {
    std::lock_guard lock(mLock);
    return mClient && outStream == mClient && mClient->bConnected;
}

size_t FramedConnection::QueuedBytes() const {
    std::lock_guard lock(mLock);
    return mClient ? mClient->nQueuedBytes.load() : 0;
}

size_t FramedConnection::BufferedBytes() const {
    std::lock_guard lock(mLock);
    return mEnd - mStart;
}

} // namespace Vaskor
