/*
 * Loads a two-second horn clip from a bundle built in memory, puts it on sources through JSON
 * templates, and checks the state they start in and how later calls change it. The bundle has to
 * be loaded and the asset makers registered before a template is instantiated, since the template
 * names its clip by asset path. The loop is not stepped here, so positions change through calls on
 * the source and not through mixing.
 */
#include "engine/audio/AudioSource.h"

#include <gtest/gtest.h>

#include "AssetFiles.h"
#include "engine/bundle/AssetBundle.h"
#include "engine/bundle/BundleWriter.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/ObjectTemplate.h"

namespace {
using namespace engine;

// Serves both as the name of the bundle entry and as the $asset reference in the templates, and
// the two must match for the clip to be found.
const std::string kHorn = "Assets/Vaskor/Audio/horn.wav";

// Lowest byte first, as WAV wants: 8000 is 0x1F40 and goes out as 40 1F. Bits above the sixteenth
// are dropped.
void Put16(std::string& out, uint32_t v) {
    out.push_back(char(v & 0xff));
    out.push_back(char((v >> 8) & 0xff));
}
void Put32(std::string& out, uint32_t v) {
    Put16(out, v & 0xffff);
    Put16(out, v >> 16);
}

// A mono 16-bit WAV of `frames` frames at 8000 Hz.
std::string MonoWav(uint32_t frames) {
    std::string w = "RIFF";
    // 36 is the header that follows this field: 4 for WAVE, 24 for the format chunk and 8 for the
    // data chunk's own header. 16000 frames give 32036 here and 32000 at the data chunk.
    Put32(w, 36 + frames * 2);
    w += "WAVEfmt ";
    Put32(w, 16);
    Put16(w, 1);
    Put16(w, 1);
    Put32(w, 8000);
    // Bytes per second, 8000 frames of 2 bytes; it must agree with the frame size and bit depth
    // written next.
    Put32(w, 16000);
    Put16(w, 2);
    Put16(w, 16);
    w += "data";
    Put32(w, frames * 2);
    for (uint32_t i = 0; i < frames; ++i) Put16(w, (i * 97) & 0xffff);
    return w;
}

class AudioSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        BundleWriter writer("audio/horn");
        writer.Add(kHorn, AssetType::AudioClip, MonoWav(16000));
        std::string error;
        mBundle = AssetBundle::LoadFromMemory(writer.ToBytes(), "audio/horn", &error);
        // A fatal failure here keeps the test body from running, but TearDown still runs, hence
        // its null check.
        ASSERT_TRUE(mBundle) << error;
    }
    void TearDown() override {
        if (mBundle) mBundle->Unload(true);
    }
    // The fields are pasted in as raw JSON, so they must form a complete object. On a parse
    // failure the error is reported and null returned, which callers check before use.
    static std::unique_ptr<ObjectTemplate> Parse(const std::string& fields) {
        std::string error;
        auto t = ObjectTemplate::Parse(R"({"template": 1, "root": {"name": "Horn", "components": [
            {"type": "AudioSource", "fields": )" +
                                           fields + "}]}}",
                                       "Horn.prefab", &error);
        EXPECT_TRUE(t) << error;
        return t;
    }

    // Declared first so that it is destroyed last, after the bundle and the registration helper.
    EngineScope mScope;
    asset_files::AssetObjects mRegistered;
    std::unique_ptr<AssetBundle> mBundle;
};

TEST_F(AudioSourceTest, TemplatesSetTheFieldsAndCopiesKeepThem) {
    auto t = Parse(R"({"clip": {"$asset": ")" + kHorn +
                   R"("}, "volume": 3, "loop": true, "mute": true, "playOnAwake": true})");
    ASSERT_TRUE(t);
    auto* source = t->Instantiate()->GetComponent<AudioSource>();
    ASSERT_NE(source, nullptr);
    ASSERT_NE(source->clip(), nullptr);
    EXPECT_EQ(source->clip()->samples(), 16000);
    EXPECT_FLOAT_EQ(source->clip()->length(), 2.0f);
    EXPECT_EQ(source->volume(), 1.0f) << "a template's volume is clamped like a script's";
    EXPECT_TRUE(source->loop);
    EXPECT_TRUE(source->mute);
    EXPECT_TRUE(source->isPlaying()) << "playOnAwake starts it when it wakes";

    source->SetTime(1.5f);
    // 1.5 s at the clip's own 8000 Hz, not at the mixer's output rate.
    EXPECT_EQ(source->timeSamples(), 12000);
    source->SetTime(5.0f);
    // 5 s would be frame 40000; the last valid one of 16000 is 15999.
    EXPECT_EQ(source->timeSamples(), 15999) << "a position past the end stays inside the clip";

    auto* copy = Instantiate(source->gameObject())->GetComponent<AudioSource>();
    ASSERT_NE(copy, nullptr);
    // The same pointer is expected: a copied object shares the clip.
    EXPECT_EQ(copy->clip(), source->clip());
    EXPECT_EQ(copy->volume(), 1.0f);
    EXPECT_TRUE(copy->loop);
    EXPECT_TRUE(copy->mute);
}

TEST_F(AudioSourceTest, UnsetFieldsGiveAQuietSourceThatWaitsToBePlayed) {
    auto t = Parse(R"({"clip": {"$asset": ")" + kHorn + R"("}})");
    ASSERT_TRUE(t);
    auto* source = t->Instantiate()->GetComponent<AudioSource>();
    ASSERT_NE(source, nullptr);
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(source->volume(), 1.0f);
    EXPECT_FALSE(source->loop);
    EXPECT_FALSE(source->mute);
    EXPECT_EQ(source->pitch(), 1.0f);

    // Disabling stops it; a new clip puts it back at the start, not playing.
    source->Play();
    // Moves to frame 8000 first, so that the return to 0 below proves something.
    source->SetTime(1.0f);
    source->SetEnabled(false);
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(source->timeSamples(), 0);
    source->SetEnabled(true);
    // The source must be playing away from the start again, or clearing the clip would have
    // nothing to undo.
    source->Play();
    source->SetTime(1.0f);
    source->SetClip({});
    EXPECT_FALSE(source->isPlaying());
    EXPECT_EQ(source->time(), 0.0f);
}

} // namespace
