// The run command in this process, so a test can close its window the way the desktop does.
#include "app/Commands.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <string>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "settings/ClientConfig.h"
#include "support/Program.h"
#include "support/TempDir.h"

namespace {

TEST(RunCommand, ClosingTheWindowEndsTheRunAsASuccess) {
    testing_support::TempDir dir;
    dir.Write("src/lua/Main.lua", "function OnApplicationQuit() Debug.Log('quit after frame ' .. Time.frameCount) end");
    auto pack =
        testing_support::RunVaskor("pack " + (dir / "src").string() + " " + (dir / "content").string() + " --quiet");
    ASSERT_EQ(pack.exitCode, 0) << pack.output;

    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    setenv("SDL_RENDER_DRIVER", "software", 1);
    setenv("SDL_FRAMEBUFFER_ACCELERATION", "0", 1);
    // The desktop's close request waits in SDL's queue for the window's first look at it.
    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_EVENTS), 0) << SDL_GetError();
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    ASSERT_EQ(SDL_PushEvent(&quit), 1) << SDL_GetError();

    engine::EngineScope scope;
    engine::LogCapture log;
    vaskor_app::RunOptions options;
    options.content = (dir / "content").string();
    options.window = true;
    options.frames = 50; // bounded, should the close go unheard
    options.fast = true;
    Vaskor::ClientConfig config = Vaskor::ClientConfig::Defaults();
    config.Set("paths.persistentData=\"" + (dir / "data").string() + "\"");
    EXPECT_EQ(vaskor_app::RunClient(options, config, nullptr), 0);
    SDL_QuitSubSystem(SDL_INIT_EVENTS);
    std::string lines;
    for (const auto& line : log.Lines()) lines += line.text + "\n";
    EXPECT_TRUE(log.Contains("quit after frame 0")) << "the close came before the first frame:\n" << lines;
}

} // namespace
