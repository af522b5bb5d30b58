#pragma once
// Plays an audio clip on its object: which clip, how loud, whether it loops. Set in scenes and
// templates under the type name "AudioSource". The engine's mixer (engine/audio/AudioMixer.h) moves
// every playing source on by each frame's game time; a source with no clip, or with a clip that does
// not decode, is silent. Holds its clip weakly; as a declared asset field it counts as in use while
// the source lives. Main thread only.
#include <cstdint>
#include <vector>

#include "engine/audio/AudioClip.h"
#include "engine/core/Component.h"

namespace engine {

class AudioSource : public Component {
public:
    AudioSource();
    ~AudioSource() override;
    const char* TypeName() const override { return "AudioSource"; }

    // A new clip stops the source and puts it back at the start.
    AudioClip* clip() const { return mClip.Get(); }
    Handle<AudioClip> clipHandle() const { return mClip; }
    void SetClip(Handle<AudioClip> clip);

    // 0..1; values outside are clamped, and a value that is not a number is taken as 0.
    float volume() const { return mVolume; }
    void SetVolume(float value);

    bool loop = false;
    // Plays when the source wakes; off by default because scripts make most sources and play them.
    bool playOnAwake = false;
    // A muted source goes on playing (its time moves) but is not heard.
    bool mute = false;
    // Playback speed is fixed: the mixer plays every clip at its own rate.
    float pitch() const { return 1.0f; }

    // From the start of the clip. Without a clip nothing plays.
    void Play();
    // Back to the start, not playing.
    void Stop();
    // Keeps the position; UnPause goes on from there.
    void Pause();
    void UnPause();
    bool isPlaying() const { return bPlaying && !bPaused; }

    // Position in the clip in seconds and in sample frames of the clip. Setting it moves the
    // position (clamped to the clip) without changing whether it plays.
    float time() const;
    void SetTime(float seconds);
    int64_t timeSamples() const;
    void SetTimeSamples(int64_t frame);

    std::unique_ptr<Component> Clone(CloneContext& ctx) const override;

    // Every audio source that exists (enabled or not, on any object), oldest first.
    static const std::vector<AudioSource*>& All();

    // The mixer's side. The position is kept in clip frames times the output rate, so a clip at any
    // sample rate steps by an exact whole number per output frame and never drifts.
    int64_t MixPosition() const { return mPosition; }
    void SetMixPosition(int64_t position) { mPosition = position; }
    // The clip ended (not looping) or cannot play: stopped and back at the start.
    void FinishPlaying();

protected:
    void Awake() override;
    void OnDisable() override;

private:
    Handle<AudioClip> mClip;
    float mVolume = 1.0f;
    bool bPlaying = false;
    bool bPaused = false;
    int64_t mPosition = 0;
};

// Keeps the by-name registration in programs that only ever meet the type in scenes and templates;
// RegisterAudioAssets calls it. Again is harmless.
void RegisterAudioComponents();

} // namespace engine
