#include "startup/GameManager.h"

#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "startup/Main.h"

namespace Vaskor {

void GameManager::Awake() {
    engine::Object::DontDestroyOnLoad(gameObject());
    engine::Screen::SetSleepTimeout(engine::SleepTimeout::NeverSleep);
}

void GameManager::Start() {
    if (Main* host = Main::Instance()) host->CallLuaMain();
}

} // namespace Vaskor
