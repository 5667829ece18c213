#pragma once
// Position, rotation and scale of a game object, and its place in the hierarchy. The world pose is
// kept and made again only after a change to the transform or one of its parents; its position,
// rotation and scale are made apart from its matrix, which only matrices, points and children need.

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Math.h"

namespace engine {

class Transform final : public Component {
 public:
  Transform() = default;

  Vector3 localPosition() const { return _localPosition; }
  Quaternion localRotation() const { return _localRotation; }
  Vector3 localScale() const { return _localScale; }
  Vector3 localEulerAngles() const { return math::EulerAngles(_localRotation); }
  void SetLocalPosition(const Vector3& position) { Assign(_localPosition, position); }
  void SetLocalRotation(const Quaternion& rotation) { Assign(_localRotation, glm::normalize(rotation)); }
  void SetLocalScale(const Vector3& scale) { Assign(_localScale, scale); }
  void SetLocalEulerAngles(const Vector3& degrees) { Assign(_localRotation, math::Euler(degrees)); }

  Vector3 position() const;
  Quaternion rotation() const;
  Vector3 eulerAngles() const { return math::EulerAngles(rotation()); }
  // Scale as seen in the world, ignoring any rotation between the axes (as the engine's lossy scale).
  Vector3 lossyScale() const;
  void SetPosition(const Vector3& position);
  void SetRotation(const Quaternion& rotation);
  void SetEulerAngles(const Vector3& degrees) { SetRotation(math::Euler(degrees)); }
  void SetPositionAndRotation(const Vector3& position, const Quaternion& rotation);

  Vector3 forward() const { return rotation() * math::Forward(); }
  Vector3 up() const { return rotation() * math::Up(); }
  Vector3 right() const { return rotation() * math::Right(); }

  Matrix4x4 localToWorldMatrix() const;
  Matrix4x4 worldToLocalMatrix() const;
  // Changes whenever its world pose may have changed (its own local pose, a parent's, its place in
  // the hierarchy), so that a reader who kept the value knows whether it moved since.
  std::uint32_t worldPoseVersion() const {
    // Kept no longer wholly stale, so that the next change bumps the version.
    if (_worldDirty && _matrixDirty) UpdatePose();
    return _worldVersion;
  }
  // The change clock's reading at the last change of its local pose or of its parent (0: none since
  // it was made). The clock only goes forward, so a reader who kept a pose made from local poses at
  // reading R knows it still holds while each of them reads at most R.
  std::uint64_t localChangeStamp() const { return _changedAt; }
  // The clock's reading now: the stamp of the latest change anywhere.
  static std::uint64_t changeClock();
  // From now on its changes are also stamped on watchedChangeStamp, so that a reader who kept a
  // pose made from many watched transforms checks them all at once. Never undone.
  void WatchLocalChanges() const {
    if (!_watched) _watched = true;
  }
  // The stamp of the latest change of a watched transform.
  static std::uint64_t watchedChangeStamp();
  Vector3 TransformPoint(const Vector3& point) const;
  Vector3 InverseTransformPoint(const Vector3& point) const;
  Vector3 TransformDirection(const Vector3& direction) const { return rotation() * direction; }
  Vector3 InverseTransformDirection(const Vector3& direction) const { return glm::inverse(rotation()) * direction; }
  void Translate(const Vector3& offset) { SetPosition(position() + offset); }
  void LookAt(const Vector3& worldPoint, const Vector3& worldUp = math::Up());

  Transform* parent() const { return _parent; }
  Transform* root() const;
  // Moves this object under `parent` (null: to the scene's roots). With worldPositionStays the
  // world pose is kept, else the local pose is. Refuses cycles and moves between templates and
  // live objects.
  void SetParent(Transform* parent, bool worldPositionStays = true);
  int childCount() const { return static_cast<int>(_children.size()); }
  Transform* GetChild(int index) const;
  const std::vector<Transform*>& children() const { return _children; }
  int GetSiblingIndex() const;
  void SetSiblingIndex(int index);
  void SetAsFirstSibling() { SetSiblingIndex(0); }
  void SetAsLastSibling();
  bool IsChildOf(const Transform* other) const;  // true for itself too
  // A direct child by name, or a path of names "a/b/c".
  Transform* Find(std::string_view nameOrPath) const;
  // The first descendant with this name, depth first in sibling order.
  Transform* FindChildRecursive(std::string_view name) const;

 private:
  friend class GameObject;
  friend struct detail::Lifecycle;
  friend class detail::World;

  // A local pose field takes a new value; the world pose below it goes stale unless the value is
  // the very same (bit for bit: -0 and 0 give different world poses in a few products).
  template <class T>
  void Assign(T& field, const T& value) {
    if (std::memcmp(&field, &value, sizeof(T)) == 0) return;
    field = value;
    LocalChanged();
  }
  // Its own local pose or parent changed: stamped, and its world pose below goes stale.
  void LocalChanged();
  // Its world pose and those of its whole subtree are stale. A transform whose pose and matrix
  // are both stale has a wholly stale subtree already (a child's pose is made from its parent's
  // pose and matrix, its matrix from its parent's), so the walk stops there; and it walks only the
  // children that kept something since the last mark, so a moving object whose children nobody
  // reads touches none of them.
  void MarkWorldDirty();
  // Puts it on its parent's list of children that keep something (before it makes any of it).
  void ListAsKept() const {
    if (_listedAsKept || _parent == nullptr) return;
    _nextKept = _parent->_firstKept;
    _parent->_firstKept = const_cast<Transform*>(this);
    _listedAsKept = true;
  }
  // Off its parent's lists: the parent forgets it, its own pose is left as it was.
  void LeaveParent();
  // Its child lists emptied, as its subtree is freed.
  void ForgetChildren() {
    _children.clear();
    _firstKept = nullptr;
  }
  // Its world position, rotation and scale, or its matrix, from its parent's, with the very
  // operations of a walk up the hierarchy, so that both give the same numbers to the last bit.
  void UpdatePose() const;
  void UpdateMatrix() const;

  // Laid out by cache line, as the passes over many objects read them: a mark walks the first
  // line of each object it reaches; a reader of the world pose (or of whether it moved) reads the
  // first line alone; the world pose is made from the second line and the parent's first line
  // and matrix. A new transform starts stale, so the object code that links new clones and
  // children to their parents directly needs no mark.
  //
  // The world position, rotation and scale, valid while _worldDirty is false; the matrix, valid
  // while _matrixDirty is false; the inverse matrix is made on demand.
  alignas(64) mutable bool _worldDirty = true;
  mutable bool _matrixDirty = true;
  mutable bool _worldToLocalDirty = true;
  mutable bool _listedAsKept = false;  // on its parent's list of kept children
  std::uint32_t _worldVersion = 0;
  mutable Vector3 _position{0.f};
  mutable Quaternion _rotation = math::Identity();
  mutable Vector3 _lossyScale{1.f};
  // The children that may keep a pose or a matrix, each once, linked through them; every other
  // child has a wholly stale subtree. A mark walks these and empties the list.
  mutable Transform* _firstKept = nullptr;
  mutable Transform* _nextKept = nullptr;  // the next one on its parent's list

  alignas(64) Transform* _parent = nullptr;
  Vector3 _localPosition{0.f};
  Quaternion _localRotation = math::Identity();
  Vector3 _localScale{1.f};
  std::uint64_t _changedAt = 0;   // see localChangeStamp
  mutable bool _watched = false;  // see WatchLocalChanges

  alignas(64) mutable Matrix4x4 _localToWorld{1.f};
  mutable Matrix4x4 _worldToLocal{1.f};
  std::vector<Transform*> _children;
};

}  // namespace engine
