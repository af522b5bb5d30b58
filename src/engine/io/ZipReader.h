#pragma once
// Reads a ZIP archive held in memory (libzip): its entries in order with their names, and each entry's
// data in pieces of the caller's size. A piece whose data does not match the entry's CRC-32 or size is a
// read error, never silent bytes.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct zip;
struct zip_file;

namespace engine {

class ZipReader {
public:
    struct Entry {
        std::string name;
        bool bDirectory = false; // the name ends in "/"
        uint64_t size = 0;       // as declared by the archive
        uint64_t compressedSize = 0;
        uint32_t crc = 0;
    };

    // The entry's data, read front to back.
    class EntryStream {
    public:
        ~EntryStream();
        EntryStream(const EntryStream&) = delete;
        EntryStream& operator=(const EntryStream&) = delete;
        // Up to `capacity` bytes into out: the count read, 0 at the end, -1 on an error (see error()).
        int64_t Read(void* out, size_t capacity);
        const std::string& error() const { return mError; }

    private:
        friend class ZipReader;
        EntryStream(zip_file* file, std::string name) : mFile(file), mName(std::move(name)) {}
        zip_file* mFile;
        std::string mName;
        std::string mError;
    };

    // Takes the archive's bytes. Null with *error ("not a readable ZIP archive: ...") when they are not one.
    static std::unique_ptr<ZipReader> Open(std::string bytes, std::string* error);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    size_t EntryCount() const { return mCount; }
    // False with *error when the archive's directory cannot describe entry `index`.
    bool GetEntry(size_t index, Entry& out, std::string* error) const;
    // Null with *error when the entry's data cannot be opened (unsupported method, damaged header).
    std::unique_ptr<EntryStream> OpenEntry(size_t index, std::string* error);

    size_t ArchiveSize() const { return mBytes.size(); }

private:
    ZipReader() = default;
    std::string mBytes; // libzip reads these in place: they live as long as the archive
    zip* mArchive = nullptr;
    size_t mCount = 0;
};

} // namespace engine
