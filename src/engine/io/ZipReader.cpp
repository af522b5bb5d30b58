/*
 * Opens a ZIP archive over a buffer in memory and hands out its entries by index. Open stores the
 * bytes in the reader and lets libzip read them there; GetEntry then describes an entry from the
 * directory, and OpenEntry starts a stream whose Read delivers the data in pieces. Failures come
 * back as null, false or -1 with libzip's text. An EntryStream holds a handle into the reader's
 * archive, so it must be let go before the reader.
 */
#include "engine/io/ZipReader.h"

#include <zip.h>

namespace engine {
namespace {
// Copies the text, because libzip's string belongs to the error object and does not outlive
// zip_error_fini.
std::string ErrorText(zip_error_t* error) {
    const char* text = zip_error_strerror(error);
    return text ? text : "unknown error";
}
} // namespace

std::unique_ptr<ZipReader> ZipReader::Open(std::string bytes, std::string* error) {
    // libzip takes no bytes at all for an archive without entries; a download that came back empty is not one.
    constexpr size_t kEndRecordSize = 22;
    // An end record without a comment takes 22 bytes, so nothing shorter can be an archive, while
    // exactly 22 can be a valid one with no entries.
    if (bytes.size() < kEndRecordSize) {
        if (error) *error = "not a readable ZIP archive: " + std::to_string(bytes.size()) + " bytes are too few";
        return nullptr;
    }
    std::unique_ptr<ZipReader> reader(new ZipReader());
    // The move must come before the source is made: moving a short string can change the address
    // of its bytes, and libzip keeps the pointer.
    reader->mBytes = std::move(bytes);
    zip_error_t zerror;
    zip_error_init(&zerror);
    zip_source_t* source = zip_source_buffer_create(reader->mBytes.data(), reader->mBytes.size(), 0, &zerror);
    if (source) {
        reader->mArchive = zip_open_from_source(source, ZIP_RDONLY, &zerror);
        if (!reader->mArchive) zip_source_free(source); // an archive that opened owns its source
    }
    if (!reader->mArchive) {
        if (error) *error = "not a readable ZIP archive: " + ErrorText(&zerror);
        zip_error_fini(&zerror);
        return nullptr;
    }
    zip_error_fini(&zerror);
    zip_int64_t count = zip_get_num_entries(reader->mArchive, 0);
    reader->mCount = count > 0 ? static_cast<size_t>(count) : 0;
    return reader;
}

ZipReader::~ZipReader() {
    // Closes without writing anything. This body runs before mBytes is destroyed, so the buffer
    // outlives the archive.
    if (mArchive) zip_discard(mArchive);
}

bool ZipReader::GetEntry(size_t index, Entry& out, std::string* error) const {
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(mArchive, index, 0, &st) != 0) {
        if (error) *error = "entry " + std::to_string(index) + ": " + ErrorText(zip_get_error(mArchive));
        return false;
    }
    // libzip marks the fields it filled in st.valid; the others become empty or 0 here, so a
    // reused Entry keeps no old values.
    out.name = (st.valid & ZIP_STAT_NAME) && st.name ? st.name : "";
    out.bDirectory = !out.name.empty() && out.name.back() == '/';
    out.size = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    out.compressedSize = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : 0;
    out.crc = (st.valid & ZIP_STAT_CRC) ? st.crc : 0;
    return true;
}

std::unique_ptr<ZipReader::EntryStream> ZipReader::OpenEntry(size_t index, std::string* error) {
    zip_file_t* file = zip_fopen_index(mArchive, index, 0);
    if (!file) {
        if (error) *error = ErrorText(zip_get_error(mArchive));
        return nullptr;
    }
    const char* name = zip_get_name(mArchive, index, 0);
    return std::unique_ptr<EntryStream>(new EntryStream(file, name ? name : ""));
}

ZipReader::EntryStream::~EntryStream() {
    if (mFile) zip_fclose(mFile);
}

int64_t ZipReader::EntryStream::Read(void* out, size_t capacity) {
    // libzip compares the CRC at the end of the data, so earlier pieces may already be out when a
    // mismatch gives -1. An entry is known to be whole once Read has returned 0.
    zip_int64_t n = zip_fread(mFile, out, capacity);
    if (n < 0) {
        mError = ErrorText(zip_file_get_error(mFile));
        return -1;
    }
    return n;
}

} // namespace engine
