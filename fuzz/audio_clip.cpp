// Opens arbitrary bytes as an audio clip (WAV, Ogg Vorbis, FLAC, ... through libsndfile over memory)
// and decodes short ones whole: a refusal or a clip, never a crash or a read outside the input.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/audio/AudioClip.h"

// libsndfile keeps the Vorbis header state it had begun when an Ogg file's setup headers turn out
// damaged (a fault of the library, about 6 KB per such file); leak checking here is about our code.
extern "C" const char* __lsan_default_suppressions() { return "leak:vorbis_info_init\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    auto clip = engine::AudioClip::FromBytes(std::string(reinterpret_cast<const char*>(data), size), "fuzz", &error);
    if (clip && clip->samples() * clip->channels() <= 1 << 16) {
        std::vector<float> samples;
        (void)clip->GetData(samples, &error);
    }
    return 0;
}
