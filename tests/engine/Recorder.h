#pragma once
// Test helpers: a component that writes every notification it gets into a shared log, with optional
// actions to run inside a notification (to add, destroy or deactivate things mid-frame).
#include <functional>
#include <string>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/GameObject.h"

namespace enginetest {

struct EventLog {
    std::vector<std::string> lines;
    void Add(std::string line) { lines.push_back(std::move(line)); }
    // Returns what was logged since the last Take.
    std::vector<std::string> Take() {
        std::vector<std::string> out = std::move(lines);
        lines.clear();
        return out;
    }
};

class Recorder : public engine::Component {
public:
    Recorder(std::string label, EventLog* log) : mLabel(std::move(label)), mLog(log) {}

    const char* TypeName() const override { return "Test.Recorder"; }
    const std::string& label() const { return mLabel; }

    std::function<void(Recorder*)> onAwake, onEnable, onStart, onUpdate, onLateUpdate, onFixedUpdate, onDisable,
        onDestroy;
    int updates = 0;

protected:
    void Awake() override { Note("Awake", onAwake); }
    void OnEnable() override { Note("OnEnable", onEnable); }
    void Start() override { Note("Start", onStart); }
    void Update() override {
        ++updates;
        Note("Update", onUpdate);
    }
    void LateUpdate() override { Note("LateUpdate", onLateUpdate); }
    void FixedUpdate() override { Note("FixedUpdate", onFixedUpdate); }
    void OnDisable() override { Note("OnDisable", onDisable); }
    void OnDestroy() override { Note("OnDestroy", onDestroy); }
    void OnApplicationQuit() override { mLog->Add(mLabel + ".OnApplicationQuit"); }
    void OnApplicationPause(bool paused) override { mLog->Add(mLabel + (paused ? ".Pause" : ".Resume")); }

private:
    void Note(const char* what, const std::function<void(Recorder*)>& action) {
        mLog->Add(mLabel + "." + what);
        if (action) action(this);
    }

    std::string mLabel;
    EventLog* mLog;
};

using Lines = std::vector<std::string>;

} // namespace enginetest
