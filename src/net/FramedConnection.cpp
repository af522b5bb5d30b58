#include "net/FramedConnection.h"

#include <algorithm>
#include <stdexcept>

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
    memStream.Clear();
    bRegistered = true;
}

void FramedConnection::OnRemove() {
    Close();
    std::lock_guard lock(mLock);
    memStream.Release();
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
    memStream.Clear();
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
    mTransport->StartRead(conn, byteBuffer);
    OnEstablished(conn);
}

void FramedConnection::OnReadDone(const ConnectionPtr& conn, const std::error_code& ec, size_t bytesRead) {
    std::lock_guard lock(mLock);
    if (conn != outStream) {
        // Closed or replaced while this read was outstanding; the read buffer and the accumulator
        // belong to the current connection.
        OnEnded(conn, ec ? ec.message() : "the connection was closed");
        return;
    }
    if (ec == asio::error::eof || (!ec && bytesRead < 1)) {
        OnEnded(conn, "bytesRead < 1");
        return;
    }
    if (ec) {
        OnEnded(conn, ec.message());
        return;
    }
    try {
        ReceiveLocked(std::span<uint8_t>(byteBuffer.data(), bytesRead));
    } catch (const std::exception& e) {
        OnEnded(conn, e.what());
        return;
    }
    byteBuffer.fill(0);
    mTransport->StartRead(conn, byteBuffer);
}

void FramedConnection::OnReceive(const uint8_t* bytes, size_t length) {
    // The accumulator may cut frames in place; the caller's bytes stay as they were.
    std::vector<uint8_t> copy(bytes, bytes + length);
    std::lock_guard lock(mLock);
    ReceiveLocked(copy);
}

void FramedConnection::ReceiveLocked(std::span<uint8_t> bytes) {
    if (!bRegistered) throw std::runtime_error("the receive stream is not open");
    // The messages of one read are queued together (one lock instead of one per message); those
    // before a frame that fails still go out, ahead of the disconnect.
    try {
        memStream.Feed(bytes,
                       [this](std::span<uint8_t> body) { tReceived.emplace_back(mMessageEvent, OnPayload(body)); });
    } catch (...) {
        NetworkManager::AddEvents(tReceived);
        throw;
    }
    NetworkManager::AddEvents(tReceived);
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
    return memStream.Buffered();
}

} // namespace Vaskor
