// Opens arbitrary bytes as an audio clip (WAV, Ogg Vorbis, FLAC, ... through libsndfile over memory)
// and decodes short ones whole: a refusal or a clip, never a crash or a read outside the input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto clip = engine::AudioClip::FromBytes(std::string(reinterpret_cast<const char*>(data), size), "fuzz", &error);
    if (clip && clip->samples() * clip->channels() <= 1 << 16) {
        std::vector<float> samples;
        (void)clip->GetData(samples, &error);
    }
    return 0;
}
