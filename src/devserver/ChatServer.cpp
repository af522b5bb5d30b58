/*
 * Supplies the chat framing for DevServer: the base class handles connections and calls
 * EncodeReply and DecodeFrame, which apply the key.
 */
#include "devserver/ChatServer.h"

#include <algorithm>
#include <stdexcept>

#include "assets/RC4.h"

namespace devserver {

ChatServer::ChatServer(Options options) : DevServer(options), mKey(options.key) {
    if (mKey.empty() || mKey.size() % 8 != 0)
        throw std::invalid_argument("chat server: the key must be a non-empty multiple of 8 characters");
}

// Joins the server thread while mKey and the overrides it calls still exist.
ChatServer::~ChatServer() { Stop(); }

std::vector<uint8_t> ChatServer::EncodeFrame(std::span<const uint8_t> message, const std::string& key) {
    if (message.size() > 0xFFFF)
        throw std::length_error("a chat message of " + std::to_string(message.size()) + " bytes does not fit a frame");
    std::vector<uint8_t> frame(2 + message.size());
    // Big-endian and left unenciphered: 300 bytes give 01 2C.
    frame[0] = static_cast<uint8_t>(message.size() >> 8);
    frame[1] = static_cast<uint8_t>(message.size() & 0xFF);
    std::copy(message.begin(), message.end(), frame.begin() + 2);
    // The key length is passed in bits.
    Vaskor::RC4::DealWithData(std::span<uint8_t>(frame).subspan(2), key, static_cast<int>(key.size() * 8));
    return frame;
}

std::vector<uint8_t> ChatServer::EncodeReply(std::span<const uint8_t> payload) { return EncodeFrame(payload, mKey); }

std::vector<uint8_t> ChatServer::DecodeFrame(std::span<uint8_t> body) {
    // RC4 is its own inverse, so the same call deciphers; it overwrites the caller's buffer.
    Vaskor::RC4::DealWithData(body, mKey, static_cast<int>(mKey.size() * 8));
    return {body.begin(), body.end()};
}

} // namespace devserver
