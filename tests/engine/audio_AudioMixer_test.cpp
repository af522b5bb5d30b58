/*
 * Steps the engine loop and checks the exact samples the audio mixer hands to its sink. A test
 * writes a sound file with libsndfile, loads its bytes as a clip, plays it from a source on a new
 * object and steps the loop; the mix lands in a vector or in a WAV file that is read back. The
 * mixer is reached through static calls, so a test opens an EngineScope first, then sets the sink,
 * then steps. Output is 44100 stereo frames a second, so the step length fixes the expected size:
 * 0.1 s gives 4410 frames, 8820 floats.
 */
#include "engine/audio/AudioMixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

#include <sndfile.h>

#include "engine/audio/AudioSource.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Loop.h"
#include "support/TempDir.h"

namespace {
using namespace engine;
using testing_support::TempDir;

// Gives an empty string for a file that cannot be opened; WavSamples catches that with its size
// check.
std::string ReadFile(const std::string& path) {
    // Binary mode matters on Windows, where text mode would change sample bytes that look like
    // line ends.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A sound file written by libsndfile from interleaved samples, returned as its bytes.
template <class Sample>
std::string SoundBytes(const TempDir& dir, int format, int channels, int rate, const std::vector<Sample>& samples) {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = format;
    std::string path = (dir / "clip.snd").string();
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // A failed open leaves no handle to ask, so the null argument asks libsndfile for the error of
    // the last open.
    EXPECT_TRUE(file) << sf_strerror(nullptr);
    if (!file) return {};
    // The sf_writef calls count frames, not samples: 1000 shorts in two channels are 500 frames.
    sf_count_t frames = static_cast<sf_count_t>(samples.size()) / channels;
    // The sample type picks the writer at compile time, since each libsndfile call takes one
    // pointer type. Floats written to a 16-bit format, as the FLAC test does, are scaled by the
    // library.
    if constexpr (std::is_same_v<Sample, short>) {
        EXPECT_EQ(sf_writef_short(file, samples.data(), frames), frames);
    } else {
        EXPECT_EQ(sf_writef_float(file, samples.data(), frames), frames);
    }
    // Closing flushes the data and completes the header, so it has to come before the file is read
    // back.
    sf_close(file);
    return ReadFile(path);
}

// A clip that fails to load is reported here and returned as null, because an ASSERT cannot be
// used in a function that returns a value. The name is what log messages about the clip show.
std::unique_ptr<AudioClip> MakeClip(std::string bytes, const std::string& name) {
    std::string error;
    auto clip = AudioClip::FromBytes(std::move(bytes), name, &error);
    EXPECT_TRUE(clip) << error;
    return clip;
}

// A mono float clip whose sample i is i / 65536: every value is exact, so an output sample tells which
// clip position it came from.
std::unique_ptr<AudioClip> RampClip(const TempDir& dir, int rate, int frames) {
    // Frame numbers must stay below 65536 to keep the ramp under full scale; the longest ramp used
    // here ends at 44099 / 65536, about 0.67.
    std::vector<float> samples(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) samples[size_t(i)] = float(i) / 65536.0f;
    return MakeClip(SoundBytes(dir, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, rate, samples), "ramp");
}

// Keeps every block the mixer writes.
class CaptureSink : public AudioSink {
public:
    // The vectors belong to the test, not the sink, so the test can read them after handing the
    // sink over to the mixer. They must outlive the last write.
    explicit CaptureSink(std::vector<float>* out, std::vector<size_t>* blocks = nullptr) : mOut(out), mBlocks(blocks) {}
    void Write(std::span<const float> frames) override {
        mOut->insert(mOut->end(), frames.begin(), frames.end());
        // Samples come as left and right pairs, so 2940 floats are one block of 1470 frames.
        if (mBlocks) mBlocks->push_back(frames.size() / 2);
    }

private:
    std::vector<float>* mOut;
    std::vector<size_t>* mBlocks;
};

// The clip stays owned by the test; the source gets a handle made from the raw pointer. Null is
// accepted, for a source with nothing to play. Playback does not start until the test calls Play.
AudioSource* NewSource(AudioClip* clip, float volume = 1.0f, bool loop = false) {
    auto* source = GameObject::Create("speaker")->AddComponent<AudioSource>();
    source->SetClip(Handle<AudioClip>(clip));
    source->SetVolume(volume);
    source->loop = loop;
    return source;
}

// The 16-bit samples of a WAV file the mixer wrote, after checking its header describes them.
std::vector<int16_t> WavSamples(const std::string& path) {
    std::string bytes = ReadFile(path);
    EXPECT_GE(bytes.size(), 44u);
    // EXPECT_GE does not stop the function, so this return keeps the fixed header offsets below
    // from reading past a short file.
    if (bytes.size() < 44) return {};
    // Reads four bytes, lowest first. The cast to uint8_t stops a byte of 0x80 or more from being
    // sign-extended: 44100 is stored as 44 AC 00 00 in hex, and a signed AC would spoil the upper
    // bits.
    auto u32 = [&](size_t at) {
        return uint32_t(uint8_t(bytes[at])) | uint32_t(uint8_t(bytes[at + 1])) << 8 |
               uint32_t(uint8_t(bytes[at + 2])) << 16 | uint32_t(uint8_t(bytes[at + 3])) << 24;
    };
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(u32(24), 44100u);
    // The first size field leaves out the 8 bytes before its content, the second the whole 44-byte
    // header. Three stereo frames make 12 data bytes and a file of 56, so the fields hold 48 and
    // 12. The sink must have ended the file before this is called.
    EXPECT_EQ(u32(4), bytes.size() - 8);
    EXPECT_EQ(u32(40), bytes.size() - 44);
    std::vector<int16_t> out((bytes.size() - 44) / 2);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = int16_t(uint16_t(uint8_t(bytes[44 + 2 * i])) | uint16_t(uint8_t(bytes[45 + 2 * i])) << 8);
    // A reader that knows nothing of this writer agrees on the format and length.
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    EXPECT_TRUE(file) << sf_strerror(nullptr);
    if (file) {
        EXPECT_EQ(info.channels, 2);
        EXPECT_EQ(info.samplerate, 44100);
        EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
        EXPECT_EQ(size_t(info.frames) * 2, out.size());
        sf_close(file);
    }
    return out;
}

TEST(AudioMixerTest, HalfVolumeClipIsWrittenToTheWavFileSampleBySample) {
    EngineScope scope;
    TempDir dir;
    // Even values, so half of each is exact; the extremes show full scale survives the round trip.
    std::vector<short> samples;
    // The remainder minus 16000 lies in -16000 to 15999, so doubling stays inside a short. For i =
    // 1 it is (7919 - 16000) * 2 = -16162, heard as -8081 at half volume.
    for (int i = 0; i < 2000; ++i) samples.push_back(short(((i * 7919) % 32000 - 16000) * 2));
    samples[10] = 32766;
    samples[11] = -32768;
    auto clip = MakeClip(SoundBytes(dir, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 44100, samples), "beep");
    std::string path = (dir / "out.wav").string();
    std::string error;
    auto wav = WavFileSink::Create(path, &error);
    ASSERT_TRUE(wav) << error;
    AudioMixer::SetSink(std::move(wav));

    NewSource(clip.get(), 0.5f)->Play();
    // Three steps of 1470 frames make 4410. The 2000-frame clip ends inside the second step, so
    // the change to silence is checked in the middle of a block too.
    Loop::StepFrames(3, 1.0f / 30);
    AudioMixer::SetSink(nullptr); // ends the file

    std::vector<int16_t> out = WavSamples(path);
    ASSERT_EQ(out.size(), 4410u * 2);
    for (size_t i = 0; i < 4410; ++i) {
        int expected = i < samples.size() ? samples[i] / 2 : 0; // silent once the clip has ended
        ASSERT_EQ(out[2 * i], expected) << "left, frame " << i;
        ASSERT_EQ(out[2 * i + 1], expected) << "right, frame " << i;
    }
}

TEST(AudioMixerTest, LoudSourcesTogetherClipInsteadOfWrappingAround) {
    // Left loud positive, right loud negative: two of them sum past full scale on both sides. Both the
    // mixed floats and the file's 16-bit samples stop at full scale.
    std::vector<short> samples;
    // 30000 + 30000 is 60000 against a full scale of 32768, about 1.83. Wrapped into 16 bits it
    // would come out as -5536, a loud click of the wrong sign.
    for (int i = 0; i < 500; ++i) samples.insert(samples.end(), {short(30000), short(-30000)});
    // The float pass shows that the mix is already limited when it reaches the sink; the file pass
    // covers the conversion to 16 bits as well.
    for (bool toFile : {false, true}) {
        EngineScope scope;
        TempDir dir;
        auto clip = MakeClip(SoundBytes(dir, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 44100, samples), "boom");
        std::string path = (dir / "out.wav").string();
        std::vector<float> floats;
        if (toFile)
            AudioMixer::SetSink(WavFileSink::Create(path, nullptr));
        else
            AudioMixer::SetSink(std::make_unique<CaptureSink>(&floats));
        NewSource(clip.get())->Play();
        NewSource(clip.get())->Play();
        Loop::Step(500.0f / 44100);
        // Letting go of the sink ends the WAV file, which has to happen before WavSamples reads
        // it.
        AudioMixer::SetSink(nullptr);

        if (toFile) {
            std::vector<int16_t> out = WavSamples(path);
            ASSERT_EQ(out.size(), 1000u);
            for (size_t i = 0; i < 500; ++i) {
                // The 16-bit range is uneven, so full scale is 32767 upwards and -32768 downwards.
                ASSERT_EQ(out[2 * i], 32767) << i;
                ASSERT_EQ(out[2 * i + 1], -32768) << i;
            }
        } else {
            ASSERT_EQ(floats.size(), 1000u);
            for (size_t i = 0; i < 500; ++i) {
                ASSERT_EQ(floats[2 * i], 1.0f) << i;
                ASSERT_EQ(floats[2 * i + 1], -1.0f) << i;
            }
        }
    }
}

TEST(AudioMixerTest, FrameTimesBecomeWholeSampleFramesWithTheFractionCarried) {
    // Steps of 1.5 frames give 1 and carry 0.5, then reach 2.0 and give 2, and so on. Steps of 0.4
    // add up to 0.4, 0.8 and 1.2, so the third alone writes a frame. At 1/50 s the product is just
    // below 882, and cutting it off plainly would give 881. Half a second is 22050 frames, split
    // as 8192 + 8192 + 5666.
    struct Case {
        int steps;
        float dt;
        std::vector<size_t> blocks; // blocks written (steps that render no frame write nothing)
    } cases[] = {
        {3, 1.0f / 30, {1470, 1470, 1470}},
        {4, 1.5f / 44100, {1, 2, 1, 2}},
        {3, 0.4f / 44100, {1}},
        {5, 1.0f / 50, {882, 882, 882, 882, 882}}, // 1/50 is a hair under 0.02 as a float
        {1, 0.5f, {8192, 8192, 5666}},             // a long frame is written in bounded blocks
    };
    for (const Case& c : cases) {
        // A new scope for each case starts the frame count and the carried fraction at zero;
        // otherwise the 0.2 frame left by the third case would run into the fourth.
        EngineScope scope;
        std::vector<float> out;
        std::vector<size_t> blocks;
        AudioMixer::SetSink(std::make_unique<CaptureSink>(&out, &blocks));
        Loop::StepFrames(c.steps, c.dt);
        EXPECT_EQ(blocks, c.blocks) << c.steps << " x " << c.dt;
        size_t total = 0;
        for (size_t b : c.blocks) total += b;
        // framesMixed counts stereo frames, while the captured vector holds two floats for each.
        EXPECT_EQ(AudioMixer::framesMixed(), int64_t(total));
        EXPECT_EQ(out.size(), total * 2);
    }
}

TEST(AudioMixerTest, PlayStopPauseAndTimeOverSteppedFrames) {
    EngineScope scope;
    TempDir dir;
    // One second of clip, so seeking to 0.5 s lands on frame 22050 and no row runs into the end.
    auto clip = RampClip(dir, 44100, 44100);
    AudioSource* source = NewSource(clip.get());
    std::vector<float> out;
    AudioMixer::SetSink(std::make_unique<CaptureSink>(&out));

    enum class Do { Play, Stop, Pause, UnPause, SeekHalf, Nothing };
    // The rows act on one source in turn, so each depends on the one before and cannot be moved.
    // Pause keeps the position, and UnPause goes on from 4410. Play on a source that is already
    // playing starts over at 0. Stop goes back to 0, and neither UnPause nor Pause wakes a stopped
    // source.
    struct Row {
        Do action;
        bool playing;     // after the action
        int64_t first;    // clip frame heard first in the next 4410-frame step; -1 silent
        int64_t position; // timeSamples after the step
    } rows[] = {
        {Do::Nothing, false, -1, 0},    {Do::Play, true, 0, 4410},       {Do::Pause, false, -1, 4410},
        {Do::Nothing, false, -1, 4410}, {Do::UnPause, true, 4410, 8820}, {Do::SeekHalf, true, 22050, 26460},
        {Do::Play, true, 0, 4410},      {Do::Stop, false, -1, 0},        {Do::UnPause, false, -1, 0},
        {Do::Pause, false, -1, 0},
    };
    int line = 0;
    for (const Row& r : rows) {
        switch (r.action) {
        case Do::Play: source->Play(); break;
        case Do::Stop: source->Stop(); break;
        case Do::Pause: source->Pause(); break;
        case Do::UnPause: source->UnPause(); break;
        case Do::SeekHalf: source->SetTime(0.5f); break;
        case Do::Nothing: break;
        }
        // Checked before the step, so it shows what the action itself did and not what mixing did
        // later.
        EXPECT_EQ(source->isPlaying(), r.playing) << "row " << line;
        // Dropping the earlier samples makes out[0] the first frame of this row's step.
        out.clear();
        Loop::Step(0.1f);
        ASSERT_EQ(out.size(), 4410u * 2) << "row " << line;
        if (r.first < 0) {
            for (float v : out) ASSERT_EQ(v, 0.0f) << "row " << line;
        } else {
            // The first left sample and the last right one pin both ends of the step: after
            // UnPause these are clip frames 4410 and 8819.
            EXPECT_EQ(out[0], float(r.first) / 65536) << "row " << line;
            EXPECT_EQ(out[2 * 4409 + 1], float(r.first + 4409) / 65536) << "row " << line;
        }
        EXPECT_EQ(source->timeSamples(), r.position) << "row " << line;
        EXPECT_FLOAT_EQ(source->time(), float(r.position) / 44100) << "row " << line;
        ++line;
    }
}

TEST(AudioMixerTest, ClipEndStopsAPlainSourceAndWrapsALoopingOne) {
    for (bool loop : {false, true}) {
        EngineScope scope;
        TempDir dir;
        auto clip = RampClip(dir, 44100, 1000);
        std::vector<float> out;
        AudioMixer::SetSink(std::make_unique<CaptureSink>(&out));
        AudioSource* source = NewSource(clip.get(), 1.0f, loop);
        source->Play();
        Loop::Step(1.0f / 30); // 1470 frames: the clip's 1000 and 470 more
        ASSERT_EQ(out.size(), 1470u * 2);
        for (size_t i = 0; i < 1470; ++i) {
            float expected = i < 1000 ? float(i) / 65536 : loop ? float(i - 1000) / 65536 : 0.0f;
            ASSERT_EQ(out[2 * i], expected) << "loop " << loop << ", frame " << i;
        }
        // The looping source has gone 470 frames into its second round, 1470 - 1000. The plain one
        // stops and goes back to 0 instead of staying at 1000.
        EXPECT_EQ(source->isPlaying(), loop);
        EXPECT_EQ(source->timeSamples(), loop ? 470 : 0);
    }
}

TEST(AudioMixerTest, MonoClipAtHalfRateIsResampledLinearlyToBothChannels) {
    for (bool loop : {false, true}) {
        EngineScope scope;
        TempDir dir;
        auto clip = RampClip(dir, 22050, 1000);
        std::vector<float> out;
        AudioMixer::SetSink(std::make_unique<CaptureSink>(&out));
        AudioSource* source = NewSource(clip.get(), 1.0f, loop);
        source->Play();
        Loop::Step(2000.0f / 44100); // the whole clip
        ASSERT_EQ(out.size(), 4000u);
        // Frame 1999 is left out because it lies at clip frame 999.5, past the last sample, where
        // looping changes the result.
        for (size_t j = 0; j < 1999; ++j) {
            // Output frame j lies at clip frame j / 2: odd frames halfway between two ramp samples.
            float expected = float(j) / 2 / 65536;
            ASSERT_FLOAT_EQ(out[2 * j], expected) << j;
            ASSERT_EQ(out[2 * j + 1], out[2 * j]) << j;
        }
        // Past the last clip frame: halfway back to the start when looping, the last frame held if not.
        EXPECT_FLOAT_EQ(out[2 * 1999], loop ? 999.0f / 2 / 65536 : 999.0f / 65536) << loop;
        EXPECT_EQ(source->isPlaying(), loop);
        // Both end at 0 for different reasons: the looping source has wrapped exactly once, the
        // plain one was put back when it stopped.
        EXPECT_EQ(source->timeSamples(), 0);
    }
}

TEST(AudioMixerTest, ClipsAtOtherRatesFollowTheirOwnTime) {
    // Output frame j lies at clip frame j * rate / 44100; on a ramp linear interpolation is exact.
    for (int rate : {8000, 22050, 48000, 88200, 96000}) {
        EngineScope scope;
        TempDir dir;
        // Long enough for the fastest rate: at 96000 Hz, 1000 output frames use about 2177 clip
        // frames, so no clip ends during the step.
        auto clip = RampClip(dir, rate, 4000);
        std::vector<float> out;
        AudioMixer::SetSink(std::make_unique<CaptureSink>(&out));
        AudioSource* source = NewSource(clip.get());
        source->Play();
        Loop::Step(1000.0f / 44100);
        ASSERT_EQ(out.size(), 2000u);
        // One clip frame is a ramp step of about 1.5e-5, so the tolerance of 1e-7 allows an error
        // of less than a hundredth of a clip frame.
        for (int j = 0; j < 1000; ++j)
            ASSERT_NEAR(out[size_t(j) * 2], double(j) * rate / 44100 / 65536, 1e-7) << rate << " Hz, frame " << j;
        // The position is cut down to a whole clip frame: at 8000 Hz, 181.4 reads as 181.
        EXPECT_EQ(source->timeSamples(), int64_t(1000) * rate / 44100) << rate;
    }
}

TEST(AudioMixerTest, SourceWithoutClipIsSilentAndBreaksNothing) {
    EngineScope scope;
    std::vector<float> out;
    AudioMixer::SetSink(std::make_unique<CaptureSink>(&out));
    AudioSource* source = NewSource(nullptr);
    source->Play();
    source->SetTime(2.0f);
    source->Pause();
    source->UnPause();
    // Play and UnPause do not count as playing when there is no clip, and the seek to 2 s leaves
    // the time at 0.
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(source->time(), 0.0f);
    Loop::StepFrames(2, 0.05f);
    // The mixer writes silence for the full frame time even with nothing to play, so the output
    // keeps its length.
    ASSERT_EQ(out.size(), 4410u * 2);
    for (float v : out) ASSERT_EQ(v, 0.0f);
}

TEST(AudioMixerTest, ClipThatStopsDecodingLogsItsNameOnceAndStaysSilent) {
    EngineScope scope;
    TempDir dir;
    std::vector<float> samples(44100);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = float(std::sin(double(i) * 0.05) * 0.5);
    // A FLAC file cut short: its header still promises the whole second, its data ends early.
    std::string bytes = SoundBytes(dir, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 44100, samples);
    // The first third keeps the header, so the clip still loads and the failure shows up later,
    // when playback decodes it.
    auto clip = MakeClip(bytes.substr(0, bytes.size() / 3), "broken_horn");
    ASSERT_TRUE(clip);
    std::vector<float> out;
    AudioMixer::SetSink(std::make_unique<CaptureSink>(&out));
    // Capturing starts after the clip is loaded, so the count below covers playback alone.
    LogCapture log;
    AudioSource* a = NewSource(clip.get());
    // Two sources share the clip and two steps are run, so a message per source or per frame would
    // be counted more than once.
    AudioSource* b = NewSource(clip.get());
    a->Play();
    b->Play();
    Loop::StepFrames(2, 0.05f);
    EXPECT_FALSE(a->isPlaying());
    EXPECT_FALSE(b->isPlaying());
    // Nothing of the clip is heard, not even from the part of the file before the cut.
    for (float v : out) ASSERT_EQ(v, 0.0f);
    int errors = 0;
    for (const auto& line : log.Lines())
        if (line.level == LogLevel::Error) {
            ++errors;
            EXPECT_NE(line.text.find("\"broken_horn\""), std::string::npos) << line.text;
        }
    EXPECT_EQ(errors, 1);
}

TEST(AudioMixerTest, VolumeIsClampedAndMuteSilencesWithoutStopping) {
    // NaN fails every comparison, so an ordinary clamp would pass it on into the mix; it has to
    // come out as 0.
    struct Case {
        float set;
        float volume;
    } cases[] = {{0.25f, 0.25f},
                 {-1.0f, 0.0f},
                 {2.0f, 1.0f},
                 {std::numeric_limits<float>::quiet_NaN(), 0.0f},
                 {std::numeric_limits<float>::infinity(), 1.0f}};
    EngineScope scope;
    AudioSource* source = NewSource(nullptr);
    for (const Case& c : cases) {
        source->SetVolume(c.set);
        EXPECT_EQ(source->volume(), c.volume) << c.set;
    }

    TempDir dir;
    auto clip = RampClip(dir, 44100, 44100);
    std::vector<float> out;
    AudioMixer::SetSink(std::make_unique<CaptureSink>(&out));
    AudioSource* muted = NewSource(clip.get());
    muted->mute = true;
    muted->Play();
    Loop::Step(0.1f);
    EXPECT_TRUE(muted->isPlaying());
    // A muted source still moves through its clip, so unmuting would pick it up where it would
    // have been, not where it fell silent.
    EXPECT_EQ(muted->timeSamples(), 4410);
    for (float v : out) ASSERT_EQ(v, 0.0f);
}

TEST(AudioMixerTest, ResetEndsTheWavFileAndClearsTheCarry) {
    TempDir dir;
    std::string path = (dir / "run.wav").string();
    {
        // No SetSink(nullptr) here: the end of the scope alone must end the file. The folder is
        // declared outside, so the file is still there to be read.
        EngineScope scope;
        AudioMixer::SetSink(WavFileSink::Create(path, nullptr));
        Loop::StepFrames(2, 1.5f / 44100); // 3 frames
    }
    EXPECT_EQ(WavSamples(path).size(), 6u);
    EXPECT_EQ(AudioMixer::sink(), nullptr);
    EXPECT_EQ(AudioMixer::framesMixed(), 0);

    std::string error;
    // A missing folder is not created; Create gives back null and puts the reason in the error
    // string.
    EXPECT_FALSE(WavFileSink::Create((dir / "missing" / "x.wav").string(), &error));
    EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
}

} // namespace
