#pragma once
// An object template (or a scene): an object tree read from JSON, with names, active flags, tags,
// layers, transforms or UI rects, components and their field values, references to objects and
// components of the same tree by path and to assets by asset path.
//
//   template: {"template": 1, "root": OBJECT}        scene: {"scene": 1, "roots": [OBJECT, ...]}
//   OBJECT = {"name": "Panel", "active": true, "tag": "Untagged", "layer": 0,
//             "transform": {"position": [x,y,z], "rotation": [x,y,z,w], "scale": [x,y,z]}
//             or "rect": {"anchorMin", "anchorMax", "anchoredPosition", "sizeDelta", "pivot": [x,y],
//                         "rotation": [x,y,z,w], "scale": [x,y,z]},
//             "components": [{"type": "Vaskor.Foo", "enabled": true, "fields": {"mCount": 3}}],
//             "children": [OBJECT, ...]}
//   field values: numbers, booleans, strings, arrays (vectors, colours, lists), null, or
//             {"$object": "Child/Sub"}, {"$component": "Child/Sub", "type": "Button"},
//             {"$asset": "Assets/Vaskor/Art/..."}
//   Paths go from the root by child names ("" is the root); in a scene they start with a root's name.
//
// Everything is checked when the file is read (component types and fields against the registry,
// value kinds, reference paths, single-instance components, size and depth limits), so building a
// copy cannot fail and walks no JSON: each copy replays the parsed form. Main thread only.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Object.h"

namespace engine {

class GameObject;
class Transform;

class ObjectTemplate : public Object {
public:
    static constexpr const char* kTypeName = "ObjectTemplate";
    static constexpr const char* kSceneTypeName = "SceneAsset";

    // Limits a file must keep (bytes of JSON, nesting of JSON values, nesting of objects, objects).
    static constexpr size_t kMaxBytes = size_t(64) << 20;
    static constexpr int kMaxJsonDepth = 256;
    static constexpr int kMaxObjectDepth = 64;
    static constexpr size_t kMaxObjects = 100000;

    // A template file; null with *error ("<source>: <object path>: <problem>") when it is not valid.
    static std::unique_ptr<ObjectTemplate> Parse(std::string_view json, const std::string& source, std::string* error);
    // A scene file.
    static std::unique_ptr<ObjectTemplate> ParseScene(std::string_view json, const std::string& source,
                                                      std::string* error);

    // The other way round, for tools and tests: a live tree as template JSON that Parse reads back into
    // the same tree (names, flags, tags, layers, transforms, registered components and every declared
    // field; references into the tree by path, assets by their names, which are their asset paths;
    // references to objects outside the tree are written as null). Empty with *error when the tree
    // cannot be written faithfully: a component type that is not registered, or a reference that its
    // path would not find again (it points at the second of two same-named siblings, or at the second
    // of two components of one type).
    static std::string WriteTemplate(const GameObject& root, std::string* error);
    // The roots of a scene as a scene file; paths start with the root names.
    static std::string WriteScene(const std::vector<GameObject*>& roots, std::string* error);

    ~ObjectTemplate() override;

    const char* TypeName() const override { return bScene ? kSceneTypeName : kTypeName; }
    bool IsScene() const { return bScene; }
    const std::string& Source() const { return mSource; }
    size_t ObjectCount() const;
    size_t RootCount() const;

    // Builds a copy of the tree under `parent` (or as a root of the scene being built) and returns its
    // root, named "<name>(Clone)". The objects are made inactive and every component gets its fields
    // (references point into the copy) before the root takes the active flag of the file, so Awake and
    // OnEnable see a complete tree. Asset references are resolved with ResolveAsset by the field's
    // asset type; one that cannot be found is logged as a warning and leaves the field null. A scene
    // builds all its roots; the first one is returned.
    GameObject* Instantiate(Transform* parent = nullptr) const;
    // Builds every root of a scene (or the one root of a template, without "(Clone)") into the scene
    // being built, names as in the file.
    std::vector<GameObject*> InstantiateRoots() const;

    // Every asset path the file refers to, once each (what the packer counts as its dependencies).
    std::vector<std::string> AssetPaths() const;

    // The assets the last copies were given (resolved references still loaded).
    void VisitAssetReferences(const std::function<void(const Object*)>& visit) const override;

    struct Parsed; // the replayable form (ObjectTemplate.cpp)

private:
    ObjectTemplate(std::string source, bool scene, std::unique_ptr<Parsed> parsed);
    static std::unique_ptr<ObjectTemplate> ParseAny(std::string_view json, const std::string& source, bool scene,
                                                    std::string* error);
    std::vector<GameObject*> Build(Transform* parent, bool cloneNames) const;

    std::string mSource;
    bool bScene;
    std::unique_ptr<Parsed> mParsed;
};

} // namespace engine
