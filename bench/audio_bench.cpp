// One second of 44.1 kHz stereo output from 32 playing, looping sources at half volume, as the
// mixer renders it each frame (clip data already decoded and cached, as after the first frame):
//   Mix32          clips at the output rate
//   Mix32Resampled clips at 22050 Hz, resampled linearly
// Baseline in the same binary: a plain loop summing the same decoded samples into a buffer.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioMixer.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"

namespace {
using namespace engine;

constexpr int kSources = 32;
constexpr int64_t kFrames = AudioMixer::kOutputRate; // one second

void Put16(std::string& out, uint32_t v) {
    out.push_back(char(v & 0xff));
    out.push_back(char((v >> 8) & 0xff));
}
void Put32(std::string& out, uint32_t v) {
    Put16(out, v & 0xffff);
    Put16(out, v >> 16);
}

// A two-second stereo 16-bit WAV of a tone, different per source.
std::string ToneWav(int rate, int voice) {
    uint32_t frames = uint32_t(rate) * 2;
    std::string w = "RIFF";
    Put32(w, 36 + frames * 4);
    w += "WAVEfmt ";
    Put32(w, 16);
    Put16(w, 1);
    Put16(w, 2);
    Put32(w, uint32_t(rate));
    Put32(w, uint32_t(rate) * 4);
    Put16(w, 4);
    Put16(w, 16);
    w += "data";
    Put32(w, frames * 4);
    for (uint32_t i = 0; i < frames; ++i) {
        auto s = int16_t(std::sin(double(i) * (0.01 + 0.001 * voice)) * 20000);
        Put16(w, uint16_t(s));
        Put16(w, uint16_t(int16_t(-s)));
    }
    return w;
}

struct Setup {
    std::vector<std::unique_ptr<AudioClip>> clips;
    std::vector<std::vector<float>> decoded;
};

Setup MakeSources(int rate) {
    Setup s;
    for (int i = 0; i < kSources; ++i) {
        s.clips.push_back(AudioClip::FromBytes(ToneWav(rate, i), "tone" + std::to_string(i), nullptr));
        std::vector<float> data;
        s.clips.back()->GetData(data);
        s.decoded.push_back(std::move(data));
        auto* source = GameObject::Create("speaker")->AddComponent<AudioSource>();
        source->SetClip(Handle<AudioClip>(s.clips.back().get()));
        source->SetVolume(0.5f);
        source->loop = true;
        source->Play();
    }
    return s;
}

void RunMix(benchmark::State& state, int rate) {
    EngineScope scope;
    Setup setup = MakeSources(rate);
    std::vector<float> out;
    AudioMixer::Mix(kFrames, out); // decodes into the cache
    for (auto _ : state) {
        AudioMixer::Mix(kFrames, out);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kFrames * kSources);
}

void BM_Mix32(benchmark::State& state) { RunMix(state, AudioMixer::kOutputRate); }
void BM_Mix32Resampled(benchmark::State& state) { RunMix(state, AudioMixer::kOutputRate / 2); }

void BM_Baseline_SumDecoded(benchmark::State& state) {
    EngineScope scope;
    Setup setup = MakeSources(AudioMixer::kOutputRate);
    std::vector<float> out(size_t(kFrames) * 2);
    for (auto _ : state) {
        std::fill(out.begin(), out.end(), 0.0f);
        for (const auto& data : setup.decoded)
            for (size_t i = 0; i < out.size(); ++i) out[i] += data[i] * 0.5f;
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kFrames * kSources);
}

BENCHMARK(BM_Mix32)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Mix32Resampled)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Baseline_SumDecoded)->Unit(benchmark::kMicrosecond);

} // namespace
