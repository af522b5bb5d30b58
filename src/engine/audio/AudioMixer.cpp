#include "engine/audio/AudioMixer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <unordered_map>

#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Log.h"
#include "engine/core/Subsystems.h"
#include "engine/core/Time.h"
#include "engine/io/Files.h"

namespace engine {
namespace {

constexpr int64_t kRate = AudioMixer::kOutputRate;
// Game time reaches a frame boundary "exactly" within this many sample frames: frame times are floats
// (1/50 s is a hair under 0.02), and a whole frame must not be lost to that.
constexpr double kBoundarySlack = 1e-3;
// Most sample frames mixed and written at once.
constexpr int64_t kMaxBlockFrames = 8192;

// A clip's samples as the mixer reads them: two channels per frame (mono doubled, channels past the
// second dropped). Empty when the clip does not decode.
struct Decoded {
    Handle<AudioClip> clip;
    std::vector<float> stereo;
    int64_t frames = 0;
};

struct State {
    std::unique_ptr<AudioSink> sink;
    std::unordered_map<InstanceId, Decoded> cache;
    double seconds = 0;   // game time advanced since the reset
    int64_t rendered = 0; // sample frames rendered by Advance since the reset
    int64_t mixed = 0;    // by Advance and Mix
    std::vector<float> block;
};

State& S() {
    static State& state = *new State;
    return state;
}

const Decoded& DecodedFor(AudioClip& clip) {
    auto& cache = S().cache;
    auto it = cache.find(clip.GetInstanceID());
    if (it != cache.end() && it->second.clip.Get() == &clip) return it->second;
    Decoded d;
    d.clip = Handle<AudioClip>(&clip);
    std::vector<float> raw;
    std::string error;
    int channels = clip.channels();
    if (!clip.GetData(raw, &error) || channels <= 0) {
        Log::Error("audio clip \"" + clip.GetName() + "\" does not decode and is not played: " + error);
    } else {
        d.frames = static_cast<int64_t>(raw.size()) / channels;
        d.stereo.resize(static_cast<size_t>(d.frames) * 2);
        for (int64_t i = 0; i < d.frames; ++i) {
            const float* in = &raw[static_cast<size_t>(i * channels)];
            d.stereo[size_t(i) * 2] = in[0];
            d.stereo[size_t(i) * 2 + 1] = in[channels > 1 ? 1 : 0];
        }
    }
    return cache.insert_or_assign(clip.GetInstanceID(), std::move(d)).first->second;
}

// Adds `frames` output frames of a clip at the output rate: whole runs of clip frames, wrapping or
// ending at the clip's end. Returns the clip frame reached, or -1 when the clip ended.
int64_t MixSameRate(const Decoded& d, int64_t index, bool loop, float gain, int64_t frames, float* out) {
    for (int64_t i = 0; i < frames;) {
        if (index >= d.frames) {
            if (!loop) return -1;
            index = 0;
        }
        int64_t n = std::min(frames - i, d.frames - index);
        const float* in = d.stereo.data() + index * 2;
        float* to = out + i * 2;
        for (int64_t k = 0; k < n * 2; ++k) to[k] += in[k] * gain;
        i += n;
        index += n;
    }
    if (index >= d.frames) return loop ? 0 : -1;
    return index;
}

// The same for a clip at another rate (or between two clip frames), interpolating linearly. The
// position is clip frames times the output rate: `index` whole frames and `frac` of kRate.
int64_t MixResampled(const Decoded& d, int64_t position, int64_t step, bool loop, float gain, int64_t frames,
                     float* out) {
    const float* data = d.stereo.data();
    int64_t index = position / kRate;
    int64_t frac = position % kRate;
    for (int64_t i = 0; i < frames; ++i) {
        if (index >= d.frames) {
            if (!loop) return -1;
            index %= d.frames;
        }
        float l = data[index * 2];
        float r = data[index * 2 + 1];
        if (frac != 0) {
            // Between two clip frames: the next one is the clip's start again when it loops, and the
            // last frame held otherwise.
            int64_t next = index + 1 < d.frames ? index + 1 : (loop ? 0 : index);
            float t = static_cast<float>(double(frac) / double(kRate));
            l += (data[next * 2] - l) * t;
            r += (data[next * 2 + 1] - r) * t;
        }
        out[i * 2] += l * gain;
        out[i * 2 + 1] += r * gain;
        frac += step;
        while (frac >= kRate) { // more than once only for clips above the output rate
            frac -= kRate;
            ++index;
        }
    }
    if (index >= d.frames) {
        if (!loop) return -1;
        index %= d.frames;
    }
    return index * kRate + frac;
}

// Adds `frames` output frames of one source into `out` and moves it on.
void MixSource(AudioSource& source, AudioClip& clip, int64_t frames, float* out) {
    const Decoded& d = DecodedFor(clip);
    if (d.frames == 0 || clip.frequency() <= 0) {
        source.FinishPlaying();
        return;
    }
    const int64_t step = clip.frequency();
    const float gain = source.mute ? 0.0f : source.volume();
    const int64_t position = source.MixPosition();
    int64_t reached;
    if (step == kRate && position % kRate == 0) {
        int64_t index = MixSameRate(d, position / kRate, source.loop, gain, frames, out);
        reached = index < 0 ? -1 : index * kRate;
    } else {
        reached = MixResampled(d, position, step, source.loop, gain, frames, out);
    }
    if (reached < 0)
        source.FinishPlaying();
    else
        source.SetMixPosition(reached);
}

// Clip data of clips that are gone is dropped, so unloading clips frees their samples.
void DropFreedClips() {
    std::erase_if(S().cache, [](const auto& entry) { return entry.second.clip.Get() == nullptr; });
}

void ResetMixer() {
    State& s = S();
    if (s.sink) s.sink->Flush();
    s.sink.reset();
    s.cache.clear();
    s.seconds = 0;
    s.rendered = 0;
    s.mixed = 0;
}

void FrameStart() { AudioMixer::Advance(Time::deltaTime()); }

void FlushSink() {
    if (S().sink) S().sink->Flush();
}

} // namespace

void AudioMixer::Join() {
    static const bool joined = (Subsystems::Register({"audio", &ResetMixer, &FrameStart, &FlushSink}), true);
    (void)joined;
}

void AudioMixer::SetSink(std::unique_ptr<AudioSink> sink) {
    Join();
    State& s = S();
    if (s.sink) s.sink->Flush();
    s.sink = std::move(sink);
}

AudioSink* AudioMixer::sink() { return S().sink.get(); }

int64_t AudioMixer::framesMixed() { return S().mixed; }

void AudioMixer::Mix(int64_t frames, std::vector<float>& out) {
    out.assign(static_cast<size_t>(std::max<int64_t>(frames, 0)) * kOutputChannels, 0.0f);
    if (frames <= 0) return;
    // A source may stop (its clip ended) while the list is walked; none is added or removed.
    for (AudioSource* source : AudioSource::All()) {
        if (!source->isPlaying() || !source->isActiveAndEnabled()) continue;
        AudioClip* clip = source->clip();
        if (!clip) {
            source->FinishPlaying();
            continue;
        }
        MixSource(*source, *clip, frames, out.data());
    }
    for (float& v : out) v = std::clamp(v, -1.0f, 1.0f);
    S().mixed += frames;
}

void AudioMixer::Advance(double seconds) {
    State& s = S();
    if (!(seconds > 0) || !std::isfinite(seconds)) return;
    s.seconds += seconds;
    auto target = static_cast<int64_t>(std::floor(s.seconds * double(kRate) + kBoundarySlack));
    int64_t frames = target - s.rendered;
    if (frames <= 0) return;
    s.rendered = target;
    DropFreedClips();
    // In blocks of bounded size: a long frame (a stall, a slow step) costs time, not memory.
    while (frames > 0) {
        int64_t n = std::min(frames, kMaxBlockFrames);
        Mix(n, s.block);
        if (s.sink) s.sink->Write(s.block);
        frames -= n;
    }
}

// ---- WAV file output ----

namespace {

void Put16(std::string& out, uint16_t v) {
    out.push_back(char(v & 0xff));
    out.push_back(char(v >> 8));
}

void Put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xff));
}

constexpr uint32_t kHeaderSize = 44;
constexpr uint32_t kBytesPerFrame = 2 * AudioMixer::kOutputChannels;
// The largest data chunk a RIFF size field can describe.
constexpr int64_t kMaxDataBytes = 0xffffffffLL - (kHeaderSize - 8);

std::string Header(uint32_t dataBytes) {
    std::string h;
    h += "RIFF";
    Put32(h, kHeaderSize - 8 + dataBytes);
    h += "WAVEfmt ";
    Put32(h, 16);
    Put16(h, 1); // PCM
    Put16(h, AudioMixer::kOutputChannels);
    Put32(h, AudioMixer::kOutputRate);
    Put32(h, AudioMixer::kOutputRate * kBytesPerFrame);
    Put16(h, kBytesPerFrame);
    Put16(h, 16);
    h += "data";
    Put32(h, dataBytes);
    return h;
}

} // namespace

std::unique_ptr<WavFileSink> WavFileSink::Create(const std::string& path, std::string* error) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (error) *error = "cannot write " + path + ": " + Files::ErrnoText(errno);
        return nullptr;
    }
    if (!Files::WriteFully(fd, Header(0))) {
        if (error) *error = "cannot write " + path + ": " + Files::ErrnoText(errno);
        ::close(fd);
        return nullptr;
    }
    return std::unique_ptr<WavFileSink>(new WavFileSink(fd, path));
}

WavFileSink::~WavFileSink() {
    Flush();
    if (mFd >= 0) ::close(mFd);
}

void WavFileSink::Fail(const char* what, int err) {
    if (bOk) Log::Error("cannot write " + mPath + " (" + what + "): " + Files::ErrnoText(err));
    bOk = false;
}

void WavFileSink::Write(std::span<const float> frames) {
    if (!bOk) return;
    int64_t count = static_cast<int64_t>(frames.size()) / AudioMixer::kOutputChannels;
    if ((mFrames + count) * kBytesPerFrame > kMaxDataBytes) {
        Fail("the file would pass the 4 GB a WAV file can hold", EFBIG);
        return;
    }
    mBuffer.clear();
    mBuffer.reserve(frames.size() * 2);
    for (float v : frames) {
        // Full scale is 32768, as decoders read 16-bit samples; +1.0 itself becomes the top value.
        long s = std::lround(double(v) * 32768.0);
        Put16(mBuffer, static_cast<uint16_t>(static_cast<int16_t>(std::clamp<long>(s, -32768, 32767))));
    }
    if (!Files::WriteFully(mFd, mBuffer)) {
        Fail("samples", errno);
        return;
    }
    mFrames += count;
}

void WavFileSink::Flush() {
    if (mFd < 0) return;
    std::string header = Header(static_cast<uint32_t>(mFrames * kBytesPerFrame));
    if (::pwrite(mFd, header.data(), header.size(), 0) != static_cast<ssize_t>(header.size())) Fail("header", errno);
}

} // namespace engine
