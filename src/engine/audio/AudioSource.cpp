/*
 * Holds the playback state of audio sources and the list of living ones that the mixer walks.
 * Play, Pause and Stop only set flags and the position; sound is made when the mixer next runs,
 * reads them and writes the advanced position back, or calls FinishPlaying when a clip ends
 * without looping.
 */
#include "engine/audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/AudioMixer.h"
#include "engine/core/ComponentRegistry.h"

namespace engine {
namespace {

std::vector<AudioSource*>& Sources() {
    // Never freed, so a source destroyed during program exit can still take itself off the list.
    static auto* all = new std::vector<AudioSource*>;
    return *all;
}

constexpr int64_t kRate = AudioMixer::kOutputRate;

} // namespace

AudioSource::AudioSource() {
    AudioMixer::Join();
    Sources().push_back(this);
}

AudioSource::~AudioSource() { std::erase(Sources(), this); }

const std::vector<AudioSource*>& AudioSource::All() { return Sources(); }

void AudioSource::SetClip(Handle<AudioClip> clip) {
    mClip = clip;
    bPlaying = false;
    bPaused = false;
    mPosition = 0;
}

void AudioSource::SetVolume(float value) { mVolume = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f); }

void AudioSource::Play() {
    mPosition = 0;
    bPaused = false;
    bPlaying = mClip.Get() != nullptr;
}

void AudioSource::Stop() {
    bPlaying = false;
    bPaused = false;
    mPosition = 0;
}

void AudioSource::Pause() {
    // Ignored on a stopped source, so no stale pause flag is left behind.
    if (bPlaying) bPaused = true;
}

void AudioSource::UnPause() { bPaused = false; }

void AudioSource::FinishPlaying() { Stop(); }

float AudioSource::time() const {
    AudioClip* c = mClip.Get();
    if (!c || c->frequency() <= 0) return 0.0f;
    // Dividing by kRate gives clip frames, then by the clip's rate seconds: frame 24000 of a 48000
    // Hz clip reads 0.5.
    return static_cast<float>(double(mPosition) / double(kRate) / c->frequency());
}

void AudioSource::SetTime(float seconds) {
    AudioClip* c = mClip.Get();
    if (!c || !std::isfinite(seconds)) return;
    // Bounding the seconds first keeps a huge value from overflowing the rounding; SetTimeSamples
    // then clamps to the last frame.
    SetTimeSamples(
        static_cast<int64_t>(std::llround(std::clamp(double(seconds), 0.0, c->length() + 1.0) * c->frequency())));
}

int64_t AudioSource::timeSamples() const { return mPosition / kRate; }

void AudioSource::SetTimeSamples(int64_t frame) {
    AudioClip* c = mClip.Get();
    if (!c) return;
    // The last position inside the clip; a clip with no frames has only the start.
    int64_t last = std::max<int64_t>(c->samples() - 1, 0);
    // Frame 250 of a 100-frame clip becomes 99, stored as 99 * 44100.
    mPosition = std::clamp<int64_t>(frame, 0, last) * kRate;
}

void AudioSource::Awake() {
    if (playOnAwake) Play();
}

// A disabled source, or one on an inactive object, is not heard and does not resume by itself.
void AudioSource::OnDisable() { Stop(); }

std::unique_ptr<Component> AudioSource::Clone(CloneContext& ctx) const {
    (void)ctx; // the clip is an asset: the copy plays the same one
    // The constructor lists the copy with the mixer; playing state and position are not copied, so
    // it starts stopped at zero.
    auto copy = std::make_unique<AudioSource>();
    copy->mClip = mClip;
    copy->mVolume = mVolume;
    copy->loop = loop;
    copy->playOnAwake = playOnAwake;
    copy->mute = mute;
    return copy;
}

VASKOR_COMPONENT(AudioSource, "AudioSource",
                 f.Property("clip", &AudioSource::clipHandle, &AudioSource::SetClip, "AudioClip");
                 f.Property("volume", &AudioSource::volume, &AudioSource::SetVolume);
                 f.Field("loop", &AudioSource::loop); f.Field("playOnAwake", &AudioSource::playOnAwake);
                 f.Field("mute", &AudioSource::mute);)

void RegisterAudioComponents() {}

} // namespace engine
