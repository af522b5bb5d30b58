/*
 * Turns serialized descriptor sets into a pool of protobuf types that can be looked up by name and
 * used to make messages. The list of file protos is the source and the pool is derived from it:
 * Load and the removal of one type edit a copy of the list and hand it to Rebuild, which replaces
 * both members only when every file was built. A failed change therefore leaves the old types in
 * place. Descriptors belong to the pool they came from, so whoever uses them must hold that pool.
 */
#include "scripting/pb/PbTypes.h"

#include <climits>
#include <unordered_map>
#include <utility>

#include "scripting/pb/PbWireCheck.h"

namespace Vaskor {

namespace pb = google::protobuf;

namespace {

// Keeps the first error of a build, which is the one that explains the rest.
class FirstError : public pb::DescriptorPool::ErrorCollector {
public:
    void AddError(const std::string& filename, const std::string& elementName, const pb::Message*, ErrorLocation,
                  const std::string& message) override {
        if (!mText.empty()) return;
        mText = filename + ": ";
        if (!elementName.empty()) mText += elementName + ": ";
        mText += message;
    }
    const std::string& Text() const { return mText; }

private:
    std::string mText;
};

// Lists a type before the types inside it, and its nested messages before its own enums. A message
// Outer with a nested Inner and an enum Mode gives .Outer, .Outer.Inner, .Outer.Mode.
void AddMessageTypes(const pb::Descriptor* type, std::vector<PbTypes::TypeInfo>& out) {
    out.push_back({"." + type->full_name(), type->name(), type->options().map_entry() ? "map" : "message"});
    for (int i = 0; i < type->nested_type_count(); ++i) AddMessageTypes(type->nested_type(i), out);
    for (int i = 0; i < type->enum_type_count(); ++i) {
        const pb::EnumDescriptor* e = type->enum_type(i);
        out.push_back({"." + e->full_name(), e->name(), "enum"});
    }
}

// The list a message type's proto sits in, and its index there, found by walking down from the file.
std::pair<pb::RepeatedPtrField<pb::DescriptorProto>*, int> LocateMessage(pb::FileDescriptorProto& file,
                                                                         const pb::Descriptor* type) {
    std::vector<int> indices;
    // Walks outwards and inserts at the front, so the indices end up outermost first. For the
    // second message nested in the file's third one they are {2, 1}: the loop below steps into the
    // nested list of message 2, and the result is that list with index 1.
    for (const pb::Descriptor* d = type; d; d = d->containing_type()) indices.insert(indices.begin(), d->index());
    pb::RepeatedPtrField<pb::DescriptorProto>* list = file.mutable_message_type();
    for (std::size_t i = 0; i + 1 < indices.size(); ++i) list = list->Mutable(indices[i])->mutable_nested_type();
    return {list, indices.back()};
}

} // namespace

std::string_view PbBareName(std::string_view name) {
    if (!name.empty() && name.front() == '.') name.remove_prefix(1);
    return name;
}

const pb::Descriptor* PbPool::FindMessage(std::string_view name) const {
    return mPool.FindMessageTypeByName(std::string(PbBareName(name)));
}

const pb::EnumDescriptor* PbPool::FindEnum(std::string_view name) const {
    return mPool.FindEnumTypeByName(std::string(PbBareName(name)));
}

// New() makes a separate message that the caller owns, but it still relies on the factory and the
// pool, so this PbPool has to outlive it.
std::unique_ptr<pb::Message> PbPool::NewMessage(const pb::Descriptor* type) {
    return std::unique_ptr<pb::Message>(mFactory.GetPrototype(type)->New());
}

PbTypes::PbTypes() : mCurrent(std::make_shared<PbPool>()) {}

std::string PbTypes::Load(std::string_view bytes) {
    // The parser takes the length as an int, so a larger size has to be refused before the cast
    // below.
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) return "descriptor set larger than 2 GiB";
    pb::FileDescriptorSet set;
    // A partial parse accepts missing required fields, so these are no failure here. The wire
    // check runs only to explain a failure; when it finds nothing to name, a general text is used.
    if (!set.ParsePartialFromArray(bytes.data(), static_cast<int>(bytes.size()))) {
        std::string why = PbWireCheck::Check(pb::FileDescriptorSet::descriptor(), bytes);
        return "malformed descriptor set: " + (why.empty() ? std::string("cannot be parsed") : why);
    }

    std::vector<pb::FileDescriptorProto> files = tFile;
    std::unordered_map<std::string, std::size_t> byName;
    for (std::size_t i = 0; i < files.size(); ++i) byName[files[i].name()] = i;
    bool changed = false;
    // When a name occurs twice in the set the last version wins, as the first is already in byName
    // by then.
    for (const pb::FileDescriptorProto& file : set.file()) {
        if (file.name().empty()) return "a file of the descriptor set has no name";
        auto found = byName.find(file.name());
        if (found == byName.end()) {
            byName[file.name()] = files.size();
            files.push_back(file);
            changed = true;
        } else if (files[found->second].SerializeAsString() != file.SerializeAsString()) {
            files[found->second] = file;
            changed = true;
        }
    }
    // Without a change there is no rebuild, so the current pool and the descriptors taken from it
    // stay in use.
    if (!changed) return "";
    return Rebuild(std::move(files));
}

void PbTypes::Clear() {
    tFile.clear();
    mCurrent = std::make_shared<PbPool>();
}

std::string PbTypes::Clear(std::string_view typeName) {
    const pb::Descriptor* message = mCurrent->FindMessage(typeName);
    const pb::EnumDescriptor* enumType = message ? nullptr : mCurrent->FindEnum(typeName);
    if (!message && !enumType) return "";
    const pb::FileDescriptor* owner = message ? message->file() : enumType->file();

    std::vector<pb::FileDescriptorProto> files = tFile;
    pb::FileDescriptorProto* file = nullptr;
    for (pb::FileDescriptorProto& f : files) {
        if (f.name() == owner->name()) file = &f;
    }
    if (!file) return "";
    if (message) {
        auto [list, index] = LocateMessage(*file, message);
        list->DeleteSubrange(index, 1);
    } else if (const pb::Descriptor* parent = enumType->containing_type()) {
        auto [list, index] = LocateMessage(*file, parent);
        list->Mutable(index)->mutable_enum_type()->DeleteSubrange(enumType->index(), 1);
    } else {
        file->mutable_enum_type()->DeleteSubrange(enumType->index(), 1);
    }
    // A field that still names the removed type makes the new pool refuse its file, which is how
    // remaining uses are found. The descriptors above belong to the old pool, which a successful
    // rebuild may release.
    std::string why = Rebuild(std::move(files));
    if (!why.empty()) return "'." + std::string(PbBareName(typeName)) + "' is still in use: " + why;
    return "";
}

std::vector<PbTypes::TypeInfo> PbTypes::Types() const {
    std::vector<TypeInfo> out;
    for (const pb::FileDescriptorProto& proto : tFile) {
        const pb::FileDescriptor* file = mCurrent->mPool.FindFileByName(proto.name());
        if (!file) continue;
        for (int i = 0; i < file->message_type_count(); ++i) AddMessageTypes(file->message_type(i), out);
        for (int i = 0; i < file->enum_type_count(); ++i) {
            const pb::EnumDescriptor* e = file->enum_type(i);
            out.push_back({"." + e->full_name(), e->name(), "enum"});
        }
    }
    return out;
}

std::string PbTypes::Rebuild(std::vector<pb::FileDescriptorProto> files) {
    // Built from scratch, since a DescriptorPool cannot drop or replace a file it already holds.
    auto next = std::make_shared<PbPool>();
    std::unordered_map<std::string, std::size_t> byName;
    for (std::size_t i = 0; i < files.size(); ++i) byName[files[i].name()] = i;

    // Files are built after their imports. The walk keeps its own stack, as an import chain in a
    // descriptor set from outside may be as long as the set itself.
    enum class Mark { None, Open, Built };
    // None is not reached yet, Open is on the stack waiting for its imports, Built is in the pool.
    // Meeting an Open file again means that it imports itself, directly or through others.
    std::vector<Mark> marks(files.size(), Mark::None);
    for (std::size_t root = 0; root < files.size(); ++root) {
        if (marks[root] == Mark::Built) continue;
        std::vector<std::pair<std::size_t, int>> stack{{root, 0}}; // file, next import to visit
        marks[root] = Mark::Open;
        while (!stack.empty()) {
            auto& [index, nextImport] = stack.back();
            const pb::FileDescriptorProto& file = files[index];
            if (nextImport < file.dependency_size()) {
                const std::string& import = file.dependency(nextImport++);
                auto found = byName.find(import);
                if (found == byName.end()) return file.name() + ": imports \"" + import + "\", which is not loaded";
                if (marks[found->second] == Mark::Open)
                    return file.name() + ": import cycle through \"" + import + "\"";
                if (marks[found->second] == Mark::None) {
                    marks[found->second] = Mark::Open;
                    stack.emplace_back(found->second, 0);
                }
                // emplace_back may have moved the stack's elements, so index and nextImport must
                // be fetched again before their next use.
                continue;
            }
            // The imports of this file are in the pool by now, which the build needs to resolve
            // the names it takes from them.
            FirstError errors;
            if (!next->mPool.BuildFileCollectingErrors(file, &errors))
                return errors.Text().empty() ? file.name() + ": cannot be built" : errors.Text();
            marks[index] = Mark::Built;
            stack.pop_back();
        }
    }
    // No error can be returned past this point, so the list and the pool change together.
    tFile = std::move(files);
    mCurrent = std::move(next);
    return "";
}

} // namespace Vaskor
