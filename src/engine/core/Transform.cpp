/*
 * Keeps the parent and child links of objects, their order among siblings, and local position,
 * rotation and scale, from which world values are derived. Writes touch only local fields and mark
 * the transform and its descendants dirty. A world read then recomputes the cached matrix and
 * rotation on demand, parents first. Reparenting relinks the tree, converts local values if the
 * world pose must stay, and only then refreshes active state and notifies components. An object
 * sits either in its parent's child list or, without a parent, in its scene's root list, and
 * sibling order is the order in that list.
 */
#include "engine/core/Transform.h"

#include <algorithm>

#include "engine/core/GameObject.h"
#include "engine/core/Log.h"
#include "engine/core/Scene.h"
#include "engine/core/World.h"

namespace engine {

// Carries over the local pose only; parent and children are not linked here.
std::unique_ptr<Component> Transform::Clone(CloneContext& ctx) const {
    (void)ctx;
    auto copy = std::make_unique<Transform>();
    copy->CopyLocalFrom(*this);
    return copy;
}

// Writes the fields directly, so the position hook runs once, after rotation and scale are in
// place too.
void Transform::CopyLocalFrom(const Transform& other) {
    mLocalPosition = other.mLocalPosition;
    mLocalRotation = other.mLocalRotation;
    mLocalScale = other.mLocalScale;
    MarkWorldDirty();
    bHasChanged = true;
    OnLocalPositionSet();
}

// Hierarchy

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    GameObject* go = gameObject();
    if (!go || IsBeingDestroyed() || go->IsBeingDestroyed()) {
        Log::Error("SetParent: " + GetName() + " is destroyed");
        return;
    }
    if (parent && (parent->IsBeingDestroyed() || !parent->gameObject() || parent->gameObject()->IsBeingDestroyed())) {
        Log::Error("SetParent: the new parent of " + GetName() + " is destroyed");
        return;
    }
    // Asking for the current parent changes nothing: sibling order stays and nobody is notified.
    if (parent == mParent) return;
    // IsChildOf counts the transform itself, so this one test catches both self-parenting and a
    // cycle. A cycle would make the parent walks in root and IsChildOf endless.
    if (parent && parent->IsChildOf(this)) {
        Log::Error("SetParent: " + GetName() + " cannot become a child of itself or of its own descendant " +
                   parent->GetName());
        return;
    }

    // World values must be read before the relinking below; afterwards they would be computed
    // through the new parent.
    Vector3 worldPosition, worldScale;
    Quaternion worldRotation;
    if (worldPositionStays) {
        worldPosition = position();
        worldRotation = rotation();
        worldScale = lossyScale();
    }

    Transform* oldParent = mParent;
    if (oldParent) {
        auto& siblings = oldParent->tChildren;
        siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
    } else {
        SceneManager::RemoveRoot(go);
    }
    mParent = parent;
    if (parent) {
        parent->tChildren.push_back(this);
        go->SetSceneRecursive(parent->gameObject()->scene());
    } else {
        // A detached object becomes the root of the scene it was already in, whereas one given a
        // parent takes on the parent's scene with its whole subtree.
        SceneManager::AddRoot(*go->scene(), go);
    }
    MarkWorldDirty();
    bHasChanged = true;

    if (worldPositionStays) {
        if (parent) {
            // Expresses the saved world pose in the new parent's space. Scale is divided per axis:
            // world 6 under a parent of 2 gives local 3. An axis on which the parent's scale is 0
            // gets 0 instead of a division by zero.
            mLocalPosition = parent->InverseTransformPoint(worldPosition);
            mLocalRotation = Quaternion::Normalize(Quaternion::Inverse(parent->rotation()) * worldRotation);
            Vector3 ps = parent->lossyScale();
            auto div = [](float a, float b) { return b != 0 ? a / b : 0.0f; };
            mLocalScale = {div(worldScale.x, ps.x), div(worldScale.y, ps.y), div(worldScale.z, ps.z)};
        } else {
            mLocalPosition = worldPosition;
            mLocalRotation = worldRotation;
            mLocalScale = worldScale;
        }
        MarkWorldDirty();
        OnLocalPositionSet();
    }
    OnParentChanged(worldPositionStays);

    // Runs after links and pose are final, since callbacks from here on may look at the tree.
    World::RefreshActive(go);
    NotifyHierarchyChanged(oldParent);
}

void Transform::NotifyHierarchyChanged(Transform* oldParent) {
    // Visits the moved object first, then its descendants. The lambda takes itself as a parameter
    // in order to recurse, and the loops reread the counts on each pass because a callback may add
    // or remove entries.
    auto tellTree = [](auto& self, Transform* t) -> void {
        GameObject* go = t->gameObject();
        if (!go || go->IsBeingDestroyed()) return;
        for (size_t i = 0; i < go->componentCount(); ++i)
            ComponentEvents::OnTransformParentChanged(go->GetComponentAt(i));
        for (size_t i = 0; i < t->tChildren.size(); ++i) self(self, t->tChildren[i]);
    };
    auto tellChildrenChanged = [](Transform* t) {
        GameObject* go = t ? t->gameObject() : nullptr;
        if (!go || go->IsBeingDestroyed()) return;
        for (size_t i = 0; i < go->componentCount(); ++i)
            ComponentEvents::OnTransformChildrenChanged(go->GetComponentAt(i));
    };
    // Handles: a notification may destroy either parent.
    Handle<Transform> oldP(oldParent), newP(mParent);
    tellTree(tellTree, this);
    // Skipped when the object had no old parent, or when a callback above has destroyed it.
    if (oldP) tellChildrenChanged(oldP.Get());
    if (newP) tellChildrenChanged(newP.Get());
}

Transform* Transform::root() const {
    const Transform* t = this;
    while (t->mParent) t = t->mParent;
    return const_cast<Transform*>(t);
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= childCount()) {
        Log::Error("GetChild: index " + std::to_string(index) + " is out of range for " + GetName() + " with " +
                   std::to_string(childCount()) + " children");
        return nullptr;
    }
    return tChildren[static_cast<size_t>(index)];
}

// Roots are numbered by their place in the scene's root list; an object without a scene, or not
// found in that list, reports 0.
int Transform::GetSiblingIndex() const {
    if (mParent) {
        auto it = std::find(mParent->tChildren.begin(), mParent->tChildren.end(), this);
        return static_cast<int>(it - mParent->tChildren.begin());
    }
    GameObject* go = gameObject();
    if (!go || !go->scene()) return 0;
    const auto& roots = go->scene()->tRoots;
    auto it = std::find(roots.begin(), roots.end(), go);
    return it == roots.end() ? 0 : static_cast<int>(it - roots.begin());
}

// Out-of-range indices are clamped to the ends. Only a real move under a parent notifies that
// parent's components; reordering roots notifies nobody.
void Transform::SetSiblingIndex(int index) {
    GameObject* go = gameObject();
    if (!go || go->IsBeingDestroyed()) return;
    auto move = [index](auto& list, auto* item) {
        auto it = std::find(list.begin(), list.end(), item);
        if (it == list.end()) return false;
        int from = static_cast<int>(it - list.begin());
        int to = std::clamp(index, 0, static_cast<int>(list.size()) - 1);
        if (from == to) return false;
        list.erase(it);
        // The index counts in the list with the item already taken out. Moving A to 2 in A, B, C
        // leaves B, C, then inserts at the end: B, C, A.
        list.insert(list.begin() + to, item);
        return true;
    };
    if (mParent) {
        if (move(mParent->tChildren, this)) {
            GameObject* pgo = mParent->gameObject();
            for (size_t i = 0; i < pgo->componentCount(); ++i)
                ComponentEvents::OnTransformChildrenChanged(pgo->GetComponentAt(i));
        }
    } else if (go->scene()) {
        move(go->scene()->tRoots, go);
    }
}

// Relies on the clamping in SetSiblingIndex to turn the huge index into the last one.
void Transform::SetAsLastSibling() { SetSiblingIndex(1 << 30); }

// Follows child names separated by slashes, one level per part: "Panel/Button" looks for Panel
// among the direct children, then Button among Panel's. An empty path gives null, not this
// transform.
Transform* Transform::Find(std::string_view path) const {
    const Transform* t = this;
    while (!path.empty() && t) {
        size_t slash = path.find('/');
        std::string_view part = path.substr(0, slash);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
        const Transform* next = nullptr;
        for (Transform* child : t->tChildren)
            if (child->GetName() == part) {
                // The first child of that name is taken for good. If a later sibling of the same
                // name holds the rest of the path, the result is still null.
                next = child;
                break;
            }
        t = next;
    }
    return t == this ? nullptr : const_cast<Transform*>(t);
}

void Transform::DetachChildren() {
    // Iterates over a copy because SetParent erases each child from tChildren.
    std::vector<Transform*> children = tChildren;
    for (Transform* child : children) child->SetParent(nullptr, true);
}

// True for the transform itself; false for null, as the walk ends before comparing it.
bool Transform::IsChildOf(const Transform* parent) const {
    for (const Transform* t = this; t; t = t->mParent)
        if (t == parent) return true;
    return false;
}

// Local values

void Transform::WriteLocalPosition(Vector3 value) {
    mLocalPosition = value;
    MarkWorldDirty();
    bHasChanged = true;
}

void Transform::SetLocalPosition(Vector3 value) {
    // WriteLocalPosition stores the value without calling the hook; the hook that follows lets a
    // subclass bring its own position data into line.
    WriteLocalPosition(value);
    OnLocalPositionSet();
}

void Transform::SetLocalRotation(Quaternion value) {
    // Normalized here so that products and inverses of rotations further down the tree work with
    // unit quaternions.
    mLocalRotation = Quaternion::Normalize(value);
    MarkWorldDirty();
    bHasChanged = true;
}

void Transform::SetLocalScale(Vector3 value) {
    mLocalScale = value;
    MarkWorldDirty();
    bHasChanged = true;
}

// One counter serves all transforms, so no two stamps are equal; the first is 1, which leaves 0
// unused.
uint64_t Transform::NextWorldStamp() {
    static uint64_t last = 0;
    return ++last;
}

void Transform::MarkWorldDirty() {
    // A dirty transform's descendants are all dirty (a world matrix is only computed after its
    // parent's), so the walk can stop at the first dirty one. A dirty transform's stamp is already
    // new to everyone who read it (reading the stamp computes the matrix), so it needs no other.
    if (bWorldDirty) return;
    bWorldDirty = true;
    mWorldStamp = NextWorldStamp();
    for (Transform* child : tChildren) child->MarkWorldDirty();
}

// World values

const Matrix4x4& Transform::localToWorldMatrix() const {
    if (bWorldDirty) {
        Matrix4x4 local = Matrix4x4::TRS(mLocalPosition, mLocalRotation, mLocalScale);
        if (mParent) {
            // Reading the parent's matrix first cleans the parent, which upholds the rule that a
            // clean transform has no dirty ancestor; MarkWorldDirty depends on it to stop early.
            mLocalToWorld = mParent->localToWorldMatrix() * local;
            // Rotation is accumulated apart from the matrix, where it would be mixed with scale.
            mWorldRotation = Quaternion::Normalize(mParent->rotation() * mLocalRotation);
        } else {
            mLocalToWorld = local;
            mWorldRotation = mLocalRotation;
        }
        bWorldDirty = false;
    }
    return mLocalToWorld;
}

Vector3 Transform::position() const {
    const Matrix4x4& m = localToWorldMatrix();
    return {m(0, 3), m(1, 3), m(2, 3)};
}

void Transform::SetPosition(Vector3 value) {
    SetLocalPosition(mParent ? mParent->InverseTransformPoint(value) : value);
}

Quaternion Transform::rotation() const {
    // Called for its side effect: it brings mWorldRotation up to date.
    localToWorldMatrix();
    return mWorldRotation;
}

void Transform::SetRotation(Quaternion value) {
    SetLocalRotation(mParent ? Quaternion::Inverse(mParent->rotation()) * value : value);
}

void Transform::SetPositionAndRotation(Vector3 position, Quaternion rotation) {
    SetRotation(rotation);
    SetPosition(position);
}

// Takes the world rotation out of the matrix and reads the diagonal. A child turned 90 degrees
// about z under a parent scaled (2, 1, 1) gets (1, 2, 1). Skew from rotated children under uneven
// scale lands off the diagonal and is dropped, so the result is then only approximate.
Vector3 Transform::lossyScale() const {
    Matrix4x4 unrotated = Matrix4x4::Rotate(Quaternion::Inverse(rotation())) * localToWorldMatrix();
    return {unrotated(0, 0), unrotated(1, 1), unrotated(2, 2)};
}

void Transform::Translate(Vector3 translation, Space relativeTo) {
    // A Self translation is turned into a world direction first, because the sum below is in world
    // space.
    if (relativeTo == Space::Self) translation = TransformDirection(translation);
    SetPosition(position() + translation);
}

void Transform::Rotate(Vector3 eulers, Space relativeTo) {
    Quaternion q = Quaternion::Euler(eulers);
    // Multiplying on the right turns about the object's own axes; multiplying the world rotation
    // on the left turns about the world's axes.
    if (relativeTo == Space::Self)
        SetLocalRotation(mLocalRotation * q);
    else
        SetRotation(q * rotation());
}

void Transform::Rotate(Vector3 axis, float angleDeg, Space relativeTo) {
    Quaternion q = Quaternion::AngleAxis(angleDeg, axis);
    if (relativeTo == Space::Self)
        SetLocalRotation(mLocalRotation * q);
    else
        SetRotation(q * rotation());
}

void Transform::LookAt(Vector3 worldPosition, Vector3 worldUp) {
    Vector3 dir = worldPosition - position();
    // A target closer than about 1e-6 units gives no usable direction, so the rotation is left as
    // it is.
    if (dir.sqrMagnitude() < 1e-12f) return;
    SetRotation(Quaternion::LookRotation(dir, worldUp));
}

} // namespace engine
