#pragma once
// A script file loader over an in-memory map, with the binding layer's base scripts included, for tests
// that exercise the binding layer without bundles.
#include <map>
#include <string>

#include "binding/LuaFileLoader.h"
#include "engine/core/Embedded.h"

namespace testing_support {

class MemoryLoader : public binding::LuaFileLoader {
public:
    MemoryLoader() {
        for (const auto& file : engine::embedded::BaseScripts()) {
            std::string path(file.path);
            if (path.ends_with(".lua")) path.resize(path.size() - 4);
            mFiles[path] = std::string(file.data);
        }
    }
    void Add(const std::string& name, std::string source) {
        mFiles[name.ends_with(".lua") ? name.substr(0, name.size() - 4) : name] = std::move(source);
    }

    std::optional<std::string> ReadFile(const std::string& fileName) override {
        std::string key = fileName.ends_with(".lua") ? fileName.substr(0, fileName.size() - 4) : fileName;
        ++nReads;
        auto it = mFiles.find(key);
        if (it == mFiles.end()) return std::nullopt;
        return it->second;
    }

    int nReads = 0;

private:
    std::map<std::string, std::string> mFiles;
};

} // namespace testing_support
