#pragma once
// An audio clip: the encoded bytes of a WAV, Ogg Vorbis or FLAC file, with what its header tells
// (channels, sample rate, length). Only the header and the first frames are read when the clip is
// made, so a long piece of music costs its file size, not its decoded size; playback decodes on
// demand.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/core/Object.h"

namespace engine {

class AudioClip : public Object {
public:
    // Null with *error (what the decoder said) when the bytes are not a clip that decodes.
    static std::unique_ptr<AudioClip> FromBytes(std::string bytes, std::string name, std::string* error);

    const char* TypeName() const override { return "AudioClip"; }

    int channels() const { return mChannels; }
    int frequency() const { return mFrequency; }
    // Sample frames (one sample of every channel) in the clip.
    int64_t samples() const { return mSamples; }
    // Seconds.
    float length() const { return mFrequency > 0 ? static_cast<float>(double(mSamples) / mFrequency) : 0.0f; }

    std::span<const uint8_t> bytes() const { return {reinterpret_cast<const uint8_t*>(mData.data()), mData.size()}; }

    // Decodes the whole clip into interleaved samples in -1..1. False with *error when the data
    // stops decoding part-way (out then holds what decoded).
    bool GetData(std::vector<float>& out, std::string* error = nullptr) const;

private:
    AudioClip(std::string name, std::string data) : Object(std::move(name)), mData(std::move(data)) {}

    std::string mData;
    int mChannels = 0;
    int mFrequency = 0;
    int64_t mSamples = 0;
};

} // namespace engine
