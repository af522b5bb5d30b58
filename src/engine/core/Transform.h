#pragma once
// Position, rotation and scale of a scene object, and its place in the hierarchy (parent and ordered
// children). Local values are stored; world values are derived through the parents, with the world
// matrix cached until a local value above or at this transform changes. Main thread only.
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Math.h"

namespace engine {

enum class Space { World, Self };

class Transform : public Component {
public:
    Transform() = default;
    ~Transform() override = default;

    const char* TypeName() const override { return "Transform"; }
    bool ReceivesFrameEvents() const override { return false; }
    bool AllowMultiple() const override { return false; }
    std::unique_ptr<Component> Clone(CloneContext& ctx) const override;
    // Takes over the local values of another transform (RectTransform adds its rect values).
    virtual void CopyLocalFrom(const Transform& other);

    // Hierarchy
    Transform* parent() const { return mParent; }
    // Moves this object under `parent` (null: a root of its scene), as the last child. With
    // worldPositionStays the world position, rotation and (as far as possible) scale are kept;
    // otherwise the local values are. Parenting to itself or a descendant is refused and logged.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    Transform* root() const;
    int childCount() const { return static_cast<int>(tChildren.size()); }
    // Null (and logged) when out of range.
    Transform* GetChild(int index) const;
    // Index among the parent's children, or among the scene's roots for a root.
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    // Descendant by path of child names, "a/b/c"; inactive objects are found too.
    Transform* Find(std::string_view path) const;
    // Unparents every child, keeping their world values.
    void DetachChildren();
    // True when this is `parent` or below it.
    bool IsChildOf(const Transform* parent) const;

    // Local values (relative to the parent)
    Vector3 localPosition() const { return mLocalPosition; }
    void SetLocalPosition(Vector3 value);
    Quaternion localRotation() const { return mLocalRotation; }
    void SetLocalRotation(Quaternion value);
    Vector3 localEulerAngles() const { return mLocalRotation.eulerAngles(); }
    void SetLocalEulerAngles(Vector3 value) { SetLocalRotation(Quaternion::Euler(value)); }
    Vector3 localScale() const { return mLocalScale; }
    void SetLocalScale(Vector3 value);

    // World values
    Vector3 position() const;
    void SetPosition(Vector3 value);
    Quaternion rotation() const;
    void SetRotation(Quaternion value);
    void SetPositionAndRotation(Vector3 position, Quaternion rotation);
    Vector3 eulerAngles() const { return rotation().eulerAngles(); }
    void SetEulerAngles(Vector3 value) { SetRotation(Quaternion::Euler(value)); }
    // World scale read off the world matrix with the rotation taken out; exact without skew.
    Vector3 lossyScale() const;

    Vector3 right() const { return rotation() * Vector3::right; }
    Vector3 up() const { return rotation() * Vector3::up; }
    Vector3 forward() const { return rotation() * Vector3::forward; }

    const Matrix4x4& localToWorldMatrix() const;
    Matrix4x4 worldToLocalMatrix() const { return localToWorldMatrix().inverse(); }

    Vector3 TransformPoint(Vector3 p) const { return localToWorldMatrix().MultiplyPoint3x4(p); }
    Vector3 InverseTransformPoint(Vector3 p) const { return worldToLocalMatrix().MultiplyPoint3x4(p); }
    // Directions are rotated only; vectors are rotated and scaled.
    Vector3 TransformDirection(Vector3 d) const { return rotation() * d; }
    Vector3 InverseTransformDirection(Vector3 d) const { return Quaternion::Inverse(rotation()) * d; }
    Vector3 TransformVector(Vector3 v) const { return localToWorldMatrix().MultiplyVector(v); }
    Vector3 InverseTransformVector(Vector3 v) const { return worldToLocalMatrix().MultiplyVector(v); }

    // Moves by `translation` along this transform's axes (Self) or the world axes.
    void Translate(Vector3 translation, Space relativeTo = Space::Self);
    // Rotates by Euler angles about this transform's axes (Self) or the world axes.
    void Rotate(Vector3 eulers, Space relativeTo = Space::Self);
    void Rotate(Vector3 axis, float angleDeg, Space relativeTo = Space::Self);
    // Turns forward towards the point, up as close to `worldUp` as possible.
    void LookAt(Vector3 worldPosition, Vector3 worldUp = Vector3::up);

    // Set by every change to this transform's local values or parent; cleared by whoever reads it.
    bool hasChanged() const { return bHasChanged; }
    // The stamp of the current world matrix: a new number whenever it may have changed (a change
    // here or above), never shared with another transform. Caches of derived world values compare it
    // instead of the matrix.
    uint64_t worldStamp() const {
        if (bWorldDirty) localToWorldMatrix();
        return mWorldStamp;
    }
    void SetHasChanged(bool value) { bHasChanged = value; }

protected:
    // Writes the local position without the RectTransform bookkeeping below.
    void WriteLocalPosition(Vector3 value);
    // After a setter stored a new local position (RectTransform re-derives its anchored position).
    virtual void OnLocalPositionSet() {}
    // After the parent changed and the local values were settled.
    virtual void OnParentChanged(bool worldPositionStays) { (void)worldPositionStays; }
    void MarkWorldDirty();

private:
    friend class GameObject;
    friend class World;

    void NotifyHierarchyChanged(Transform* oldParent);

    Transform* mParent = nullptr;
    std::vector<Transform*> tChildren;
    Vector3 mLocalPosition{};
    Quaternion mLocalRotation{};
    Vector3 mLocalScale{1, 1, 1};
    mutable Matrix4x4 mLocalToWorld;
    mutable Quaternion mWorldRotation;
    mutable bool bWorldDirty = true;
    bool bHasChanged = true;
    uint64_t mWorldStamp = NextWorldStamp();

    static uint64_t NextWorldStamp();
};

} // namespace engine
