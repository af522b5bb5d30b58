#pragma once
// The protocol buffer types one script state knows: the descriptor files loaded so far, the
// descriptor pool built from them and the factory of dynamic messages over that pool.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <google/protobuf/descriptor.h>
#include <google/protobuf/descriptor.pb.h>
#include <google/protobuf/dynamic_message.h>

namespace Vaskor {

// One built generation of the types. Callers hold it by shared pointer, so an encode or decode
// that is running keeps its generation alive even when the types are loaded or cleared meanwhile.
class PbPool {
public:
    PbPool() : mFactory(&mPool) {}
    PbPool(const PbPool&) = delete;
    PbPool& operator=(const PbPool&) = delete;

    const google::protobuf::DescriptorPool& Pool() const { return mPool; }
    google::protobuf::MessageFactory* Factory() { return &mFactory; }

    // Type names are full names, with or without a leading ".". Null when there is no such type.
    const google::protobuf::Descriptor* FindMessage(std::string_view name) const;
    const google::protobuf::EnumDescriptor* FindEnum(std::string_view name) const;

    // A new, empty message of a type of this pool.
    std::unique_ptr<google::protobuf::Message> NewMessage(const google::protobuf::Descriptor* type);

private:
    friend class PbTypes;
    google::protobuf::DescriptorPool mPool;
    google::protobuf::DynamicMessageFactory mFactory;
};

class PbTypes {
public:
    struct TypeInfo {
        std::string mName;     // full name with a leading "."
        std::string mBaseName; // the last part of the name
        const char* mKind;     // "message", "enum" or "map" (the entry type of a map field)
    };

    PbTypes();

    // Adds the files of a serialized FileDescriptorSet. Imports resolve against the files of the same
    // set and those loaded before. A file whose name is already loaded replaces the loaded one (an
    // identical one is skipped), so new versions of the types can be loaded over old ones. Returns ""
    // on success, else the reason; on failure the loaded types stay exactly as they were.
    std::string Load(std::string_view bytes);

    // Forgets every type.
    void Clear();
    // Removes one message or enum type (with the types nested in it). "" when it is gone or was never
    // loaded, else why it cannot be removed (another loaded type uses it); then nothing changes.
    std::string Clear(std::string_view typeName);

    std::shared_ptr<PbPool> Current() const { return mCurrent; }
    // Every message, map entry and enum type, file by file in load order, outer types first.
    std::vector<TypeInfo> Types() const;
    std::size_t FileCount() const { return tFile.size(); }

private:
    std::string Rebuild(std::vector<google::protobuf::FileDescriptorProto> files);

    std::vector<google::protobuf::FileDescriptorProto> tFile; // in load order, names unique
    std::shared_ptr<PbPool> mCurrent;
};

// A type name without its leading ".".
std::string_view PbBareName(std::string_view name);

} // namespace Vaskor
