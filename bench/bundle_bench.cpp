// Bundle reads: opening a bundle and loading its 1 MB text asset, or the 100-object template of
// GridTemplate.h, against reading the same bytes with plain POSIX calls into a fresh buffer.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/BundleData.h"
#include "engine/bundle/BundleFormat.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/bundle/TemplateAsset.h"
#include "engine/bundle/TextAsset.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/ObjectTemplate.h"

#include "GridTemplate.h"

namespace {

constexpr size_t kAssetSize = 1 << 20;
const char kAssetName[] = "Assets/Data/Table.txt";

std::string TableText() {
    std::string text;
    text.reserve(kAssetSize);
    for (int row = 0; text.size() < kAssetSize; ++row)
        text += std::to_string(row) + "\tunit_" + std::to_string(row * 7919 % 10007) + "\t" + std::to_string(row % 97) +
                "\t" + std::to_string(row * 31 % 1000) + "\n";
    text.resize(kAssetSize);
    return text;
}

const char kTemplateName[] = "Assets/Vaskor/Art/Prefab/Grid.prefab";

struct Files {
    Files() {
        root = std::filesystem::temp_directory_path() / ("vaskor-bundle-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root);
        const std::string text = TableText();
        const std::string tree = benchgrid::TemplateJson();
        for (auto [file, compression] : {std::pair{"stored", engine::BundleWriter::Compression::None},
                                         std::pair{"deflated", engine::BundleWriter::Compression::Zlib}}) {
            engine::BundleWriter writer("data/table");
            writer.Add(kAssetName, engine::AssetType::Text, text, compression);
            writer.Write((root / file).string());
            engine::BundleWriter prefabs("ui/prefab");
            prefabs.Add(kTemplateName, engine::AssetType::Template, tree, compression);
            prefabs.Write((root / (std::string("template-") + file)).string());
        }
        templateSize = tree.size();
        std::FILE* out = std::fopen((root / "Grid.prefab").c_str(), "wb");
        if (out) {
            std::fwrite(tree.data(), 1, tree.size(), out);
            std::fclose(out);
        }
        engine::RegisterTemplateAssetFactories();
    }
    ~Files() { std::filesystem::remove_all(root); }
    std::string Path(const char* file) const { return (root / file).string(); }
    std::filesystem::path root;
    size_t templateSize = 0;
};

Files& Shared() {
    static Files files;
    return files;
}

// arg 0: the entry is stored as is; 1: deflated (the packer's choice for text that shrinks).
void BM_Bundle_OpenAndLoadText(benchmark::State& state) {
    const std::string path = Shared().Path(state.range(0) ? "deflated" : "stored");
    for (auto _ : state) {
        std::string error;
        auto bundle = engine::AssetBundle::LoadFromFile(path, &error);
        auto* asset = bundle ? bundle->LoadAsset<engine::TextAsset>(kAssetName) : nullptr;
        if (!asset || asset->size() != kAssetSize) {
            state.SkipWithError(("cannot load the asset: " + error).c_str());
            return;
        }
        benchmark::DoNotOptimize(asset->text().data());
        bundle->Unload(true);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kAssetSize));
}

// The whole file read into a buffer of its size, as any plain reader does; null (with *size 0) when
// the file cannot be read whole.
std::unique_ptr<char[]> ReadWhole(const std::string& path, size_t* size) {
    *size = 0;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        if (fd >= 0) ::close(fd);
        return nullptr;
    }
    const size_t wanted = static_cast<size_t>(info.st_size);
    std::unique_ptr<char[]> buffer(new char[wanted]);
    size_t done = 0;
    while (done < wanted) {
        ssize_t n = ::read(fd, buffer.get() + done, wanted - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    if (done != wanted) return nullptr;
    *size = wanted;
    return buffer;
}

// The baseline: the bundle file read whole.
void BM_Bundle_PlainFileRead(benchmark::State& state) {
    const std::string path = Shared().Path("stored");
    for (auto _ : state) {
        size_t size = 0;
        auto buffer = ReadWhole(path, &size);
        if (!buffer) {
            state.SkipWithError("cannot read the file");
            return;
        }
        benchmark::DoNotOptimize(buffer.get());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kAssetSize));
}

// A template: the bundle opened and its 100-object template loaded (read, checked and parsed into the
// form copies are built from). arg as above.
void BM_Bundle_OpenAndLoadTemplate(benchmark::State& state) {
    const std::string path = Shared().Path(state.range(0) ? "template-deflated" : "template-stored");
    for (auto _ : state) {
        std::string error;
        auto bundle = engine::AssetBundle::LoadFromFile(path, &error);
        auto* tree = bundle ? bundle->LoadAsset<engine::ObjectTemplate>(kTemplateName) : nullptr;
        if (!tree || tree->ObjectCount() != 100) {
            state.SkipWithError(("cannot load the template: " + error).c_str());
            return;
        }
        benchmark::DoNotOptimize(tree);
        bundle->Unload(true);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(Shared().templateSize));
}

// Its baseline: the template's bytes read from a file of their own.
void BM_Bundle_PlainTemplateFileRead(benchmark::State& state) {
    const std::string path = Shared().Path("Grid.prefab");
    for (auto _ : state) {
        size_t size = 0;
        auto buffer = ReadWhole(path, &size);
        if (!buffer || size != Shared().templateSize) {
            state.SkipWithError("cannot read the file");
            return;
        }
        benchmark::DoNotOptimize(buffer.get());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(Shared().templateSize));
}

// What the bundle adds beyond the reader: the same file read plainly and parsed by the template reader.
void BM_Bundle_PlainTemplateReadAndParse(benchmark::State& state) {
    const std::string path = Shared().Path("Grid.prefab");
    for (auto _ : state) {
        size_t size = 0;
        auto buffer = ReadWhole(path, &size);
        std::string error;
        auto tree =
            buffer ? engine::ObjectTemplate::Parse(std::string_view(buffer.get(), size), path, &error) : nullptr;
        if (!tree || tree->ObjectCount() != 100) {
            state.SkipWithError(("cannot parse the template: " + error).c_str());
            return;
        }
        benchmark::DoNotOptimize(tree.get());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(Shared().templateSize));
}

// The two parts of an open and load, apart: the open alone (header, table of contents and the data read
// into memory), and the entry check alone over bytes already in memory (what the load adds to it).
void BM_Bundle_OpenOnly(benchmark::State& state) {
    const std::string path = Shared().Path("stored");
    for (auto _ : state) {
        std::string error;
        auto data = engine::BundleData::ReadFile(path, &error);
        if (!data) {
            state.SkipWithError(("cannot open the bundle: " + error).c_str());
            return;
        }
        benchmark::DoNotOptimize(data.get());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kAssetSize));
}

void BM_Bundle_EntryCheckOnly(benchmark::State& state) {
    const std::string text = TableText();
    for (auto _ : state) benchmark::DoNotOptimize(engine::bundle_format::EntryHash(text.data(), text.size()));
    state.SetBytesProcessed(state.iterations() * int64_t(kAssetSize));
}

BENCHMARK(BM_Bundle_OpenAndLoadText)->ArgName("deflated")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Bundle_PlainFileRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Bundle_OpenAndLoadTemplate)->ArgName("deflated")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Bundle_PlainTemplateFileRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Bundle_PlainTemplateReadAndParse)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Bundle_OpenOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Bundle_EntryCheckOnly)->Unit(benchmark::kMicrosecond);

} // namespace
