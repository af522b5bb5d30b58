#include "net/NetConfig.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "assets/RC4.h"
#include "net/SocketClient.h"
#include "startup/ClientConfig.h"

namespace {

using Vaskor::ClientConfig;
using Vaskor::NetConfig;

ClientConfig WithNet(int m, int d, int a, const std::string& key) {
    ClientConfig config = ClientConfig::Defaults();
    config.Set("net.scramble.m=" + std::to_string(m));
    config.Set("net.scramble.d=" + std::to_string(d));
    config.Set("net.scramble.a=" + std::to_string(a));
    config.Set("net.rc4Key=\"" + key + "\"");
    return config;
}

TEST(SocketNetConfig, ReadsTheScrambleConstantsAndTheChatKeyAndAppliesThem) {
    ClientConfig config = WithNet(201, 13, 6, "Cfg00000Cfg11111Cfg22222Cfg33333");
    EXPECT_EQ(NetConfig::Scramble(config), (Vaskor::ScrambleConstants{201, 13, 6}));
    EXPECT_EQ(NetConfig::ChatKey(config), "Cfg00000Cfg11111Cfg22222Cfg33333");
    NetConfig::Apply(config);
    EXPECT_EQ(SocketClient::ConfiguredScrambleConstants(), (Vaskor::ScrambleConstants{201, 13, 6}));
    EXPECT_EQ(Vaskor::RC4::DefaultKey(), "Cfg00000Cfg11111Cfg22222Cfg33333");
    SocketClient client;
    EXPECT_EQ(client.Scramble(), (Vaskor::ScrambleConstants{201, 13, 6})) << "clients made afterwards use them";
}

TEST(SocketNetConfig, BadValuesNameTheirKeyAndNeverTheirValue) {
    struct Case {
        ClientConfig config;
        const char* key;
        std::string secret;
    };
    ClientConfig missing = ClientConfig::Defaults();
    missing.MergeJson(nlohmann::json::parse(R"({"net": {"scramble": {"d": null}}})")); // removes the key
    const Case cases[] = {
        {WithNet(256, 13, 6, "Cfg00000Cfg11111"), "net.scramble.m", "256"},
        {WithNet(-1, 13, 6, "Cfg00000Cfg11111"), "net.scramble.m", "-1"},
        {WithNet(9, 0, 6, "Cfg00000Cfg11111"), "net.scramble.d", "0"},
        {WithNet(9, 70001, 6, "Cfg00000Cfg11111"), "net.scramble.d", "70001"},
        {WithNet(9, 13, 0, "Cfg00000Cfg11111"), "net.scramble.a", "0"},
        {WithNet(9, 13, 6, "TwelveChars!"), "net.rc4Key", "TwelveChars!"},
        {WithNet(9, 13, 6, ""), "net.rc4Key", ""},
        {missing, "net.scramble.d", ""},
    };
    for (const Case& c : cases) {
        try {
            NetConfig::Scramble(c.config);
            NetConfig::ChatKey(c.config);
            ADD_FAILURE() << c.key << " = " << c.secret << " was accepted";
        } catch (const std::runtime_error& e) {
            std::string message = e.what();
            EXPECT_NE(message.find(c.key), std::string::npos) << message;
            if (c.secret.size() > 2) {
                EXPECT_EQ(message.find(c.secret), std::string::npos) << message;
            }
        }
    }
}

} // namespace
