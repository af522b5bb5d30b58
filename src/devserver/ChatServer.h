#pragma once
// The local chat (social) server: frames in both directions are a 2-byte length and a body enciphered
// with the chat key, the cipher starting afresh for every message.
#include <span>
#include <string>
#include <vector>

#include "devserver/DevServer.h"

namespace devserver {

class ChatServer : public DevServer {
public:
    struct Options : DevServer::Options {
        std::string key; // must be the client's chat key
    };

    explicit ChatServer(Options options);
    ~ChatServer() override;

    static std::vector<uint8_t> EncodeFrame(std::span<const uint8_t> message, const std::string& key);

protected:
    std::vector<uint8_t> EncodeReply(std::span<const uint8_t> payload) override;
    std::vector<uint8_t> DecodeFrame(std::span<uint8_t> body) override;
    const char* Name() const override { return "chat"; }

private:
    const std::string mKey;
};

} // namespace devserver
