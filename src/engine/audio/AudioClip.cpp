/*
 * Reads encoded audio held in memory through libsndfile, both to check a clip and to decode it
 * whole. FromBytes opens the bytes, checks the header, decodes a short probe and only then builds
 * the clip around those same bytes. GetData opens them afresh on each call, so a clip keeps no
 * decoder and no read position between calls. Both go through Open, whose handle reads through the
 * caller's MemoryFile: that and the bytes must outlive the handle.
 */
#include "engine/audio/AudioClip.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

#include <sndfile.h>

namespace engine {
namespace {

// libsndfile reads the clip straight from its bytes in memory.
struct MemoryFile {
    const uint8_t* data;
    sf_count_t size;
    sf_count_t position = 0;
};

sf_count_t Length(void* user) { return static_cast<MemoryFile*>(user)->size; }

sf_count_t Seek(sf_count_t offset, int whence, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    // With size 100 and position 40, SEEK_END with -10 gives 90, while SEEK_CUR with -50 would
    // land at -10 and is refused, leaving the position as it was.
    sf_count_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? file->position : file->size;
    // Past the end is allowed (reads there give nothing); before the start, or overflowing, is not.
    if (offset < -base || (offset > 0 && offset > SF_COUNT_MAX - base)) return -1;
    file->position = base + offset;
    return file->position;
}

sf_count_t Read(void* out, sf_count_t count, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    // A short read marks the end: with size 100 and position 90, a request for 20 copies 10 bytes,
    // and the next one returns 0.
    if (count <= 0 || file->position >= file->size) return 0;
    sf_count_t n = std::min(count, file->size - file->position);
    std::memcpy(out, file->data + file->position, static_cast<size_t>(n));
    file->position += n;
    return n;
}

sf_count_t Write(const void*, sf_count_t, void*) { return 0; }

sf_count_t Tell(void* user) { return static_cast<MemoryFile*>(user)->position; }

SF_VIRTUAL_IO kMemoryIo = {&Length, &Seek, &Read, &Write, &Tell};

struct CloseFile {
    void operator()(SNDFILE* file) const { sf_close(file); }
};
using File = std::unique_ptr<SNDFILE, CloseFile>;

File Open(const std::string& bytes, MemoryFile& memory, SF_INFO& info, std::string* error) {
    memory = {reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<sf_count_t>(bytes.size())};
    info = {};
    File file(sf_open_virtual(&kMemoryIo, SFM_READ, &info, &memory));
    // No handle exists after a failed open, so the null argument asks libsndfile for the error of
    // the open itself.
    if (!file && error) *error = std::string("not an audio file that can be read (") + sf_strerror(nullptr) + ")";
    return file;
}

// Frames read when a clip is made, to know its data decodes at all.
constexpr sf_count_t kProbeFrames = 1024;

} // namespace

std::unique_ptr<AudioClip> AudioClip::FromBytes(std::string bytes, std::string name, std::string* error) {
    auto fail = [error](std::string problem) -> std::unique_ptr<AudioClip> {
        if (error) *error = std::move(problem);
        return nullptr;
    };
    MemoryFile memory{};
    SF_INFO info{};
    File file = Open(bytes, memory, info, error);
    if (!file) return nullptr;
    if (info.channels <= 0 || info.samplerate <= 0) return fail("its header gives no channels or no sample rate");
    if (info.frames < 0 || info.frames == SF_COUNT_MAX) return fail("its length is unknown");
    // A clip of zero frames is valid and has nothing to probe. Otherwise one decoded frame is
    // enough to pass.
    if (info.frames > 0) {
        sf_count_t want = std::min(info.frames, kProbeFrames);
        std::vector<float> probe(static_cast<size_t>(want) * static_cast<size_t>(info.channels));
        sf_count_t got = sf_readf_float(file.get(), probe.data(), want);
        if (got <= 0) {
            const char* why = sf_strerror(file.get());
            return fail(std::string("its data does not decode") + (why && *why ? std::string(" (") + why + ")" : ""));
        }
    }
    // All decoding must be finished here, because file reads through a pointer into bytes, which
    // this moves away.
    std::unique_ptr<AudioClip> clip(new AudioClip(std::move(name), std::move(bytes)));
    clip->mChannels = info.channels;
    clip->mFrequency = info.samplerate;
    clip->mSamples = info.frames;
    return clip;
}

bool AudioClip::GetData(std::vector<float>& out, std::string* error) const {
    out.clear();
    MemoryFile memory{};
    SF_INFO info{};
    File file = Open(mData, memory, info, error);
    if (!file) return false;
    // In blocks: the header's frame count is not trusted for an allocation.
    std::vector<float> block(4096 * static_cast<size_t>(info.channels));
    for (;;) {
        sf_count_t got = sf_readf_float(file.get(), block.data(), 4096);
        if (got <= 0) break;
        // got counts frames, not floats: a last block of 100 stereo frames adds 200 values.
        out.insert(out.end(), block.begin(), block.begin() + static_cast<ptrdiff_t>(got * info.channels));
    }
    // With 10000 stereo frames promised and 16384 floats decoded, 8192 frames is too few, so the
    // call fails but out keeps them.
    if (static_cast<int64_t>(out.size() / static_cast<size_t>(info.channels)) < mSamples) {
        if (error)
            *error = "its data stops decoding after " + std::to_string(out.size() / info.channels) + " of " +
                     std::to_string(mSamples) + " frames";
        return false;
    }
    return true;
}

} // namespace engine
