/*
 * Writes short tones with libsndfile, reads the encoded files back as bytes and hands them to
 * AudioClip::FromBytes, either directly or through an AssetBundle entry. Good files must report
 * the channels, rate and length they were written with, and a lossless one must decode to the sine
 * it was made from. Damaged bytes must give no clip and a message that tells why. The files are
 * made at run time, so the expected values come from the same parameters and formula.
 */
#include "engine/audio/AudioClip.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <random>

#include <sndfile.h>

#include "AssetFiles.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/core/Log.h"
#include "support/TempDir.h"

// libsndfile keeps the Vorbis header state it had begun when an Ogg file's setup headers turn out
// damaged (a fault of the library, about 6 KB per such file); leak checking here is about our code.
extern "C" const char* __lsan_default_suppressions() { return "leak:vorbis_info_init\n"; }

namespace {
using namespace engine;
using testing_support::TempDir;

// A real sound file written by libsndfile: a 440 Hz tone, left channel and right channel at half level.
std::string SoundFile(const TempDir& dir, const std::string& name, int format, int channels, int rate,
                      sf_count_t frames) {
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = format;
    EXPECT_TRUE(sf_format_check(&info)) << name;
    std::string path = (dir / name).string();
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // There is no open file to ask after a failed sf_open, so the null argument fetches the
    // library's last general error.
    EXPECT_TRUE(file) << sf_strerror(nullptr);
    if (!file) return {};
    // Samples are interleaved: frame i, channel c sits at i * channels + c, so in a stereo file
    // frame 3 takes elements 6 and 7.
    std::vector<float> samples(static_cast<size_t>(frames * channels));
    for (sf_count_t i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            samples[static_cast<size_t>(i * channels + c)] =
                static_cast<float>(std::sin(2 * M_PI * 440 * double(i) / rate) * (c == 0 ? 0.8 : 0.4));
    EXPECT_EQ(sf_writef_float(file, samples.data(), frames), frames);
    // Closing must come before the read below, since libsndfile completes the header and writes
    // out what the encoder still holds only then.
    sf_close(file);
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(AudioClipTest, WavOggAndFlacGiveTheirChannelsRateAndLength) {
    TempDir dir;
    struct Case {
        const char* file;
        int format;
        int channels;
        int rate;
        sf_count_t frames;
    } cases[] = {
        {"tone.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 22050, 11025},
        {"mono.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 8000, 12000},
        {"tone.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 2, 44100, 66150},
        {"tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 48000, 24000},
        {"silence.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 16000, 0},
    };
    // The last case has no frames at all: its file is just a header, yet it must still give a
    // clip, with length 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        std::string bytes = SoundFile(dir, c.file, c.format, c.channels, c.rate, c.frames);
        ASSERT_FALSE(bytes.empty());
        std::string error;
        auto clip = AudioClip::FromBytes(bytes, "tone", &error);
        ASSERT_TRUE(clip) << error;
        EXPECT_EQ(clip->channels(), c.channels);
        EXPECT_EQ(clip->frequency(), c.rate);
        EXPECT_EQ(clip->samples(), c.frames);
        // Length is frames over rate, so tone.wav gives 11025 / 22050 = 0.5 seconds and mono.wav
        // 12000 / 8000 = 1.5.
        EXPECT_FLOAT_EQ(clip->length(), float(double(c.frames) / c.rate));
        EXPECT_EQ(clip->bytes().size(), bytes.size()) << "the encoded file is kept as it is";
    }
}

TEST(AudioClipTest, GetDataDecodesTheWholeClip) {
    TempDir dir;
    std::string bytes = SoundFile(dir, "tone.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 2, 8000, 5000);
    auto clip = AudioClip::FromBytes(bytes, "tone", nullptr);
    ASSERT_TRUE(clip);
    std::vector<float> data;
    std::string error;
    ASSERT_TRUE(clip->GetData(data, &error)) << error;
    // 5000 frames of two channels make 10000 floats; the size counts samples, not frames.
    ASSERT_EQ(data.size(), 10000u);
    // These are frame numbers, from the first to the last; frame i has its left sample at 2i and
    // its right at 2i + 1. FLAC loses nothing, so the tolerance only has to cover rounding to 16
    // bits, a step of about 0.00003.
    for (int i : {0, 1, 7, 1234, 4999}) {
        double want = std::sin(2 * M_PI * 440 * i / 8000.0);
        EXPECT_NEAR(data[size_t(i) * 2], want * 0.8, 1e-3) << i;
        EXPECT_NEAR(data[size_t(i) * 2 + 1], want * 0.4, 1e-3) << i;
    }
}

TEST(AudioClipTest, BytesThatDoNotDecodeAreRefused) {
    TempDir dir;
    const std::string wav = SoundFile(dir, "t.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, 8000, 800);
    const std::string ogg = SoundFile(dir, "t.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 8000, 8000);
    // Ten seconds of sound, so that a cut after three quarters still leaves the headers and plenty
    // of audio and loses only the end.
    const std::string music = SoundFile(dir, "m.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 8000, 80000);
    // The fixed seed gives the same damaged bytes on every run, so a failure can be repeated.
    std::mt19937 rng(3);
    std::string noise(2000, '\0');
    for (auto& c : noise) c = static_cast<char>(rng());
    std::string oggBody = ogg;
    // The first 200 bytes stay as written, so the data still begins like an Ogg file, and the
    // reader has to notice the damage further in.
    for (size_t i = 200; i < oggBody.size(); ++i) oggBody[i] = static_cast<char>(rng()); // headers gone
    struct Case {
        const char* what;
        std::string bytes;
        const char* problem;
    } cases[] = {
        {"empty", "", "not an audio file that can be read"},
        {"noise", noise, "not an audio file that can be read"},
        {"text", "RIFF but not really a wave file at all", "not an audio file that can be read"},
        {"WAV cut inside its header", wav.substr(0, 30), "not an audio file that can be read"},
        {"Ogg with its setup pages broken", oggBody, "not an audio file that can be read"},
        // Its last page, which tells the length, is missing: music could not be timed.
        {"Ogg cut short", music.substr(0, music.size() * 3 / 4), "its length is unknown"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(AudioClip::FromBytes(c.bytes, "x", &error));
        // The text is searched for, not compared whole, so the message may carry more detail
        // around it.
        EXPECT_NE(error.find(c.problem), std::string::npos) << error;
    }
}

TEST(AudioClipTest, ClipEntriesOfABundleLoadAsClipsAndABadOneIsNamed) {
    asset_files::AssetObjects registered;
    TempDir dir;
    BundleWriter writer("audio/ui");
    writer.Add("Assets/Vaskor/Art/Audio/click.ogg", AssetType::AudioClip,
               SoundFile(dir, "click.ogg", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 22050, 11025));
    // The writer stores these bytes without decoding them, so the bundle opens normally and the
    // fault shows only when this one asset is loaded.
    writer.Add("Assets/Vaskor/Art/Audio/broken.wav", AssetType::AudioClip, std::string("RIFF....WAVEjunk"));
    auto bundle = AssetBundle::LoadFromMemory(writer.ToBytes(), "audio/ui");
    ASSERT_TRUE(bundle);
    auto* clip = dynamic_cast<AudioClip*>(bundle->LoadAsset("Assets/Vaskor/Art/Audio/click.ogg", "AudioClip"));
    ASSERT_TRUE(clip);
    // The clip's name is the file name without folder and extension, not the path it was asked for
    // by.
    EXPECT_EQ(clip->GetName(), "click");
    EXPECT_STREQ(clip->TypeName(), "AudioClip");
    // 11025 frames at 22050 per second.
    EXPECT_FLOAT_EQ(clip->length(), 0.5f);
    LogCapture log;
    EXPECT_FALSE(bundle->LoadAsset("Assets/Vaskor/Art/Audio/broken.wav"));
    // The bundle supplies its name, the asset and the type; the part after the last colon is the
    // reason AudioClip::FromBytes gives for undecodable bytes.
    EXPECT_TRUE(log.Contains("bundle audio/ui: asset 'Assets/Vaskor/Art/Audio/broken.wav' is not a valid "
                             "audio-clip asset: not an audio file that can be read"))
        << (log.Lines().empty() ? "" : log.Lines()[0].text);
}

} // namespace
