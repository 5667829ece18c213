#pragma once
// Position, rotation and scale of a game object, and its place in the hierarchy.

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
  void SetLocalPosition(const Vector3& position) { _localPosition = position; }
  void SetLocalRotation(const Quaternion& rotation) { _localRotation = glm::normalize(rotation); }
  void SetLocalScale(const Vector3& scale) { _localScale = scale; }
  void SetLocalEulerAngles(const Vector3& degrees) { _localRotation = math::Euler(degrees); }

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

  Vector3 _localPosition{0.f};
  Quaternion _localRotation = math::Identity();
  Vector3 _localScale{1.f};
  Transform* _parent = nullptr;
  std::vector<Transform*> _children;
};

}  // namespace engine
