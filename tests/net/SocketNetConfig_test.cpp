/*
 * Checks how NetConfig reads network settings out of a ClientConfig and puts them into force.
 * Scramble, ChatKey and Limits read and validate, and a bad value raises a std::runtime_error that
 * names its key. Apply stores the values process-wide, where ConfiguredScrambleConstants,
 * DefaultKey and ConfiguredLimits show them. The limits test therefore saves the limits first and
 * puts them back at the end.
 */
#include "net/NetConfig.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "assets/RC4.h"
#include "net/SocketClient.h"
#include "settings/ClientConfig.h"

namespace {

using Vaskor::ClientConfig;
using Vaskor::NetConfig;

ClientConfig WithNet(int m, int d, int a, const std::string& key) {
    ClientConfig config = ClientConfig::Defaults();
    config.Set("net.scramble.m=" + std::to_string(m));
    config.Set("net.scramble.d=" + std::to_string(d));
    config.Set("net.scramble.a=" + std::to_string(a));
    // The quotes make the value a string, whatever characters the key is made of.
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
    // The client is built after Apply because the constants are expected to reach it through the
    // process-wide setting, not through a config of its own.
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
            // Scramble runs first, so the rc4Key cases carry valid constants (9, 13, 6) and reach
            // ChatKey. If Scramble threw for them, the message would name the wrong key and the
            // check below would fail.
            NetConfig::Scramble(c.config);
            NetConfig::ChatKey(c.config);
            ADD_FAILURE() << c.key << " = " << c.secret << " was accepted";
        } catch (const std::runtime_error& e) {
            std::string message = e.what();
            EXPECT_NE(message.find(c.key), std::string::npos) << message;
            // Values of one or two characters, such as 0 or -1, could turn up in the message by
            // chance, so only longer ones are searched for.
            if (c.secret.size() > 2) {
                EXPECT_EQ(message.find(c.secret), std::string::npos) << message;
            }
        }
    }
}

TEST(SocketNetConfig, TheMemoryBoundsAreRangeCheckedSettings) {
    const Vaskor::NetLimits before = NetConfig::ConfiguredLimits();
    ClientConfig shipped = ClientConfig::Defaults();
    EXPECT_EQ(NetConfig::Limits(shipped).maxQueuedBytes, size_t{4} << 20);
    EXPECT_EQ(NetConfig::Limits(shipped).maxInflatedBytes, size_t{1} << 20);

    struct Case {
        const char* setting;
        const char* key; // empty: accepted
    };
    // The cases sit on both sides of each lower bound: 65537 is the two length bytes plus a
    // 65535-byte body, and one less is refused. 4294967296 is 2^32, which would turn into 0 if it
    // were cut to 32 bits before the range check.
    const Case cases[] = {
        {"net.maxQueuedBytes=65537", ""}, // one whole frame fits
        {"net.maxQueuedBytes=65536", "net.maxQueuedBytes"},
        {"net.maxQueuedBytes=-1", "net.maxQueuedBytes"},
        {"net.maxQueuedBytes=4294967296", "net.maxQueuedBytes"},
        {"net.maxInflatedBytes=65535", ""}, // the largest declared size fits
        {"net.maxInflatedBytes=65534", "net.maxInflatedBytes"},
        {"net.maxInflatedBytes=\"1M\"", "net.maxInflatedBytes"},
    };
    for (const Case& c : cases) {
        ClientConfig config = ClientConfig::Defaults();
        config.Set(c.setting);
        if (!*c.key) {
            EXPECT_NO_THROW(NetConfig::Limits(config)) << c.setting;
            continue;
        }
        try {
            NetConfig::Limits(config);
            ADD_FAILURE() << c.setting << " was accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.key), std::string::npos) << e.what();
        }
    }

    ClientConfig config = ClientConfig::Defaults();
    config.Set("net.maxQueuedBytes=100000");
    config.Set("net.maxInflatedBytes=70000");
    NetConfig::Apply(config);
    EXPECT_EQ(NetConfig::ConfiguredLimits().maxQueuedBytes, 100000u);
    EXPECT_EQ(NetConfig::ConfiguredLimits().maxInflatedBytes, 70000u);
    // The checks above are EXPECTs, which do not leave the test when they fail, so the saved
    // limits are still restored for the tests that follow.
    NetConfig::SetLimits(before);
}

} // namespace
