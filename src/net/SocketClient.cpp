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
    Vaskor::Scrambler::Validate(constants);
    std::lock_guard lock(gScrambleLock);
    gScramble = constants;
}

Vaskor::ScrambleConstants SocketClient::ConfiguredScrambleConstants() {
    std::lock_guard lock(gScrambleLock);
    if (!gScramble) gScramble = Vaskor::NetConfig::Scramble(Vaskor::ClientConfig::Defaults());
    return *gScramble;
}

SocketClient::SocketClient()
    : mScramble(ConfiguredScrambleConstants()), mLimits(Vaskor::NetConfig::ConfiguredLimits()) {}

void SocketClient::SetLimits(const Vaskor::NetLimits& limits) {
    std::lock_guard lock(mLock);
    mLimits = limits;
}

SocketClient::~SocketClient() {
    Close();
    // The last completions run (and may post their events) while every member is still here.
    if (mTransport) mTransport->Stop();
}

void SocketClient::OnRegister() {
    std::lock_guard lock(mLock);
    memStream.Clear();
    bRegistered = true;
}

void SocketClient::OnRemove() {
    Close();
    std::lock_guard lock(mLock);
    memStream.Release();
    bRegistered = false;
}

void SocketClient::SendConnect() { ConnectServer(Vaskor::AppConst::SocketAddress, Vaskor::AppConst::SocketPort); }

void SocketClient::ConnectServer(const std::string& host, int port) {
    std::lock_guard lock(mLock);
    CloseLocked();
    bClosed = false;
    Util::Log(" ========= BeginConnect ========== ");
    if (!mTransport)
        mTransport = std::make_unique<Vaskor::SocketTransport>(static_cast<Handler&>(*this), mLimits.maxQueuedBytes);
    mClient = mTransport->NewConnection();
    mTransport->Connect(mClient, host, port);
}

void SocketClient::Close() {
    std::lock_guard lock(mLock);
    CloseLocked();
}

void SocketClient::CloseLocked() {
    if (bClosed) return;
    bClosed = true;
    if (mClient && mTransport) mTransport->Close(mClient, /*shutdownFirst=*/true);
    memStream.Clear();
    outStream.reset();
    mClient.reset();
}

void SocketClient::OnConnectFailed(const ConnectionPtr& conn, ConnectFailure why, const std::string& message) {
    std::lock_guard lock(mLock);
    switch (why) {
    case ConnectFailure::NoAddress:
        // No connection was made, so there is nothing to report or close.
        Util::LogError("host invalid");
        if (conn == mClient) mClient.reset();
        return;
    case ConnectFailure::SetUp:
    case ConnectFailure::SetUpWithSocket:
        Util::Log(" ========= Exception ========== ");
        if (conn == mClient) CloseLocked();
        OnDisconnected(conn, DisType::Exception, "connection cannot be created!");
        Util::LogError(message);
        return;
    case ConnectFailure::Incomplete: OnDisconnected(conn, DisType::Exception, "connect exception!"); return;
    }
}

void SocketClient::OnConnected(const ConnectionPtr& conn) {
    std::lock_guard lock(mLock);
    if (conn != mClient) {
        // Closed or replaced while its connect completed: it never becomes the client's connection.
        OnDisconnected(conn, DisType::Exception, "connect exception!");
        return;
    }
    bClosed = false;
    outStream = conn;
    mTransport->StartRead(conn, byteBuffer);
    NetworkManager::AddEvent(Protocal::Connect, EmptyBuffer());
}

void SocketClient::OnReadDone(const ConnectionPtr& conn, const std::error_code& ec, size_t bytesRead) {
    std::lock_guard lock(mLock);
    if (conn != outStream) {
        // Closed (or replaced) while this read was outstanding; the accumulator is no longer its own.
        OnDisconnected(conn, DisType::Disconnect, ec ? ec.message() : "the connection was closed");
        return;
    }
    if (ec == asio::error::eof || (!ec && bytesRead < 1)) {
        OnDisconnected(conn, DisType::Disconnect, "bytesRead < 1");
        return;
    }
    if (ec) {
        OnDisconnected(conn, DisType::Disconnect, ec.message());
        return;
    }
    try {
        ReceiveLocked(std::span<uint8_t>(byteBuffer.data(), bytesRead));
    } catch (const std::exception& e) {
        OnDisconnected(conn, DisType::Disconnect, e.what());
        return;
    }
    byteBuffer.fill(0);
    mTransport->StartRead(conn, byteBuffer);
}

void SocketClient::OnReceive(const uint8_t* bytes, size_t length) {
    // The accumulator may cut frames in place; the caller's bytes stay as they were.
    std::vector<uint8_t> copy(bytes, bytes + length);
    std::lock_guard lock(mLock);
    ReceiveLocked(copy);
}

void SocketClient::ReceiveLocked(std::span<uint8_t> bytes) {
    if (!bRegistered) throw std::runtime_error("the receive stream is not open");
    // The messages of one read are queued together (one lock instead of one per message); those
    // before a frame that fails still go out, ahead of the disconnect.
    try {
        memStream.Feed(bytes, [this](std::span<uint8_t> frame) { OnReceivedMessage(frame); });
    } catch (...) {
        NetworkManager::AddEvents(tReceived);
        throw;
    }
    NetworkManager::AddEvents(tReceived);
}

void SocketClient::OnReceivedMessage(std::span<uint8_t> frame) {
    if (frame.size() < 2)
        throw std::runtime_error("a frame of " + std::to_string(frame.size()) + " bytes has no unpacked-size field");
    const size_t unpacked = (size_t(frame[0]) << 8) | frame[1];
    std::span<uint8_t> payload = frame.subspan(2);
    Vaskor::Scrambler::Apply(payload, mScramble);
    if (unpacked == 0) {
        // The scripts' first read is the payload's first field, past the size bytes.
        auto buffer = std::make_shared<ByteBuffer>(ByteBuffer::Bytes(frame.begin(), frame.end()), 2);
        tReceived.emplace_back(Protocal::Message, std::move(buffer));
        return;
    }
    // Past the bound the read fails, which ends the connection (193): a peer that sends such a frame
    // is not one whose later frames can be trusted, and a payload that does not inflate ends it too.
    mInflater.Inflate(payload, unpacked, msDe, mLimits.maxInflatedBytes);
    tReceived.emplace_back(Protocal::Message,
                           std::make_shared<ByteBuffer>(ByteBuffer::Bytes(msDe.begin(), msDe.end())));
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
    if (message.size() > 0xFFFF) {
        // The 16-bit length cannot describe it; a truncated length would corrupt the stream.
        OnSendError();
        Util::LogError("a message of " + std::to_string(message.size()) + " bytes does not fit a frame");
        return;
    }
    Vaskor::Scrambler::Apply(message, mScramble);
    std::vector<uint8_t> frame(2 + message.size());
    frame[0] = static_cast<uint8_t>(message.size() >> 8);
    frame[1] = static_cast<uint8_t>(message.size() & 0xFF);
    std::copy(message.begin(), message.end(), frame.begin() + 2);
    const size_t size = frame.size();
    {
        std::lock_guard lock(mLock);
        if (mClient && outStream == mClient && mClient->bConnected) {
            if (mTransport->Write(mClient, std::move(frame))) return;
            // The server has stopped taking what was sent: the message is refused, the connection stays.
            OnSendError();
            Util::LogError("OnWrite--->>>the send queue is full (net.maxQueuedBytes); a message of " +
                           std::to_string(size) + " bytes was not sent");
            return;
        }
    }
    OnSendError();
    Util::LogError("mClient.connected----->>false");
}

void SocketClient::OnSendError() {
    const uint16_t id = msgId;
    auto buffer =
        std::make_shared<ByteBuffer>(ByteBuffer::Bytes{static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(id & 0xFF)});
    NetworkManager::AddEvent(Protocal::SendError, std::move(buffer));
    Util::LogWarning(" message send error ! " + std::to_string(id));
}

void SocketClient::OnDisconnected(const ConnectionPtr& conn, DisType dis, const std::string& msg) {
    NetworkManager::AddEvent(dis == DisType::Exception ? Protocal::Exception : Protocal::Disconnect, EmptyBuffer());
    Util::LogWarning("Connection was not created! " + msg);
    if (conn == mClient)
        CloseLocked();
    else if (mTransport)
        mTransport->Close(conn, /*shutdownFirst=*/false);
}

bool SocketClient::IsConnected() const {
    std::lock_guard lock(mLock);
    return mClient && outStream == mClient && mClient->bConnected;
}

size_t SocketClient::BufferedBytes() const {
    std::lock_guard lock(mLock);
    return memStream.Buffered();
}

size_t SocketClient::QueuedBytes() const {
    std::lock_guard lock(mLock);
    return mClient ? mClient->nQueuedBytes.load() : 0;
}
