/*
 * Turns a JSON description of an object tree into live engine objects, and writes live objects
 * back in the same form. Reading checks the text once and fills flat arrays of nodes, components
 * and asset references that point to one another by index. A build then walks these arrays: it
 * resolves assets, creates objects and components, sets field values, and activates the roots
 * last. Links between objects travel as array indices, which a build maps to the new copies and
 * the writer maps to name paths. After parsing, only the cached asset handles change.
 */
#include "engine/core/ObjectTemplate.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <initializer_list>
#include <map>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "engine/core/AssetLinks.h"
#include "engine/core/ComponentRegistry.h"
#include "engine/core/GameObject.h"
#include "engine/core/Layers.h"
#include "engine/core/Log.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Transform.h"

namespace engine {
namespace {

using json = nlohmann::json;

// Which transform values a file sets; the others keep the defaults of a new object.
enum TransformBit : uint16_t {
    // Each bit says that the key was present, so a value of 0 given in the file differs from one
    // left out. A rect that gives only "scale" and "pivot" ends with 4 + 128 = 132.
    kPosition = 1 << 0,
    kRotation = 1 << 1,
    kScale = 1 << 2,
    kAnchorMin = 1 << 3,
    kAnchorMax = 1 << 4,
    kAnchoredPosition = 1 << 5,
    kSizeDelta = 1 << 6,
    kPivot = 1 << 7,
};

// A checked value waiting to be applied on each build. The descriptor is borrowed from its
// component type, so it must outlive the template.
struct FieldSet {
    const FieldDescriptor* field;
    FieldValue value;
};

// Describes one component to create. The type pointer is borrowed, and node is an index into
// Parsed::nodes that serves to name the owning object in messages.
struct ComponentSpec {
    const ComponentType* type; // for the transform slot: Transform or RectTransform
    bool enabled = true;
    uint32_t node = 0;
    std::vector<FieldSet> fields;
};

// Stands for one reference rather than one asset: two fields that name the same path get two
// slots, each able to warn about its own field.
struct AssetSlot {
    std::string path;
    std::string typeName;
    uint32_t node = 0;
    std::string field; // "Type.field", for the warning
    // Mutable so that a const template can fill it during a build. The handle is weak, so an asset
    // destroyed since then reads null and is resolved again by the next build.
    mutable Handle<Object> cached;
};

// One object of the file. Its index in Parsed::nodes is also the index that object links carry and
// the index of its copy during a build.
struct Node {
    std::string name;
    std::string tag;
    std::string path; // names from the root, for messages
    int layer = 0;
    bool active = true;
    // Set when the file uses "rect". It selects the transform type at creation, and ApplyTransform
    // relies on it for its cast.
    bool rect = false;
    // Index of the parent, or -1 for a root. It is smaller than the node's own index, because a
    // parent is stored before its children are read.
    int32_t parent = -1;
    // TransformBit mask of the values below that came from the file; the build ignores a value
    // whose bit is clear.
    uint16_t set = 0;
    Vector3 position{};
    Quaternion rotation{};
    Vector3 scale{1, 1, 1};
    Vector2 anchorMin{}, anchorMax{}, anchoredPosition{}, sizeDelta{}, pivot{};
    // The node owns the range from firstComponent up to, but not including, firstComponent +
    // componentCount. If the first node has two components, it owns slots 0 to 2 with a count of
    // 3, and the next node starts at 3.
    uint32_t firstComponent = 0; // its transform slot; its components follow
    uint32_t componentCount = 0; // the transform slot included
};

// The deepest nesting of arrays and objects, found before the JSON parser sees the text.
int JsonDepth(std::string_view text, int limit) {
    // Counts in a loop, so its own stack use does not grow with the nesting. Brackets are not
    // matched by kind: a stray closer can take the depth below zero, and the parser then rejects
    // the text.
    int depth = 0;
    int deepest = 0;
    bool inString = false;
    bool escaped = false;
    for (char ch : text) {
        if (inString) {
            // Escapes matter because an escaped quote does not end the string. After two
            // backslashes the second one counts as escaped, so a quote that follows does end it.
            // Brackets inside strings are skipped this way.
            if (escaped)
                escaped = false;
            else if (ch == '\\')
                escaped = true;
            else if (ch == '"')
                inString = false;
            continue;
        }
        if (ch == '"') {
            inString = true;
        } else if (ch == '[' || ch == '{') {
            if (++depth > deepest) deepest = depth;
            // The caller only compares with the limit, so one level too many is enough. With a
            // limit of 2, "[[[[" returns 3 at the third bracket.
            if (deepest > limit) return deepest;
        } else if (ch == ']' || ch == '}') {
            --depth;
        }
    }
    return deepest;
}

// For messages only: quotes and control characters inside the text are not escaped.
std::string Quote(std::string_view s) { return "\"" + std::string(s) + "\""; }

// Words for the "got ..." part of an error. Integers are tested before numbers because the JSON
// library counts an integer as a number too.
std::string Describe(const json& v) {
    if (v.is_array()) return "an array of " + std::to_string(v.size());
    if (v.is_number_integer()) return "an integer";
    if (v.is_number()) return "a number";
    if (v.is_boolean()) return "a boolean";
    if (v.is_string()) return "a string";
    if (v.is_null()) return "null";
    return "an object";
}

// Reads exactly n numbers into out, which must have room for them. On failure some of out may
// already be overwritten, so callers must give up on the value when this returns false.
bool NumberArray(const json& v, size_t n, float* out) {
    if (!v.is_array() || v.size() != n) return false;
    for (size_t i = 0; i < n; ++i) {
        if (!v[i].is_number()) return false;
        double d = v[i].get<double>();
        // A double such as 1e39 is valid JSON but exceeds the float maximum of about 3.4e38, and
        // converting it would be undefined. Writing the test as a negated comparison makes NaN
        // fail as well.
        if (!(std::fabs(d) <= FLT_MAX)) return false;
        out[i] = static_cast<float>(d);
    }
    return true;
}

// Number of floats a vector-like kind has in the file. Other kinds give 0, so ask only for the
// kinds listed here.
size_t VectorSize(FieldKind kind) {
    switch (kind) {
    case FieldKind::Vector2: return 2;
    case FieldKind::Vector3: return 3;
    case FieldKind::Vector4:
    case FieldKind::Color:
    case FieldKind::Quaternion: return 4;
    default: return 0;
    }
}

} // namespace

// Entries refer to one another by index and not by pointer, because the vectors reallocate while
// the reader fills them. Later code depends on the positions, so nothing may be reordered or
// removed after reading.
struct ObjectTemplate::Parsed {
    std::vector<Node> nodes; // parents before children, children in file order
    std::vector<ComponentSpec> components;
    std::vector<AssetSlot> assets;
    std::vector<uint32_t> roots;
};

namespace {

// Reads one text and is then done, since its state is not reset. The first pass walks the objects
// and records nodes, components and paths; the second reads the fields. The first failure sets
// mError and unwinds through false returns.
class Reader {
public:
    Reader(const std::string& source, bool scene) : mSource(source), bScene(scene) {}

    // Hands over the parsed data, or returns null and fills error. After a failure the half-filled
    // arrays stay with the reader and go away with it.
    std::unique_ptr<ObjectTemplate::Parsed> Read(std::string_view text, std::string& error) {
        if (!ReadDocument(text)) {
            error = mError;
            return nullptr;
        }
        return std::move(mParsed);
    }

private:
    // Points into the JSON document that is local to ReadDocument, so an entry must be used before
    // that method returns. The component is kept as an index because its array is still growing.
    struct PendingFields {
        uint32_t component;
        const json* fields;
    };

    // Returns false so that a caller can record the message and stop in a single return statement.
    bool Fail(std::string message) {
        mError = mSource + ": " + std::move(message);
        return false;
    }
    bool FailAt(const std::string& path, const std::string& message) { return Fail(path + ": " + message); }

    // The size and depth checks come before parsing, so the parser does not receive a text beyond
    // either limit.
    bool ReadDocument(std::string_view text) {
        if (text.size() > ObjectTemplate::kMaxBytes)
            return Fail("the file is " + std::to_string(text.size()) + " bytes, more than the " +
                        std::to_string(ObjectTemplate::kMaxBytes) + " a template may have");
        if (JsonDepth(text, ObjectTemplate::kMaxJsonDepth) > ObjectTemplate::kMaxJsonDepth)
            return Fail("values nest deeper than " + std::to_string(ObjectTemplate::kMaxJsonDepth) + " levels");
        json doc;
        try {
            doc = json::parse(text.begin(), text.end());
        } catch (const json::exception& e) {
            std::string what = e.what();
            // The library starts its messages with a tag such as "[json.exception.parse_error.101]
            // ". Only the words after the first "] " are kept; a message without the tag stays
            // whole.
            if (size_t close = what.find("] "); what.starts_with("[json.") && close != std::string::npos)
                what = what.substr(close + 2);
            return Fail("not valid JSON: " + what);
        }
        mParsed = std::make_unique<ObjectTemplate::Parsed>();
        const char* kind = bScene ? "scene" : "template";
        if (!doc.is_object()) return Fail(std::string("a ") + kind + " file must hold a JSON object");
        auto version = doc.find(kind);
        if (version == doc.end())
            return Fail(std::string("not a ") + kind + " file (no " + Quote(kind) + " version key)");
        // The version must be an integer, so 1.0 is refused just as 2 is.
        if (!version->is_number_integer() || version->get<int64_t>() != 1)
            return Fail(std::string(kind) + " version " + version->dump() + " is not supported (this reader knows 1)");
        const char* rootsKey = bScene ? "roots" : "root";
        // Unknown keys are errors at this level and below, so a misspelt key is reported instead
        // of being silently ignored.
        for (auto it = doc.begin(); it != doc.end(); ++it)
            if (it.key() != kind && it.key() != rootsKey) return Fail("unknown key " + Quote(it.key()));
        auto roots = doc.find(rootsKey);
        if (roots == doc.end()) return Fail(std::string("no ") + Quote(rootsKey));
        if (bScene) {
            if (!roots->is_array()) return Fail("\"roots\" must be an array of objects");
            // Depth counts from 1 at a root, so the limit includes the root's own level. The last
            // argument names the object in messages until its real name is known.
            for (size_t i = 0; i < roots->size(); ++i)
                if (!ReadObject((*roots)[i], -1, 1, "", "roots[" + std::to_string(i) + "]")) return false;
        } else {
            if (!ReadObject(*roots, -1, 1, "", "root")) return false;
        }
        // Runs while doc is still alive, which the pointers in mPending require. Only now are the
        // paths and component counts of all nodes complete.
        for (const PendingFields& p : mPending)
            if (!ReadFields(p)) return false;
        return true;
    }

    // Stores the object, then its components, then descends into its children, which gives parents
    // the lower indices. A root A with children B and D, where B has a child C, is stored as A, B,
    // C, D with indices 0 to 3.
    bool ReadObject(const json& j, int32_t parent, int depth, const std::string& parentPath,
                    const std::string& placeholder) {
        // Stands in for the path while the name is missing or invalid, for example
        // "Root/children[2]".
        std::string fallback = parentPath.empty() ? placeholder : parentPath + "/" + placeholder;
        if (!j.is_object()) return FailAt(fallback, "an object must be a JSON object, not " + Describe(j));
        auto name = j.find("name");
        if (name == j.end()) return FailAt(fallback, "object without a \"name\"");
        if (!name->is_string()) return FailAt(fallback, "\"name\" must be a string");
        Node node;
        node.name = name->get<std::string>();
        node.path = parentPath.empty() ? node.name : parentPath + "/" + node.name;
        node.parent = parent;
        const std::string& path = node.path;
        if (depth > ObjectTemplate::kMaxObjectDepth)
            return FailAt(path,
                          "objects nest deeper than " + std::to_string(ObjectTemplate::kMaxObjectDepth) + " levels");
        // Tested before the node is added, so a file may hold exactly kMaxObjects objects.
        if (mParsed->nodes.size() >= ObjectTemplate::kMaxObjects)
            return FailAt(path, "more than " + std::to_string(ObjectTemplate::kMaxObjects) + " objects");

        static const std::initializer_list<std::string_view> kKeys = {"name",      "active", "tag",        "layer",
                                                                      "transform", "rect",   "components", "children"};
        for (auto it = j.begin(); it != j.end(); ++it)
            if (std::find(kKeys.begin(), kKeys.end(), it.key()) == kKeys.end())
                return FailAt(path, "unknown key " + Quote(it.key()));

        // A missing optional key leaves the default from Node; a present key of the wrong type is
        // an error and is not converted.
        if (auto v = j.find("active"); v != j.end()) {
            if (!v->is_boolean()) return FailAt(path, "\"active\" must be true or false");
            node.active = v->get<bool>();
        }
        if (auto v = j.find("tag"); v != j.end()) {
            if (!v->is_string() || v->get_ref<const std::string&>().empty())
                return FailAt(path, "\"tag\" must be a non-empty string");
            node.tag = v->get<std::string>();
        }
        if (auto v = j.find("layer"); v != j.end()) {
            if (v->is_number_integer()) {
                int64_t layer = v->get<int64_t>();
                if (layer < 0 || layer >= LayerMask::kCount)
                    return FailAt(path, "layer " + std::to_string(layer) + " is outside 0..31");
                node.layer = static_cast<int>(layer);
            } else if (v->is_string()) {
                // A negative result is taken to mean that no layer has this name. Names are
                // resolved while reading, so the template keeps only the number.
                node.layer = LayerMask::NameToLayer(v->get<std::string>());
                if (node.layer < 0) return FailAt(path, "no layer is named " + Quote(v->get<std::string>()));
            } else {
                return FailAt(path, "\"layer\" must be a layer number or name");
            }
        }
        auto transform = j.find("transform");
        auto rect = j.find("rect");
        // An object has a single transform slot, so the two keys exclude each other. With neither,
        // it gets a plain transform with default values.
        if (transform != j.end() && rect != j.end()) return FailAt(path, "has both \"transform\" and \"rect\"");
        if (transform != j.end() && !ReadTransform(*transform, node, false)) return false;
        if (rect != j.end()) {
            node.rect = true;
            if (!ReadTransform(*rect, node, true)) return false;
        }

        // Taken before the push, so it is the position the node is about to get. The code below
        // goes through this index because adding children can move the nodes in memory.
        uint32_t index = static_cast<uint32_t>(mParsed->nodes.size());
        node.firstComponent = static_cast<uint32_t>(mParsed->components.size());
        // References in a scene use the full path from a root. In a template they are relative to
        // the root: the root is "", its child is "Body" and a grandchild is "Body/Hand".
        std::string refPath = bScene ? node.path : (parent < 0 ? "" : RefPathOf(parent, node.name));
        mByPath.emplace(refPath, index); // the first of same-named siblings wins, as Find does
        mRefPath.push_back(refPath);
        ComponentSpec slot;
        // The transform takes the node's first slot, so a component reference can point to it like
        // any other component. Find can return null, which ReadLink allows for.
        slot.type = ComponentRegistry::Find(node.rect ? "RectTransform" : "Transform");
        slot.node = index;
        mParsed->components.push_back(std::move(slot));
        if (parent < 0) mParsed->roots.push_back(index);
        mParsed->nodes.push_back(std::move(node));

        if (auto list = j.find("components"); list != j.end()) {
            if (!list->is_array()) return FailAt(path, "\"components\" must be an array");
            for (const json& c : *list)
                if (!ReadComponent(c, index)) return false;
        }
        // Must be set after the node's own components and before its children, whose components go
        // into the same array and would otherwise be counted here.
        mParsed->nodes[index].componentCount =
            static_cast<uint32_t>(mParsed->components.size()) - mParsed->nodes[index].firstComponent;

        if (auto children = j.find("children"); children != j.end()) {
            if (!children->is_array()) return FailAt(path, "\"children\" must be an array");
            // A copy, because the recursive calls add nodes and may reallocate the array that
            // holds the original string.
            std::string myPath = mParsed->nodes[index].path;
            for (size_t i = 0; i < children->size(); ++i)
                if (!ReadObject((*children)[i], static_cast<int32_t>(index), depth + 1, myPath,
                                "children[" + std::to_string(i) + "]"))
                    return false;
        }
        return true;
    }

    // An empty parent path belongs to a template's root, so the name is returned without a leading
    // slash. The parent's entry must already be in mRefPath.
    std::string RefPathOf(int32_t parent, const std::string& name) const {
        const std::string& up = mRefPath[static_cast<size_t>(parent)];
        return up.empty() ? name : up + "/" + name;
    }

    // Looks up each key in a small table that gives the expected length, the destination and the
    // bit to set. Values go straight into the node, which the caller has not stored yet.
    bool ReadTransform(const json& t, Node& node, bool rect) {
        const char* key = rect ? "rect" : "transform";
        if (!t.is_object()) return FailAt(node.path, Quote(key) + " must be an object");
        struct Slot {
            const char* name;
            size_t n;
            float* out;
            uint16_t bit;
        };
        // Each destination is the address of the first component, and NumberArray writes the rest
        // behind it. This relies on x, y, z and w being adjacent floats in that order.
        std::vector<Slot> slots = {{"position", 3, &node.position.x, kPosition},
                                   {"rotation", 4, &node.rotation.x, kRotation},
                                   {"scale", 3, &node.scale.x, kScale}};
        if (rect) {
            // Erases by place, so "position" must remain the first entry of the table.
            slots.erase(slots.begin()); // a rect's place is its anchored position
            slots.push_back({"anchorMin", 2, &node.anchorMin.x, kAnchorMin});
            slots.push_back({"anchorMax", 2, &node.anchorMax.x, kAnchorMax});
            slots.push_back({"anchoredPosition", 2, &node.anchoredPosition.x, kAnchoredPosition});
            slots.push_back({"sizeDelta", 2, &node.sizeDelta.x, kSizeDelta});
            slots.push_back({"pivot", 2, &node.pivot.x, kPivot});
        }
        for (auto it = t.begin(); it != t.end(); ++it) {
            const Slot* slot = nullptr;
            for (const Slot& s : slots)
                if (it.key() == s.name) slot = &s;
            if (!slot) return FailAt(node.path, Quote(key) + " has an unknown key " + Quote(it.key()));
            if (!NumberArray(*it, slot->n, slot->out))
                return FailAt(node.path, Quote(key) + "." + slot->name + " must be an array of " +
                                             std::to_string(slot->n) + " numbers, not " + Describe(*it));
            // Set only after the value has been read in full, so a set bit means that the stored
            // numbers are valid.
            node.set |= slot->bit;
        }
        return true;
    }

    // Checks and stores a component of the node that is being read. Its fields are only queued,
    // since they may refer to objects further down the file.
    bool ReadComponent(const json& c, uint32_t nodeIndex) {
        const std::string& path = mParsed->nodes[nodeIndex].path;
        if (!c.is_object()) return FailAt(path, "a component must be a JSON object, not " + Describe(c));
        for (auto it = c.begin(); it != c.end(); ++it)
            if (it.key() != "type" && it.key() != "enabled" && it.key() != "fields")
                return FailAt(path, "unknown key " + Quote(it.key()) + " in a component");
        auto type = c.find("type");
        if (type == c.end() || !type->is_string()) return FailAt(path, "component without a \"type\" string");
        const std::string& typeName = type->get_ref<const std::string&>();
        // The slot for the transform exists already; accepting one here would give the object a
        // second.
        if (typeName == "Transform" || typeName == "RectTransform")
            return FailAt(path, Quote(typeName) + " is set with \"transform\" or \"rect\", not as a component");
        const ComponentType* entry = ComponentRegistry::Find(typeName);
        if (!entry) return FailAt(path, "unknown component type " + Quote(typeName));
        ComponentSpec spec;
        spec.type = entry;
        spec.node = nodeIndex;
        if (auto enabled = c.find("enabled"); enabled != c.end()) {
            if (!enabled->is_boolean()) return FailAt(path, Quote(typeName) + ": \"enabled\" must be true or false");
            spec.enabled = enabled->get<bool>();
        }
        if (!entry->AllowMultiple()) {
            const Node& node = mParsed->nodes[nodeIndex];
            // Scanning to the end of the array covers just this node, because its children have
            // not been read yet. componentCount cannot serve as the bound, as it is still 0 here.
            for (size_t i = node.firstComponent; i < mParsed->components.size(); ++i)
                if (mParsed->components[i].type == entry)
                    return FailAt(path, "component " + Quote(typeName) + " may be added only once to an object");
        }
        uint32_t index = static_cast<uint32_t>(mParsed->components.size());
        mParsed->components.push_back(std::move(spec));
        if (auto fields = c.find("fields"); fields != c.end()) {
            if (!fields->is_object()) return FailAt(path, Quote(typeName) + ": \"fields\" must be an object");
            mPending.push_back({index, &*fields});
        }
        return true;
    }

    // Fields are read once every object is known, so references may point forward.
    bool ReadFields(const PendingFields& p) {
        // The reference stays valid through the loop because reading fields adds to the asset list
        // but not to the components.
        ComponentSpec& spec = mParsed->components[p.component];
        const std::string& path = mParsed->nodes[spec.node].path;
        // The JSON type used for reading keeps object keys sorted, so fields are stored, and later
        // applied, in name order and not in file order.
        for (auto it = p.fields->begin(); it != p.fields->end(); ++it) {
            const FieldDescriptor* field = spec.type->FindField(it.key());
            if (!field) return FailAt(path, "component " + Quote(spec.type->name) + " has no field " + Quote(it.key()));
            const FieldInfo& info = field->Info();
            std::string label = "field " + Quote(spec.type->name + "." + info.name);
            FieldValue value;
            // A single value is stored as a list of one item, and isList keeps the two apart. A
            // plain 5 gives one item with isList false, while [] gives no items with isList true.
            value.isList = info.isList;
            if (info.isList) {
                if (!it->is_array())
                    return FailAt(path, label + " wants a list of " + std::string(FieldKindName(info.kind)) + ", got " +
                                            Describe(*it));
                value.items.reserve(it->size());
                for (const json& element : *it) {
                    value.items.emplace_back();
                    if (!ReadScalar(*field, element, value.items.back(), spec, label)) return false;
                }
            } else {
                value.items.emplace_back();
                if (!ReadScalar(*field, *it, value.items.back(), spec, label)) return false;
            }
            // The descriptor is stored with the value, so a build needs no lookup by name.
            spec.fields.push_back({field, std::move(value)});
        }
        return true;
    }

    // Converts one JSON value, or one element of a list, to the field's kind. Types are strict: a
    // string "1" is not a number, and 2.0 is not an integer.
    bool ReadScalar(const FieldDescriptor& field, const json& v, FieldScalar& out, const ComponentSpec& spec,
                    const std::string& label) {
        const FieldInfo& info = field.Info();
        const std::string& path = mParsed->nodes[spec.node].path;
        // Fails with the expected and the actual kind; like Fail, it yields false for the caller
        // to return.
        auto wrongKind = [&] {
            return FailAt(path, label + " wants " + std::string(FieldKindName(info.kind)) + ", got " + Describe(v));
        };
        switch (info.kind) {
        case FieldKind::Bool:
            if (!v.is_boolean()) return wrongKind();
            out = v.get<bool>();
            return true;
        case FieldKind::Int:
        case FieldKind::Enum: {
            // An enum value may be given by name or by number. A name is turned into its number
            // here, and an unknown name fails with the list of accepted ones.
            if (info.kind == FieldKind::Enum && v.is_string()) {
                const std::string& name = v.get_ref<const std::string&>();
                for (const auto& [n, value] : info.enumValues)
                    if (n == name) {
                        out = value;
                        return true;
                    }
                std::string names;
                for (const auto& [n, value] : info.enumValues) names += (names.empty() ? "" : ", ") + n;
                return FailAt(path, label + ": " + Quote(name) + " is not one of " +
                                        (names.empty() ? std::string("its names (it takes numbers only)") : names));
            }
            if (!v.is_number_integer()) return wrongKind();
            // Caught before the conversion to a signed number: 9223372036854775808 is one above
            // INT64_MAX and would otherwise turn negative and could pass a range check.
            if (v.is_number_unsigned() && v.get<uint64_t>() > static_cast<uint64_t>(INT64_MAX))
                return FailAt(path, label + ": " + v.dump() + " is outside " + std::to_string(info.minInt) + ".." +
                                        std::to_string(info.maxInt));
            int64_t n = v.get<int64_t>();
            if (n < info.minInt || n > info.maxInt)
                return FailAt(path, label + ": " + std::to_string(n) + " is outside " + std::to_string(info.minInt) +
                                        ".." + std::to_string(info.maxInt));
            // If the enum lists names, a number must match one of their values. Without names, any
            // number within minInt..maxInt is accepted.
            if (info.kind == FieldKind::Enum && !info.enumValues.empty()) {
                bool known = false;
                for (const auto& [name, value] : info.enumValues) known = known || value == n;
                if (!known) return FailAt(path, label + ": " + std::to_string(n) + " is not one of its values");
            }
            out = n;
            return true;
        }
        case FieldKind::Float:
        case FieldKind::Double: {
            if (!v.is_number()) return wrongKind();
            double d = v.get<double>();
            // The value is kept as a double for both kinds, but a Float must fit into a float.
            // Integers are accepted too.
            if (info.kind == FieldKind::Float && !(std::fabs(d) <= FLT_MAX))
                return FailAt(path, label + ": " + v.dump() + " is outside the float range");
            out = d;
            return true;
        }
        case FieldKind::String:
            if (!v.is_string()) return wrongKind();
            out = v.get<std::string>();
            return true;
        case FieldKind::Vector2:
        case FieldKind::Vector3:
        case FieldKind::Vector4:
        case FieldKind::Color:
        case FieldKind::Quaternion: {
            // The buffer has room for the longest kind; VectorSize says how many of its elements
            // are read and used.
            float f[4] = {0, 0, 0, 0};
            size_t n = VectorSize(info.kind);
            if (!NumberArray(v, n, f))
                return FailAt(path, label + " wants " + std::string(FieldKindName(info.kind)) + " (an array of " +
                                        std::to_string(n) + " numbers), got " + Describe(v));
            switch (info.kind) {
            case FieldKind::Vector2: out = Vector2{f[0], f[1]}; break;
            case FieldKind::Vector3: out = Vector3{f[0], f[1], f[2]}; break;
            case FieldKind::Vector4: out = Vector4{f[0], f[1], f[2], f[3]}; break;
            case FieldKind::Color: out = Color{f[0], f[1], f[2], f[3]}; break;
            default: out = Quaternion{f[0], f[1], f[2], f[3]}; break;
            }
            return true;
        }
        case FieldKind::Object:
        case FieldKind::Component:
        case FieldKind::Asset: return ReadLink(field, v, out, spec, label);
        }
        // Reached only for a kind that has no case above.
        return wrongKind();
    }

    // Accepts null or an object with one reference key: "$object" or "$component" with an object
    // path, or "$asset" with an asset path. The result is an index into nodes, components or
    // assets, according to the field's kind.
    bool ReadLink(const FieldDescriptor& field, const json& v, FieldScalar& out, const ComponentSpec& spec,
                  const std::string& label) {
        const FieldInfo& info = field.Info();
        const std::string& path = mParsed->nodes[spec.node].path;
        if (v.is_null()) {
            out = FieldLink{};
            return true;
        }
        const char* key = info.kind == FieldKind::Object      ? "$object"
                          : info.kind == FieldKind::Component ? "$component"
                                                              : "$asset";
        auto ref = v.is_object() ? v.find(key) : v.end();
        if (!v.is_object() || ref == v.end())
            return FailAt(path, label + " wants " + std::string(FieldKindName(info.kind)) + " ({" + Quote(key) +
                                    ": ...} or null), got " + Describe(v));
        // Only a component reference may carry a second key, "type", to say which component of the
        // object is meant.
        for (auto it = v.begin(); it != v.end(); ++it)
            if (it.key() != key && !(info.kind == FieldKind::Component && it.key() == "type"))
                return FailAt(path, label + ": unknown key " + Quote(it.key()) + " in a reference");
        if (!ref->is_string()) return FailAt(path, label + ": " + Quote(key) + " must be a string");
        const std::string& target = ref->get_ref<const std::string&>();

        if (info.kind == FieldKind::Asset) {
            if (target.empty()) return FailAt(path, label + ": empty asset path");
            AssetSlot slot;
            slot.path = target;
            slot.typeName = info.typeName;
            slot.node = spec.node;
            slot.field = spec.type->name + "." + info.name;
            // The size before the push is the index of the new slot. Whether the asset exists is
            // not checked here: a build that cannot find it leaves the field null and logs a
            // warning.
            out = FieldLink{static_cast<int32_t>(mParsed->assets.size())};
            mParsed->assets.push_back(std::move(slot));
            return true;
        }
        // In a template an empty path is valid and means the root, because the root is registered
        // under "".
        auto found = mByPath.find(target);
        if (found == mByPath.end()) return FailAt(path, label + ": no object at path " + Quote(target));
        const Node& node = mParsed->nodes[found->second];
        if (info.kind == FieldKind::Object) {
            out = FieldLink{static_cast<int32_t>(found->second)};
            return true;
        }

        // Stays empty when the file names no type, which changes the search below from matching by
        // name to matching by fit.
        std::string wanted;
        if (auto type = v.find("type"); type != v.end()) {
            if (!type->is_string()) return FailAt(path, label + ": \"type\" must be a string");
            wanted = type->get<std::string>();
        }
        // Takes the first match in slot order, and the transform comes first. Without a type,
        // components that do not fit are passed over; with a type, the first one of that name must
        // fit, or the reference is an error.
        for (uint32_t i = node.firstComponent; i < node.firstComponent + node.componentCount; ++i) {
            const ComponentType* candidate = mParsed->components[i].type;
            // A transform slot whose type was not found in the registry cannot be matched.
            if (!candidate) continue;
            // A UI rect is a transform too.
            bool named =
                wanted.empty() || candidate->name == wanted || (i == node.firstComponent && wanted == "Transform");
            if (!named) continue;
            if (!Fits(*candidate, field)) {
                if (wanted.empty()) continue;
                return FailAt(path, label + ": component " + Quote(wanted) + " does not fit this field");
            }
            out = FieldLink{static_cast<int32_t>(i)};
            return true;
        }
        if (wanted.empty()) return FailAt(path, label + ": object " + Quote(target) + " has no component for it");
        return FailAt(path, label + ": object " + Quote(target) + " has no component " + Quote(wanted));
    }

    // Remembers the answer for each pair of type and field, so a long list of references to the
    // same kind of component asks FitsField once.
    bool Fits(const ComponentType& type, const FieldDescriptor& field) {
        auto key = std::make_pair(&type, &field);
        auto it = mFits.find(key);
        if (it == mFits.end()) it = mFits.emplace(key, type.FitsField(field)).first;
        return it->second;
    }

    // A reference, so the caller's string must outlive the reader.
    const std::string& mSource;
    bool bScene;
    std::string mError;
    std::unique_ptr<ObjectTemplate::Parsed> mParsed;
    // Reference path to node index; ReadLink looks up its targets here.
    std::unordered_map<std::string, uint32_t> mByPath;
    std::vector<std::string> mRefPath; // by node
    std::vector<PendingFields> mPending;
    std::map<std::pair<const ComponentType*, const FieldDescriptor*>, bool> mFits;
};

// Turns the link indices stored in field values into the objects of one build. It holds references
// to the build's vectors, so it must not outlive them. A negative index means null; other indices
// are not range-checked and must come from the same parsed data.
class CopyLinks final : public FieldLinks {
public:
    CopyLinks(const std::vector<GameObject*>& objects, const std::vector<Component*>& components,
              const std::vector<Object*>& assets)
        : mObjects(objects), mComponents(components), mAssets(assets) {}

    GameObject* ObjectAt(int32_t index) const override { return index < 0 ? nullptr : mObjects[Index(index)]; }
    Component* ComponentAt(int32_t index) const override { return index < 0 ? nullptr : mComponents[Index(index)]; }
    Object* AssetAt(int32_t index) const override { return index < 0 ? nullptr : mAssets[Index(index)]; }

private:
    static size_t Index(int32_t i) { return static_cast<size_t>(i); }
    const std::vector<GameObject*>& mObjects;
    const std::vector<Component*>& mComponents;
    const std::vector<Object*>& mAssets;
};

// Calls a setter only for values that the file gave. The cast below relies on the object having
// been created with a RectTransform whenever node.rect is set.
void ApplyTransform(const Node& node, Transform* t) {
    if (node.set & kScale) t->SetLocalScale(node.scale);
    if (node.set & kRotation) t->SetLocalRotation(node.rotation);
    if (!node.rect) {
        if (node.set & kPosition) t->SetLocalPosition(node.position);
        return;
    }
    auto* rt = static_cast<RectTransform*>(t);
    if (node.set & kAnchorMin) rt->SetAnchorMin(node.anchorMin);
    if (node.set & kAnchorMax) rt->SetAnchorMax(node.anchorMax);
    if (node.set & kPivot) rt->SetPivot(node.pivot);
    if (node.set & kSizeDelta) rt->SetSizeDelta(node.sizeDelta);
    if (node.set & kAnchoredPosition) rt->SetAnchoredPosition(node.anchoredPosition);
}

} // namespace

// The template is itself an engine object named after its source. The base is initialised first,
// so it copies the string before the member takes it by move.
ObjectTemplate::ObjectTemplate(std::string source, bool scene, std::unique_ptr<Parsed> parsed)
    : Object(source), mSource(std::move(source)), bScene(scene), mParsed(std::move(parsed)) {}

// Defined here because destroying the unique_ptr needs the full definition of Parsed.
ObjectTemplate::~ObjectTemplate() = default;

std::unique_ptr<ObjectTemplate> ObjectTemplate::Parse(std::string_view json, const std::string& source,
                                                      std::string* error) {
    return ParseAny(json, source, false, error);
}

std::unique_ptr<ObjectTemplate> ObjectTemplate::ParseScene(std::string_view json, const std::string& source,
                                                           std::string* error) {
    return ParseAny(json, source, true, error);
}

// Returns null on failure and then writes the message if error is not null. On success error is
// left untouched.
std::unique_ptr<ObjectTemplate> ObjectTemplate::ParseAny(std::string_view json, const std::string& source, bool scene,
                                                         std::string* error) {
    std::string problem;
    std::unique_ptr<Parsed> parsed;
    // Running out of memory is reported like any other read error. The handler inside ReadDocument
    // catches JSON exceptions only, so bad_alloc from the parser arrives here as well.
    try {
        Reader reader(source, scene);
        parsed = reader.Read(json, problem);
    } catch (const std::bad_alloc&) {
        problem = source + ": out of memory while reading it";
    }
    if (!parsed) {
        if (error) *error = problem;
        return nullptr;
    }
    return std::unique_ptr<ObjectTemplate>(new ObjectTemplate(source, scene, std::move(parsed)));
}

size_t ObjectTemplate::ObjectCount() const { return mParsed->nodes.size(); }
size_t ObjectTemplate::RootCount() const { return mParsed->roots.size(); }

// Builds a complete copy and returns its first root. For a scene the other roots are built too but
// not returned, and names stay as written. Null means that the parent is being destroyed or that
// the scene has no roots.
GameObject* ObjectTemplate::Instantiate(Transform* parent) const {
    std::vector<GameObject*> roots = Build(parent, !bScene);
    return roots.empty() ? nullptr : roots.front();
}

// Builds with no parent and unchanged names, and returns the new roots in file order.
std::vector<GameObject*> ObjectTemplate::InstantiateRoots() const { return Build(nullptr, false); }

// Works in four steps whose order matters: assets, then objects with their components, then
// fields, then activation. Fields need every link target to exist, and the roots must wake only
// after their fields are set.
std::vector<GameObject*> ObjectTemplate::Build(Transform* parent, bool cloneNames) const {
    if (parent && parent->IsBeingDestroyed()) {
        Log::Error(mSource + ": cannot build a copy under a destroyed parent");
        return {};
    }
    const Parsed& p = *mParsed;

    // Has one entry per asset slot, so the index in an asset link can be used directly. An asset
    // that is not found leaves null here.
    std::vector<Object*> assets(p.assets.size(), nullptr);
    for (size_t i = 0; i < p.assets.size(); ++i) {
        const AssetSlot& slot = p.assets[i];
        // A hit avoids resolving the path again. A miss is not remembered, so a missing asset is
        // looked up, and warned about, on each build.
        Object* asset = slot.cached.Get();
        if (!asset) {
            asset = ResolveAsset(slot.path, slot.typeName);
            if (asset)
                slot.cached = Handle<Object>(asset);
            else
                Log::Warning(mSource + ": " + p.nodes[slot.node].path + ": field " + Quote(slot.field) + ": asset " +
                             Quote(slot.path) + (slot.typeName.empty() ? "" : " (" + slot.typeName + ")") +
                             " not found; the field stays null");
        }
        assets[i] = asset;
    }

    // These two match p.nodes and p.components entry for entry, which is what lets link indices
    // from the file select the new copies.
    std::vector<GameObject*> objects(p.nodes.size(), nullptr);
    std::vector<Component*> components(p.components.size(), nullptr);
    std::vector<GameObject*> roots;
    roots.reserve(p.roots.size());
    for (size_t i = 0; i < p.nodes.size(); ++i) {
        const Node& node = p.nodes[i];
        bool root = node.parent < 0;
        // Only roots get the suffix: a template root "Bullet" becomes "Bullet(Clone)" while its
        // children keep their names.
        GameObject* go = GameObject::Create(root && cloneNames ? node.name + "(Clone)" : node.name, node.rect);
        if (root) {
            // Inactive until every field is set: nothing below hears Awake before that.
            go->SetActive(false);
            if (parent) go->transform()->SetParent(parent, false);
            roots.push_back(go);
        } else {
            // The parent's entry is already filled, because nodes are stored with parents first.
            go->transform()->SetParent(objects[static_cast<size_t>(node.parent)]->transform(), false);
            // A child can take its own inactive state at once. A root's state has to wait for the
            // last loop, since it is held inactive until then.
            if (!node.active) go->SetActive(false);
        }
        if (!node.tag.empty()) go->SetTag(node.tag);
        // Without a tag, or with layer 0, the setter is skipped and the object keeps what it was
        // created with.
        if (node.layer != 0) go->SetLayer(node.layer);
        ApplyTransform(node, go->transform());
        objects[i] = go;
        // The transform was made together with the object, so its slot is filled from there and
        // the loop below starts one later.
        components[node.firstComponent] = go->transform();
        for (uint32_t k = node.firstComponent + 1; k < node.firstComponent + node.componentCount; ++k) {
            const ComponentSpec& spec = p.components[k];
            // If the type has no factory, or the factory gives nothing, the slot stays null. The
            // component's fields are then skipped and references to it become null.
            std::unique_ptr<Component> c = spec.type->factory ? spec.type->factory() : nullptr;
            if (!c) continue;
            // Done before the component joins the object, so it is not attached in an enabled
            // state first.
            if (!spec.enabled) c->SetEnabled(false);
            components[k] = go->AddComponent(std::move(c));
        }
    }

    // Made once the three vectors are complete, so a link to an object later in the file resolves
    // as well.
    CopyLinks links(objects, components, assets);
    for (size_t k = 0; k < p.components.size(); ++k) {
        if (!components[k]) continue;
        for (const FieldSet& set : p.components[k].fields) set.field->Apply(*components[k], set.value, links);
    }
    // Activation waits until the fields under all roots are set, so a component that wakes under
    // the first root already finds those under the others filled in. p.roots[r] is the node index
    // that belongs to roots[r].
    for (size_t r = 0; r < roots.size(); ++r)
        if (p.nodes[p.roots[r]].active) roots[r]->SetActive(true);
    return roots;
}

// Lists each path once, in the order of first use, whether or not the asset can be found.
std::vector<std::string> ObjectTemplate::AssetPaths() const {
    std::vector<std::string> paths;
    for (const AssetSlot& slot : mParsed->assets)
        if (std::find(paths.begin(), paths.end(), slot.path) == paths.end()) paths.push_back(slot.path);
    return paths;
}

// Reports only assets that a build has resolved and that are still alive; it resolves nothing
// itself. Before the first build it visits none, and an asset used by two slots is visited twice.
void ObjectTemplate::VisitAssetReferences(const std::function<void(const Object*)>& visit) const {
    for (const AssetSlot& slot : mParsed->assets)
        if (const Object* asset = slot.cached.Get()) visit(asset);
}

} // namespace engine

namespace engine {
namespace {

using ojson = nlohmann::ordered_json;

// Widening a float to double is exact, so the number reads back as the same float. 0.1f, for
// example, is written as 0.10000000149011612.
ojson Numbers(std::initializer_list<float> values) {
    ojson a = ojson::array();
    for (float v : values) a.push_back(static_cast<double>(v));
    return a;
}

// Writes live objects as a template or scene. Collect first numbers all objects and components;
// WriteObject then builds the JSON, and while a field is read it calls back into the index methods
// to turn pointers into indices, which WriteScalar turns into paths. Use one writer per output,
// since the tables are not reset. The ordered JSON type keeps keys in the order they are added
// here.
class Writer final : public FieldWriteLinks {
public:
    explicit Writer(bool scene) : bScene(scene) {}

    // Null roots are skipped in a scene. A template uses just the first entry, which must exist
    // and not be null.
    std::string Write(const std::vector<GameObject*>& roots, std::string* error) {
        // All roots are collected before anything is written, so a reference to a later object or
        // another root finds its index.
        for (const GameObject* root : roots)
            if (root) Collect(*root, nullptr);
        ojson doc;
        if (bScene) {
            doc["scene"] = 1;
            ojson list = ojson::array();
            for (const GameObject* root : roots)
                if (root) list.push_back(WriteObject(*root));
            doc["roots"] = std::move(list);
        } else {
            doc["template"] = 1;
            doc["root"] = WriteObject(*roots.front());
        }
        // Problems do not stop the writing; they are reported here, and the finished document is
        // dropped in favour of an empty string. On success error is left untouched.
        if (!mError.empty()) {
            if (error) *error = mError;
            return {};
        }
        return doc.dump(1, '\t');
    }

    // Gives -1 for an object outside the written tree, and WriteScalar turns a negative link into
    // null.
    int32_t ObjectIndex(const GameObject* object) const override {
        auto it = tObjectIndex.find(object);
        if (it == tObjectIndex.end()) return -1;
        const std::string& path = tRefPaths[static_cast<size_t>(it->second)];
        // tByPath holds the first object with each path. For two siblings named "Coin", a
        // reference to the first works, while one to the second would read back as the first and
        // therefore fails.
        if (tByPath.at(path) != object)
            Fail(tPaths[static_cast<size_t>(it->second)],
                 "a sibling has the same name, so a reference to this object cannot be written");
        return it->second;
    }
    // A component is written as its object's path plus a type name, so only the first live
    // component of that type on the object can be referenced. The loop finds that first one and
    // fails if it is not the one asked for.
    int32_t ComponentIndex(const Component* component) const override {
        auto it = tComponentIndex.find(component);
        if (it == tComponentIndex.end()) return -1;
        const GameObject* owner = component->gameObject();
        std::string typeName = NameOf(*component);
        for (size_t i = 0; i < owner->componentCount(); ++i) {
            const Component* c = owner->GetComponentAt(i);
            if (c->IsDestroyed() || NameOf(*c) != typeName) continue;
            if (c != component)
                Fail(tPaths[static_cast<size_t>(tObjectIndex.at(owner))],
                     "a reference to its second " + Quote(typeName) + " cannot be written");
            break;
        }
        (void)ObjectIndex(owner); // its path must be unambiguous too
        return it->second;
    }
    // Assets are numbered on first use: two different assets get 0 and 1, and asking for the first
    // again gives 0. The index only links the field read to WriteScalar and does not appear in the
    // output.
    int32_t AssetIndex(const Object* asset) const override {
        if (!asset) return -1;
        auto [it, added] = tAssetIndex.emplace(asset, static_cast<int32_t>(tAssets.size()));
        if (added) tAssets.push_back(asset);
        return it->second;
    }

private:
    // Prefers the registered name, because that is what the reader looks up.
    static std::string NameOf(const Component& c) {
        if (const ComponentType* type = ComponentRegistry::TypeOf(c)) return type->name;
        return c.TypeName();
    }

    // Keeps only the first message and does not stop the caller. It is const because the const
    // index methods call it.
    void Fail(const std::string& path, const std::string& message) const {
        if (mError.empty()) mError = path + ": " + message;
    }

    // Visits parents before children and gives each object the next free index. The reference
    // paths must follow the same rules as in Reader::ReadObject, or written references would not
    // be found again.
    void Collect(const GameObject& go, const GameObject* parent) {
        int32_t index = static_cast<int32_t>(tObjects.size());
        std::string path =
            parent ? tPaths[static_cast<size_t>(tObjectIndex.at(parent))] + "/" + go.GetName() : go.GetName();
        std::string refPath;
        if (bScene)
            refPath = path;
        else if (parent) {
            const std::string& up = tRefPaths[static_cast<size_t>(tObjectIndex.at(parent))];
            refPath = up.empty() ? go.GetName() : up + "/" + go.GetName();
        }
        tObjects.push_back(&go);
        tObjectIndex[&go] = index;
        tPaths.push_back(path);
        // emplace keeps the first object for a path, just as the reader resolves a repeated name
        // to the first.
        tByPath.emplace(refPath, &go);
        tRefPaths.push_back(std::move(refPath));
        // Includes the transform, so references to it can be written. Destroyed components get no
        // index, so a reference to one becomes null.
        for (size_t i = 0; i < go.componentCount(); ++i) {
            const Component* c = go.GetComponentAt(i);
            if (!c || c->IsDestroyed()) continue;
            tComponentIndex[c] = static_cast<int32_t>(tComponents.size());
            tComponents.push_back(c);
        }
        const Transform* t = go.transform();
        for (int i = 0; i < t->childCount(); ++i) Collect(*t->GetChild(i)->gameObject(), &go);
    }

    // Writes one object and, by recursion, its children. Active state, tag, layer and empty lists
    // are left out at their default values; transform values are written in full.
    ojson WriteObject(const GameObject& go) {
        const std::string& path = tPaths[static_cast<size_t>(tObjectIndex.at(&go))];
        ojson j;
        j["name"] = go.GetName();
        if (!go.activeSelf()) j["active"] = false;
        if (go.tag() != "Untagged") j["tag"] = go.tag();
        if (go.layer() != 0) j["layer"] = go.layer();
        const Transform* t = go.transform();
        Quaternion r = t->localRotation();
        Vector3 s = t->localScale();
        // The actual class of the transform decides between "rect" and "transform"; the reader
        // accepts only one of them per object.
        if (const auto* rt = dynamic_cast<const RectTransform*>(t)) {
            ojson rect;
            rect["anchorMin"] = Numbers({rt->anchorMin().x, rt->anchorMin().y});
            rect["anchorMax"] = Numbers({rt->anchorMax().x, rt->anchorMax().y});
            rect["anchoredPosition"] = Numbers({rt->anchoredPosition().x, rt->anchoredPosition().y});
            rect["sizeDelta"] = Numbers({rt->sizeDelta().x, rt->sizeDelta().y});
            rect["pivot"] = Numbers({rt->pivot().x, rt->pivot().y});
            rect["rotation"] = Numbers({r.x, r.y, r.z, r.w});
            rect["scale"] = Numbers({s.x, s.y, s.z});
            j["rect"] = std::move(rect);
        } else {
            Vector3 p = t->localPosition();
            ojson transform;
            transform["position"] = Numbers({p.x, p.y, p.z});
            transform["rotation"] = Numbers({r.x, r.y, r.z, r.w});
            transform["scale"] = Numbers({s.x, s.y, s.z});
            j["transform"] = std::move(transform);
        }
        ojson components = ojson::array();
        // Starts at 1 because component 0 is the transform, which has been written above.
        for (size_t i = 1; i < go.componentCount(); ++i) {
            const Component* c = go.GetComponentAt(i);
            if (!c || c->IsDestroyed()) continue;
            const ComponentType* type = ComponentRegistry::TypeOf(*c);
            if (!type) {
                // One unregistered component makes the whole write fail, since the reader would
                // reject its type name.
                Fail(path, "component " + Quote(c->TypeName()) + " is not a registered type, so it cannot be written");
                continue;
            }
            ojson entry;
            entry["type"] = type->name;
            if (!c->enabled()) entry["enabled"] = false;
            ojson fields = ojson::object();
            // Every registered field is written, including those that still have their default
            // value.
            for (const auto& field : type->fields) fields[field->Info().name] = WriteValue(*field, *c);
            if (!fields.empty()) entry["fields"] = std::move(fields);
            components.push_back(std::move(entry));
        }
        if (!components.empty()) j["components"] = std::move(components);
        ojson children = ojson::array();
        for (int i = 0; i < t->childCount(); ++i) children.push_back(WriteObject(*t->GetChild(i)->gameObject()));
        if (!children.empty()) j["children"] = std::move(children);
        return j;
    }

    // Passes this writer to Read so that references come back as indices, which requires Collect
    // to have run. A value that is not a list must hold at least one item.
    ojson WriteValue(const FieldDescriptor& field, const Component& c) {
        FieldValue value = field.Read(c, *this);
        if (!value.isList) return WriteScalar(field.Info(), value.items.front());
        ojson list = ojson::array();
        for (const FieldScalar& s : value.items) list.push_back(WriteScalar(field.Info(), s));
        return list;
    }

    // The stored alternative must match the field's kind, because std::get throws on a mismatch.
    ojson WriteScalar(const FieldInfo& info, const FieldScalar& s) {
        switch (info.kind) {
        case FieldKind::Bool: return std::get<bool>(s);
        case FieldKind::Int: return std::get<int64_t>(s);
        case FieldKind::Enum: {
            int64_t n = std::get<int64_t>(s);
            // Writes the first name that has this value, so of two names for one value the earlier
            // is used. A value without a name is written as a number.
            for (const auto& [name, value] : info.enumValues)
                if (value == n) return name;
            return n;
        }
        case FieldKind::Float:
        case FieldKind::Double: return std::get<double>(s);
        case FieldKind::String: return std::get<std::string>(s);
        case FieldKind::Vector2: {
            const auto& v = std::get<Vector2>(s);
            return Numbers({v.x, v.y});
        }
        case FieldKind::Vector3: {
            const auto& v = std::get<Vector3>(s);
            return Numbers({v.x, v.y, v.z});
        }
        case FieldKind::Vector4: {
            const auto& v = std::get<Vector4>(s);
            return Numbers({v.x, v.y, v.z, v.w});
        }
        case FieldKind::Color: {
            const auto& v = std::get<Color>(s);
            return Numbers({v.r, v.g, v.b, v.a});
        }
        case FieldKind::Quaternion: {
            const auto& v = std::get<Quaternion>(s);
            return Numbers({v.x, v.y, v.z, v.w});
        }
        case FieldKind::Object: {
            int32_t i = std::get<FieldLink>(s).index;
            if (i < 0) return nullptr;
            // The nested braces make a JSON object with a single key. For a template's root the
            // path is the empty string.
            return ojson{{"$object", tRefPaths[static_cast<size_t>(i)]}};
        }
        case FieldKind::Component: {
            int32_t i = std::get<FieldLink>(s).index;
            if (i < 0) return nullptr;
            const Component* target = tComponents[static_cast<size_t>(i)];
            ojson ref;
            ref["$component"] = tRefPaths[static_cast<size_t>(tObjectIndex.at(target->gameObject()))];
            // Written even when one component would fit, so the reader matches by name instead of
            // taking the first component that fits.
            ref["type"] = NameOf(*target);
            return ref;
        }
        case FieldKind::Asset: {
            int32_t i = std::get<FieldLink>(s).index;
            if (i < 0) return nullptr;
            // The asset's name is written as its path, so it must be a name by which the asset can
            // be resolved again.
            return ojson{{"$asset", tAssets[static_cast<size_t>(i)]->GetName()}};
        }
        }
        return nullptr;
    }

    bool bScene;
    // Mutable, as are the asset tables below, because the const callbacks made while a field is
    // read record errors and assets.
    mutable std::string mError;
    // Shares its index with tPaths and tRefPaths; Collect adds to the three together.
    std::vector<const GameObject*> tObjects;
    std::unordered_map<const GameObject*, int32_t> tObjectIndex;
    std::vector<std::string> tPaths;    // names from the root, for messages
    std::vector<std::string> tRefPaths; // what a reference says
    // The first object collected under each reference path, used to detect ambiguous references.
    std::unordered_map<std::string, const GameObject*> tByPath;
    std::vector<const Component*> tComponents;
    std::unordered_map<const Component*, int32_t> tComponentIndex;
    mutable std::vector<const Object*> tAssets;
    mutable std::unordered_map<const Object*, int32_t> tAssetIndex;
};

} // namespace

// Returns an empty string on failure. The cast only satisfies the parameter type: Write handles
// the objects through const pointers.
std::string ObjectTemplate::WriteTemplate(const GameObject& root, std::string* error) {
    return Writer(false).Write({const_cast<GameObject*>(&root)}, error);
}

// An empty list of roots is valid and gives a scene with an empty "roots" array. As with a
// template, an empty string means failure.
std::string ObjectTemplate::WriteScene(const std::vector<GameObject*>& roots, std::string* error) {
    return Writer(true).Write(roots, error);
}

} // namespace engine
