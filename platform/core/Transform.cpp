/*
 * Makes world poses and matrices from local ones on demand, and edits the hierarchy they depend
 * on. A changed local value or parent goes through LocalChanged, which stamps it and marks the
 * subtree stale; the getters later rebuild what they need, bringing the parent up to date first.
 * Each rebuild lists the transform with its parent, and the next mark follows those lists to find
 * what to invalidate. The const getters write these caches without a lock, so even reads of one
 * hierarchy need a single thread or outside locking.
 */
#include "platform/core/Transform.h"

#include <algorithm>
#include <atomic>
#include <cmath>

#include "platform/core/GameObject.h"
#include "platform/core/Scene.h"
#include "platform/core/detail/Lifecycle.h"

namespace engine {

namespace {
std::atomic<std::uint64_t> gChangeClock{0};
std::atomic<std::uint64_t> gWatchedChange{0};
}  // namespace

std::uint64_t Transform::changeClock() { return gChangeClock.load(std::memory_order_relaxed); }

std::uint64_t Transform::watchedChangeStamp() { return gWatchedChange.load(std::memory_order_relaxed); }

void Transform::LocalChanged() {
  // fetch_add returns the old reading, so one is added to get this change's own: from 41 the clock
  // goes to 42 and so does the stamp. The first stamp is 1, which keeps 0 free for "never
  // changed".
  _changedAt = gChangeClock.fetch_add(1, std::memory_order_relaxed) + 1;
  if (_watched) gWatchedChange.store(_changedAt, std::memory_order_relaxed);
  MarkWorldDirty();
}

void Transform::MarkWorldDirty() {
  // One fresh flag is reason to go on: a child that rebuilt anything needed this matrix fresh.
  if (_worldDirty && _matrixDirty) return;
  _worldDirty = true;
  _matrixDirty = true;
  ++_worldVersion;
  Transform* child = _firstKept;
  _firstKept = nullptr;
  while (child != nullptr) {
    // Read before the child's link is cleared, or the rest of the list would be lost.
    Transform* next = child->_nextKept;
    child->_listedAsKept = false;
    child->_nextKept = nullptr;
    child->MarkWorldDirty();
    child = next;
  }
}

void Transform::LeaveParent() {
  if (_parent == nullptr) return;
  std::erase(_parent->_children, this);
  if (_listedAsKept) {
    // Walking the links rather than the nodes makes removing the head the same write as removing a
    // later entry. The loop has no end check, so _listedAsKept must be true only while this is on
    // the list.
    Transform** link = &_parent->_firstKept;
    while (*link != this) link = &(*link)->_nextKept;
    *link = _nextKept;
  }
  _nextKept = nullptr;
  _listedAsKept = false;
  _parent = nullptr;
}

void Transform::UpdatePose() const {
  ListAsKept();
  if (_parent == nullptr) {
    _position = _localPosition;
    _rotation = _localRotation;
    _lossyScale = _localScale;
  } else {
    const Transform& parent = *_parent;
    // Position needs the parent's matrix, rotation and scale need its pose, and either can be
    // stale alone. With an unrotated parent at x 10 and scale 2, local x 1 lands at world x 12.
    if (parent._matrixDirty) parent.UpdateMatrix();
    if (parent._worldDirty) parent.UpdatePose();
    _position = Vector3(parent._localToWorld * Vector4(_localPosition, 1.f));
    _rotation = glm::normalize(parent._rotation * _localRotation);
    _lossyScale = parent._lossyScale * _localScale;
  }
  _worldDirty = false;
}

void Transform::UpdateMatrix() const {
  ListAsKept();
  // Applied right to left: scale, then rotation, then translation, so the local scale does not
  // stretch the local offset.
  Matrix4x4 local = glm::translate(Matrix4x4(1.f), _localPosition) * glm::mat4_cast(_localRotation) *
                    glm::scale(Matrix4x4(1.f), _localScale);
  if (_parent == nullptr) {
    _localToWorld = local;
  } else {
    if (_parent->_matrixDirty) _parent->UpdateMatrix();
    _localToWorld = _parent->_localToWorld * local;
  }
  _matrixDirty = false;
  _worldToLocalDirty = true;
}

Vector3 Transform::position() const {
  if (_worldDirty) UpdatePose();
  return _position;
}

Quaternion Transform::rotation() const {
  if (_worldDirty) UpdatePose();
  return _rotation;
}

Vector3 Transform::lossyScale() const {
  if (_worldDirty) UpdatePose();
  return _lossyScale;
}

void Transform::SetPosition(const Vector3& position) {
  // Undoes what UpdatePose does: under a parent at x 10 with scale 2, world x 12 is stored as
  // local x 1.
  Assign(_localPosition,
         _parent == nullptr ? position : Vector3(_parent->worldToLocalMatrix() * Vector4(position, 1.f)));
}

void Transform::SetRotation(const Quaternion& rotation) {
  // UpdatePose multiplies the parent's rotation by the local one, so the parent's inverse on the
  // left cancels it there.
  Assign(_localRotation,
         _parent == nullptr ? glm::normalize(rotation) : glm::normalize(glm::inverse(_parent->rotation()) * rotation));
}

void Transform::SetPositionAndRotation(const Vector3& position, const Quaternion& rotation) {
  SetPosition(position);
  SetRotation(rotation);
}

Matrix4x4 Transform::localToWorldMatrix() const {
  if (_matrixDirty) UpdateMatrix();
  return _localToWorld;
}

Matrix4x4 Transform::worldToLocalMatrix() const {
  if (_matrixDirty) UpdateMatrix();
  // Tested after UpdateMatrix, which sets this flag whenever the matrix is remade.
  if (_worldToLocalDirty) {
    _worldToLocal = glm::inverse(_localToWorld);
    _worldToLocalDirty = false;
  }
  return _worldToLocal;
}

Vector3 Transform::TransformPoint(const Vector3& point) const {
  return Vector3(localToWorldMatrix() * Vector4(point, 1.f));
}

Vector3 Transform::InverseTransformPoint(const Vector3& point) const {
  return Vector3(worldToLocalMatrix() * Vector4(point, 1.f));
}

void Transform::LookAt(const Vector3& worldPoint, const Vector3& worldUp) {
  Vector3 direction = worldPoint - position();
  // A point this close gives no usable direction, and normalizing a zero vector divides by zero,
  // so the rotation stays.
  if (glm::length(direction) < 1e-6f) return;
  direction = glm::normalize(direction);
  // quatLookAtLH looks along +z, as our forward is.
  SetRotation(glm::quatLookAtLH(direction, worldUp));
}

Transform* Transform::root() const {
  const Transform* t = this;
  while (t->_parent != nullptr) t = t->_parent;
  return const_cast<Transform*>(t);
}

Transform* Transform::GetChild(int index) const {
  if (index < 0 || index >= childCount()) {
    Debug::LogError(Format("Transform child out of bounds: {0} of {1}", index, childCount()), gameObject());
    return nullptr;
  }
  return _children[static_cast<std::size_t>(index)];
}

int Transform::GetSiblingIndex() const {
  const std::vector<Transform*>* siblings = nullptr;
  std::vector<Transform*> roots;
  if (_parent != nullptr) {
    siblings = &_parent->_children;
  } else if (Scene* scene = gameObject()->scene()) {
    // Roots are listed as game objects; mapping them to transforms lets one search serve both
    // cases.
    for (GameObject* go : scene->GetRootGameObjects()) roots.push_back(go->transform());
    siblings = &roots;
  } else {
    return 0;
  }
  auto it = std::find(siblings->begin(), siblings->end(), this);
  return it == siblings->end() ? 0 : static_cast<int>(it - siblings->begin());
}

void Transform::SetSiblingIndex(int index) {
  auto move = [&](auto& list, auto item) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end()) return;
    list.erase(it);
    // Clamped after the erase, so the size is the last valid slot: moving A to 2 in A, B, C leaves
    // B, C and gives B, C, A, as would 99.
    std::size_t at = static_cast<std::size_t>(std::clamp(index, 0, static_cast<int>(list.size())));
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(at), item);
  };
  if (_parent != nullptr) {
    move(_parent->_children, this);
  } else if (Scene* scene = gameObject()->scene()) {
    move(scene->_roots, gameObject());
  }
}

// Relies on the clamp in SetSiblingIndex to turn the huge index into the end.
void Transform::SetAsLastSibling() { SetSiblingIndex(1 << 30); }

bool Transform::IsChildOf(const Transform* other) const {
  for (const Transform* t = this; t != nullptr; t = t->_parent) {
    if (t == other) return true;
  }
  return false;
}

Transform* Transform::Find(std::string_view nameOrPath) const {
  const Transform* current = this;
  while (!nameOrPath.empty()) {
    auto slash = nameOrPath.find('/');
    std::string_view part = nameOrPath.substr(0, slash);
    const Transform* next = nullptr;
    for (Transform* child : current->_children) {
      if (child->gameObject()->name() == part) {
        next = child;
        break;
      }
    }
    // No backtracking: for "a/b" only the first child named "a" is searched, even if a later "a"
    // holds a "b".
    if (next == nullptr) return nullptr;
    current = next;
    if (slash == std::string_view::npos) break;
    nameOrPath.remove_prefix(slash + 1);
  }
  return current == this ? nullptr : const_cast<Transform*>(current);
}

Transform* Transform::FindChildRecursive(std::string_view name) const {
  for (Transform* child : _children) {
    if (child->gameObject()->name() == name) return child;
    // A deep match under an earlier child wins over a later direct child.
    if (Transform* found = child->FindChildRecursive(name)) return found;
  }
  return nullptr;
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
  GameObject* self = gameObject();
  if (parent == _parent) return;
  if (parent != nullptr && parent->IsChildOf(this)) {
    Debug::LogError("Can't make an object a child of itself or of its own descendant", self);
    return;
  }
  if (parent != nullptr && parent->gameObject()->isTemplate() != self->isTemplate()) {
    Debug::LogError("Can't parent a live object to an object template or the other way round", self);
    return;
  }
  // Read while the old parent is still linked, since afterwards the getters would answer from the
  // new one.
  Vector3 worldPosition = position();
  Quaternion worldRotation = rotation();
  Vector3 worldScale = lossyScale();

  Scene* oldScene = self->scene();
  if (_parent != nullptr) {
    LeaveParent();
  } else if (oldScene != nullptr) {
    std::erase(oldScene->_roots, self);
  }
  _parent = parent;
  // No local field was assigned here, so the stamp and mark must be made by hand; otherwise the
  // pose cached under the old parent would still be served.
  LocalChanged();
  Scene* newScene = oldScene;
  if (parent != nullptr) {
    parent->_children.push_back(this);
    newScene = parent->gameObject()->scene();
  } else if (newScene != nullptr) {
    newScene->_roots.push_back(self);
  }
  if (newScene != oldScene) detail::Lifecycle::SetScene(*self, newScene);

  if (worldPositionStays) {
    SetPosition(worldPosition);
    SetRotation(worldRotation);
    Vector3 parentScale = parent == nullptr ? Vector3(1.f) : parent->lossyScale();
    // World scale 6 under a parent scale of 2 becomes local 3. An axis the parent flattens to 0
    // cannot be restored, so it gets 0 instead of a division by zero.
    Assign(_localScale, Vector3(parentScale.x != 0.f ? worldScale.x / parentScale.x : 0.f,
                                parentScale.y != 0.f ? worldScale.y / parentScale.y : 0.f,
                                parentScale.z != 0.f ? worldScale.z / parentScale.z : 0.f));
  }
  if (!self->isTemplate()) detail::Lifecycle::Refresh(*self);
}

}  // namespace engine
