// Unpacking an update archive of 1,000 files through the game manager's hot update (a file:// url,
// frames stepped back to back so the one-file-per-frame pace costs no waiting), against `unzip -q` of the
// same archive (the whole process run timed).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Loop.h"
#include "engine/core/Platform.h"
#include "startup/GameManager.h"

namespace {

namespace fs = std::filesystem;
constexpr int kFiles = 1000;

// Owns a temporary folder named after the process id, so two runs at once do not share files. Both
// benchmarks write their output below root, so the destructor removes that too.
struct Archive {
    Archive() {
        root = fs::temp_directory_path() / ("vaskor-update-bench-" + std::to_string(::getpid()));
        const fs::path src = root / "src";
        for (int i = 0; i < kFiles; ++i) {
            fs::path file = src / ("Resources/dir" + std::to_string(i % 20)) / ("file" + std::to_string(i) + ".txt");
            fs::create_directories(file.parent_path());
            std::ofstream out(file, std::ios::binary);
            // Table-like text, 1 to 8 KB: compresses the way script and data files do.
            for (int row = 0; row < 40 + (i * 37) % 280; ++row)
                out << row << "\tunit_" << (row * 7919 + i) % 10007 << "\t" << (row * i) % 97 << "\n";
        }
        path = (root / "update.zip").string();
        // Zipping from inside src keeps the entry names relative, starting at Resources/, which
        // the check after unpacking relies on.
        const std::string command = "cd '" + src.string() + "' && zip -q -r -6 '" + path + "' .";
        if (std::system(command.c_str()) != 0) std::abort();
    }
    ~Archive() { fs::remove_all(root); }
    fs::path root;
    std::string path;
};

Archive& Shared() {
    // Built on first use and shared by both benchmarks, so they unpack the same archive and its
    // creation stays outside their loops.
    static Archive archive;
    return archive;
}

void BM_HotUpdateUnpack(benchmark::State& state) {
    Archive& archive = Shared();
    const fs::path data = archive.root / "data";
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration starts with no unpacked files and a new engine scope, so nothing is left
        // over from the previous update.
        fs::remove_all(data);
        engine::EngineScope scope;
        // The data path has to be set before the manager starts the update, as the check below
        // looks for the files under it.
        engine::Platform::Current().persistentDataPath = data.string();
        auto* manager = engine::GameObject::Create("Main")->AddComponent<Vaskor::GameManager>();
        state.ResumeTiming();
        manager->StartHotUpdate("file://" + archive.path);
        while (!manager->bUpdated) engine::Loop::Step(1.0f / 30);
        state.PauseTiming();
        // bUpdated alone does not show that files were written, so one is looked up: i = 7 gives
        // dir7 (7 % 20) and file7.txt.
        if (!fs::exists(data / "UpdateData/Resources/dir7/file7.txt")) state.SkipWithError("nothing unpacked");
        state.ResumeTiming();
    }
    state.counters["files"] = kFiles;
}
// Wall-clock time is used for both benchmarks, because unzip works in a child process whose CPU
// time is not counted in this one.
BENCHMARK(BM_HotUpdateUnpack)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UnzipCommandBaseline(benchmark::State& state) {
    Archive& archive = Shared();
    const fs::path out = archive.root / "unzipped";
    // -o overwrites without asking, so the command can never stop to wait for an answer.
    const std::string command = "unzip -q -o '" + archive.path + "' -d '" + out.string() + "'";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out);
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0) state.SkipWithError("unzip failed");
    }
    state.counters["files"] = kFiles;
}
BENCHMARK(BM_UnzipCommandBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
