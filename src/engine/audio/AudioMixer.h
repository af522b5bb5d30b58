#pragma once
// The engine's software mixer. Each frame it renders the frame's game time, in whole sample frames at
// a fixed output rate (44100 Hz stereo), of every playing audio source, and hands the block to the
// output sink. The part of a frame that falls short of a whole sample frame is carried to the next
// frame, so a stepped run gives the same samples every time and stays exact against game time.
//
// Mono clips go to both channels; clips at other rates are resampled linearly; each source is scaled
// by its volume and the sum is clipped to -1..1. Decoded clip data is cached per clip, so a clip
// decodes once however many sources play it.
//
// The mixer joins the frame loop (and Engine::Reset, which drops its sink and cache) the first time an
// audio source is made or a sink is set. Main thread only.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace engine {

// Where mixed sound goes: a file, a sound card. Blocks are interleaved stereo floats in -1..1 at
// AudioMixer::kOutputRate.
class AudioSink {
public:
    virtual ~AudioSink() = default;
    virtual void Write(std::span<const float> frames) = 0;
    // The program may end now: make what was written so far complete.
    virtual void Flush() {}
};

// Writes a 16-bit PCM stereo WAV file at the output rate. The header's sizes are patched on Flush and
// when the writer goes away, so the file is complete when the run ends.
class WavFileSink : public AudioSink {
public:
    // Null with *error ("cannot write <path>: <reason>") when the file cannot be made.
    static std::unique_ptr<WavFileSink> Create(const std::string& path, std::string* error);
    ~WavFileSink() override;

    void Write(std::span<const float> frames) override;
    void Flush() override;

    // Sample frames written so far.
    int64_t frames() const { return mFrames; }
    // False once a write failed (it was logged once; the rest of the run is not written).
    bool ok() const { return bOk; }

private:
    WavFileSink(int fd, std::string path) : mFd(fd), mPath(std::move(path)) {}
    void Fail(const char* what, int err);

    int mFd = -1;
    std::string mPath;
    int64_t mFrames = 0;
    bool bOk = true;
    std::string mBuffer;
};

class AudioMixer {
public:
    static constexpr int kOutputRate = 44100;
    static constexpr int kOutputChannels = 2;

    // Replaces the output; null (the default) mixes without output. The old sink is flushed and freed.
    static void SetSink(std::unique_ptr<AudioSink> sink);
    static AudioSink* sink();

    // Moves every playing source on by `seconds` of game time and writes the frames to the sink. The
    // frame loop calls it with each frame's delta time.
    static void Advance(double seconds);
    // Mixes the next `frames` sample frames of every playing source into `out` (resized to
    // frames * kOutputChannels) and moves the sources on; no sink, no time carried.
    static void Mix(int64_t frames, std::vector<float>& out);

    // Sample frames rendered since the last reset.
    static int64_t framesMixed();

    // Joins the frame loop and Engine::Reset; again is harmless. Sources call it when made.
    static void Join();
};

} // namespace engine
