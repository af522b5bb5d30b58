#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "client/ClientApp.h"
#include "engine/ui/FontFace.h"
#include "support/PackedClient.h"
#include "support/Program.h"

namespace {

using testing_support::PackedClient;

const char kMain[] = "result = 'ran'\nfunction InitNecessary() end\n";

// The setting's value as the command line's --set would give it: a JSON string.
std::string Quoted(const std::string& path) { return nlohmann::json(path).dump(); }

TEST(ClientAppFont, AFontFileThatCannotBeUsedStopsStartUpNamingIt) {
    testing_support::TempDir dir;
    dir.Write("not-a-font.ttf", "plain words, no tables");
    dir.Write("empty.ttf", "");
    struct Case {
        const char* name;
        std::string path;
    } cases[] = {
        {"missing", (dir / "missing.ttf").string()},
        {"not a font", (dir / "not-a-font.ttf").string()},
        {"empty", (dir / "empty.ttf").string()},
        {"a folder", dir.Path().string()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackedClient client({{"Main.lua", kMain}}, {{"ui.font", Quoted(c.path)}});
        EXPECT_FALSE(client.Boot());
        EXPECT_TRUE(client.Log().Contains("start-up stopped: the UI font (ui.font)"));
        EXPECT_TRUE(client.Log().Contains(c.path));
        EXPECT_EQ(client.Eval("result"), "<no state>") << "no script runs without the font";
    }
}

TEST(ClientAppFont, TheSettingsFontBecomesTheDefaultFont) {
    PackedClient client({{"Main.lua", kMain}},
                        {{"ui.font", Quoted("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf")}});
    ASSERT_TRUE(client.Boot());
    ASSERT_NE(engine::FontFace::DefaultFont(), nullptr);
    EXPECT_EQ(engine::FontFace::DefaultFont()->familyName(), "DejaVu Sans");
    EXPECT_EQ(client.Eval("result"), "ran");
}

TEST(ClientAppFont, TheProgramExitsWithOneWhenTheFontIsMissing) {
    using testing_support::RunVaskor;
    testing_support::TempDir dir;
    dir.Write("src/lua/Main.lua", "print('main ran')");
    const std::string content = (dir / "content").string();
    ASSERT_EQ(RunVaskor("pack " + (dir / "src").string() + " " + content).exitCode, 0);
    const std::string missing = (dir / "gone.ttc").string();
    auto run = RunVaskor("run " + content + " --fast --frames 2 --data-dir " + (dir / "data").string() +
                         " --set ui.font=" + missing);
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find(missing), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("main ran"), std::string::npos) << run.output;
}

} // namespace
