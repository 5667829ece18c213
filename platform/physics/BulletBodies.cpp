// Colliders and bodies coming and going, and their poses between the transforms and Bullet.

#include "platform/physics/detail/BulletWorld.h"

#include <algorithm>

#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Rigidbody.h"

namespace engine::physics_detail {

// Brings colliders and rigidbodies into and out of the Bullet world and carries poses both ways. A
// solid collider under a Rigidbody becomes a child of that body's shape, while triggers,
// controllers and the rest get a body of their own. SyncTransforms uses a flat list of watches to
// find bodies whose transforms or layers changed and pushes those to Bullet; WriteBack returns the
// simulated poses and records what it wrote, so the next sync does not see a teleport. Single
// bodies are placed from an anchor, the source or an ancestor, plus a relative pose. Shapes are
// rebuilt only between ExtractObject and InsertObject.
Pose PoseOf(const Transform& t) { return Pose{t.position(), t.rotation(), t.lossyScale()}; }

// Tells whether the pose of t relative to the anchor still holds: no link from t up to, but not
// including, the anchor has a local stamp later than at. The anchor's own moves are left out, as
// callers see those through its world pose version. When t is the anchor the answer is true.
bool Unchanged(const Transform* t, const Transform* anchor, std::uint64_t at) {
  // A link that left the anchor's subtree is met, and its stamp read, before anything above it.
  for (; t != anchor; t = t->parent()) {
    // Running out of parents means the anchor is no longer above t, so the relative pose is void.
    if (t == nullptr || t->localChangeStamp() > at) return false;
  }
  return true;
}

// The source's world pose, rebuilt from the anchor without walking the links between them. For an
// unrotated anchor at (10,0,0) with scale 2, a relative position of (1,0,0) gives (12,0,0). When
// the anchor is the source itself, the relative pose is not read.
Pose AnchoredPose(const Body& body) {
  const Transform& anchor = *body.anchor;
  if (&anchor == body.source) return PoseOf(anchor);
  const Pose& r = body.relative;
  return Pose{Vector3(anchor.localToWorldMatrix() * Vector4(r.position, 1.f)),
              glm::normalize(anchor.rotation() * r.rotation), anchor.lossyScale() * r.scale};
}

namespace {

// A new single body is placed from its own transform.
void AnchorAtSource(Body& body) {
  body.anchor = body.source;
  body.relative = Pose{};
  // Only stamps later than this clock reading count as changes the relative pose does not hold.
  body.relativeAt = Transform::changeClock();
  body.validAt = body.relativeAt;
}

}  // namespace

// Number of parents above t: 0 for a root and also for null, 1 for a root's child.
int DepthOf(const Transform* t) {
  int depth = 0;
  for (; t != nullptr && t->parent() != nullptr; t = t->parent()) ++depth;
  return depth;
}

// --- Colliders and bodies -------------------------------------------------------------------

Rigidbody* BulletWorld::FindAttachedBody(const Collider& collider) const {
  // The nearest body wins, starting on the collider's own object. A Rigidbody not registered in
  // _rigidBodies is passed over, so a higher one may be found instead.
  for (const Transform* t = collider.transform(); t != nullptr; t = t->parent()) {
    for (Rigidbody* rb : t->gameObject()->GetComponents<Rigidbody>()) {
      if (_rigidBodies.contains(rb)) return rb;
    }
  }
  return nullptr;
}

// Adding a collider twice does nothing. A CharacterController is given no Rigidbody even when one
// is above it.
void BulletWorld::AddCollider(Collider& collider) {
  if (_colliderBodies.contains(&collider)) return;
  ColliderShape shape = collider.shape();
  if (shape.kind == ColliderShape::Kind::Mesh && !shape.mesh) return;  // the mesh was refused or never set
  Rigidbody* rb = dynamic_cast<CharacterController*>(&collider) != nullptr ? nullptr : FindAttachedBody(collider);
  // A mesh can join the body's own shape only while that body is kinematic; on a dynamic one it
  // takes the path of a separate body below. RefreshRigidbody therefore attaches everything again
  // when the kinematic setting flips.
  bool solidChild =
      rb != nullptr && !collider.isTrigger() && !(shape.kind == ColliderShape::Kind::Mesh && !rb->isKinematic());
  if (rb != nullptr && shape.kind == ColliderShape::Kind::Mesh && !rb->isKinematic() && !collider.isTrigger()) {
    Debug::LogWarning(
        Format("MeshCollider {0} is on a dynamic rigid body: it follows its transform and does not simulate",
               collider.gameObject()->name()),
        &collider);
  }
  // Set for triggers and meshes with a body of their own as well, so that AddRigidbody can tell
  // they already belong to rb.
  collider._attached = rb;
  collider._inWorld = true;
  if (solidChild) {
    Body& body = *_rigidBodies.at(rb);
    ExtractObject(body);
    body.children.push_back(Child{&collider});
    _colliderBodies[&collider] = &body;
    BuildRigid(body);
    InsertObject(body);
    return;
  }
  // The controller test comes first, so a controller marked as a trigger still becomes a
  // Controller body.
  BodyKind kind = dynamic_cast<CharacterController*>(&collider) != nullptr ? BodyKind::Controller
                  : collider.isTrigger()                                   ? BodyKind::Trigger
                                                                           : BodyKind::Static;
  Body& body = NewBody(kind);
  body.collider = &collider;
  // RemoveRigidbody finds the separate bodies that belong to a Rigidbody by this pointer; it is
  // null for the others.
  body.rigidbody = rb;
  body.source = collider.transform();
  BuildSingle(body);
  AnchorAtSource(body);
  _colliderBodies[&collider] = &body;
  InsertObject(body);
}

// A collider with its own body takes that body with it. One inside a Rigidbody leaves the shape to
// be rebuilt from the remaining children, and the Rigidbody stays in the world even when none
// remain.
void BulletWorld::RemoveCollider(Collider& collider) {
  auto it = _colliderBodies.find(&collider);
  if (it == _colliderBodies.end()) return;
  Body& body = *it->second;
  _colliderBodies.erase(it);
  ForgetPairs(collider);
  collider._inWorld = false;
  collider._attached = nullptr;
  if (body.kind != BodyKind::Rigid) {
    DeleteBody(body);
    return;
  }
  ExtractObject(body);
  std::erase_if(body.children, [&](const Child& child) { return child.collider == &collider; });
  BuildRigid(body);
  InsertObject(body);
}

// Removing and adding decides the body kind and the attached Rigidbody afresh, at the price of the
// collider's recorded pairs.
void BulletWorld::RefreshCollider(Collider& collider) {
  RemoveCollider(collider);
  AddCollider(collider);
}

// Includes colliders that belong to another Rigidbody further down, so callers must still check
// the owner. The result is a separate list, which lets AddRigidbody change _colliderBodies while
// walking it.
std::vector<Collider*> BulletWorld::CollidersBelow(const Rigidbody& body) const {
  std::vector<Collider*> result;
  for (Collider* c : body.gameObject()->GetComponentsInChildren<Collider>()) {
    if (_colliderBodies.contains(c)) result.push_back(c);
  }
  return result;
}

void BulletWorld::AddRigidbody(Rigidbody& rb) {
  if (_rigidBodies.contains(&rb)) return;
  Body& body = NewBody(BodyKind::Rigid);
  body.rigidbody = &rb;
  body.source = rb.transform();
  // Must come before the colliders are moved over below: FindAttachedBody only recognises
  // registered bodies.
  _rigidBodies[&rb] = &body;
  rb._inWorld = true;
  BuildRigid(body);
  auto* rigid = static_cast<btRigidBody*>(body.object.get());
  // RemoveRigidbody saves both velocities in the component, so a body removed and added again goes
  // on moving as before unless it was kinematic.
  rigid->setLinearVelocity(ToBt(rb._velocity));
  rigid->setAngularVelocity(ToBt(rb._angularVelocity));
  InsertObject(body);
  // Colliders below that now belong to this body move into it.
  for (Collider* c : CollidersBelow(rb)) {
    // Skips colliders with a nearer Rigidbody of their own and those already attached to this one.
    if (FindAttachedBody(*c) != &rb || c->_attached == &rb) continue;
    RemoveCollider(*c);
    AddCollider(*c);
  }
}

// Takes the body out, then adds each of its colliders again, so that each finds the next Rigidbody
// above it or becomes a body of its own. The list of them is gathered first, because the bodies it
// is read from are deleted on the way.
void BulletWorld::RemoveRigidbody(Rigidbody& rb) {
  auto it = _rigidBodies.find(&rb);
  if (it == _rigidBodies.end()) return;
  Body& body = *it->second;
  auto* rigid = static_cast<btRigidBody*>(body.object.get());
  // A kinematic body's velocity is only Bullet's estimate of its moves: it keeps none.
  bool kinematic = rigid->isKinematicObject();
  rb._velocity = kinematic ? Vector3(0.f) : FromBt(rigid->getLinearVelocity());
  rb._angularVelocity = kinematic ? Vector3(0.f) : FromBt(rigid->getAngularVelocity());
  std::vector<Collider*> attached;
  for (Child& child : body.children) attached.push_back(child.collider);
  for (auto& other : _bodies) {
    if (other->kind != BodyKind::Rigid && other->rigidbody == &rb) attached.push_back(other->collider);
  }
  for (Collider* c : attached) {
    // Without this, AddCollider at the end would take the collider as already present and return.
    _colliderBodies.erase(c);
    ForgetPairs(*c);
    c->_inWorld = false;
    c->_attached = nullptr;
  }
  // Out of the world before its shapes go.
  ExtractObject(body);
  body.children.clear();
  // Has to precede the adding below, or FindAttachedBody would hand the colliders back to the body
  // being removed.
  _rigidBodies.erase(it);
  rb._inWorld = false;
  DeleteBody(body);
  // Triggers and meshes that moved with it are bodies of their own: drop them too.
  for (std::size_t i = _bodies.size(); i-- > 0;) {
    if (_bodies[i]->kind != BodyKind::Rigid && _bodies[i]->rigidbody == &rb) DeleteBody(*_bodies[i]);
  }
  for (Collider* c : attached) AddCollider(*c);
}

void BulletWorld::RefreshRigidbody(Rigidbody& rb) {
  auto it = _rigidBodies.find(&rb);
  if (it == _rigidBodies.end()) return;
  Body& body = *it->second;
  // The Bullet object still carries the setting it was built with, so comparing it with the
  // component shows whether the setting has flipped.
  bool wasKinematic = (body.object->getCollisionFlags() & btCollisionObject::CF_KINEMATIC_OBJECT) != 0;
  if (wasKinematic != rb.isKinematic()) {
    // Which colliders join the compound depends on it: attach them all again.
    RemoveRigidbody(rb);
    AddRigidbody(rb);
    return;
  }
  ExtractObject(body);
  ApplyRigidSettings(body);
  InsertObject(body);
}

std::optional<std::pair<Vector3, Quaternion>> BulletWorld::ObjectPose(const Rigidbody& rb) const {
  auto it = _rigidBodies.find(&rb);
  if (it == _rigidBodies.end()) return std::nullopt;
  // SyncBody places the object at the source pose times the offset; multiplying by the inverse
  // offset gives the source pose back.
  btTransform t = it->second->object->getWorldTransform() * it->second->offset.inverse();
  return std::pair{FromBt(t.getOrigin()), FromBt(t.getRotation())};
}

btRigidBody* BulletWorld::NativeBody(const Rigidbody& rb) const {
  auto it = _rigidBodies.find(&rb);
  return it == _rigidBodies.end() ? nullptr : static_cast<btRigidBody*>(it->second->object.get());
}

// World box of one collider, or nothing when it has no body. Inside a Rigidbody only the matching
// child's shape is measured, not the whole compound.
std::optional<Bounds> BulletWorld::BoundsOf(const Collider& collider) const {
  auto it = _colliderBodies.find(&collider);
  if (it == _colliderBodies.end() || !it->second->object) return std::nullopt;
  const Body& body = *it->second;
  btVector3 min, max;
  if (body.kind == BodyKind::Rigid) {
    for (const Child& child : body.children) {
      if (child.collider != &collider) continue;
      // Undoing the offset gives the source's frame, and the child's local transform leads from
      // there to the collider. For a lone child used without a compound, SyncBody keeps offset
      // equal to local, so the two cancel out.
      child.shape.shape->getAabb(body.object->getWorldTransform() * body.offset.inverse() * child.local, min, max);
      return Bounds::FromMinMax(FromBt(min), FromBt(max));
    }
    return std::nullopt;
  }
  body.shape.shape->getAabb(body.object->getWorldTransform(), min, max);
  return Bounds::FromMinMax(FromBt(min), FromBt(max));
}

Collider* BulletWorld::ColliderAt(const Body& body, ShapePart at, const btVector3& where) const {
  return Resolve(body.object.get(), at, where, LayerMasks::kAllLayers);
}

bool BulletWorld::IsInHierarchy(const Collider& collider, const Transform& root) const {
  return Within(collider.transform(), root);
}

// Drops each pair the collider takes part in, on either side. Nothing is reported for them here.
void BulletWorld::ForgetPairs(const Collider& collider) {
  int id = collider.GetInstanceID();
  std::erase_if(_triggerPairs, [id](const auto& entry) { return entry.first.a == id || entry.first.b == id; });
  std::erase_if(_collisionPairs, [id](const auto& entry) { return entry.first.a == id || entry.first.b == id; });
}

// --- Transforms -----------------------------------------------------------------------------

void BulletWorld::SyncTransforms(bool force) {
  // With no engine both counters read 0, so once synced, later calls return early unless forced.
  Engine* engine = Engine::TryCurrent();
  int frame = engine != nullptr ? Time::frameCount() : 0;
  long long fixedStep = engine != nullptr ? engine->routines().fixedStepCount() : 0;
  // One sync serves all callers within the same frame and fixed step; a further fixed step in the
  // same frame syncs again.
  if (!force && frame == _syncedFrame && fixedStep == _syncedFixedStep) return;
  _syncedFrame = frame;
  _syncedFixedStep = fixedStep;
  if (_watchesStale) WatchBodies();
  const std::uint64_t layerChanges = GameObject::layerChanges();
  _layersMoved = layerChanges != _layerChangesSeen;
  _layerChangesSeen = layerChanges;
  // A body whose transforms and layers are as last seen has nothing to sync; the others are
  // synced as they are found, while what the check read is still at hand.
  for (std::size_t body = 0; body + 1 < _firstWatch.size(); ++body) {
    bool changed = false;
    // The watches of body i run from _firstWatch[i] up to _firstWatch[i + 1]. The first change
    // found is enough, as SyncBody examines the body itself.
    for (std::size_t w = _firstWatch[body]; w < _firstWatch[body + 1] && !changed; ++w)
      changed = _watches[w].Changed(_layersMoved);
    if (!changed) continue;
    SyncBody(*_bodies[body]);
    // A rebuilt body makes the whole list again; the bodies keep their places.
    if (_watchesStale) {
      WatchBodies();
    } else {
      RewatchBody(body);
    }
  }
  // Outside this pass nothing has compared the layer counter, so SyncSingle must read the layer
  // rather than trust the stored bits.
  _layersMoved = true;
}

// A cheap test that may say yes without need but leaves the decision to SyncBody. With bit set,
// the watch stands for a single body and layer holds a mask; otherwise layer holds the plain layer
// number.
bool BulletWorld::Watch::Changed(bool layers) const {
  if (bit) {
    // A watched change anywhere: the body checks its own transforms.
    if (anchor == nullptr || Transform::watchedChangeStamp() > validAt || anchor->worldPoseVersion() != version) {
      return true;
    }
    return layers && LayerMasks::Of(owner->layer()) != layer;
  }
  if (transform->worldPoseVersion() != version) return true;
  // The watch on a Rigidbody's source has no owner: only its pose counts, since the layers come
  // from the child colliders.
  if (owner == nullptr || !layers) return false;
  return owner->layer() != layer;
}

// Lays the watches out in the order of _bodies: one for a single body, one for a Rigidbody's
// source plus one for each child, none for a body without object or source. A single body, a
// Rigidbody with two children and another single body give _firstWatch 0, 1, 4, 5.
void BulletWorld::WatchBodies() {
  _watches.clear();
  _firstWatch.clear();
  for (std::size_t i = 0; i < _bodies.size(); ++i) {
    _firstWatch.push_back(_watches.size());
    const Body& body = *_bodies[i];
    if (!body.object || body.source == nullptr) continue;
    if (body.kind != BodyKind::Rigid) {
      _watches.push_back(
          Watch{body.source, body.owner, body.anchor, body.validAt, body.syncedVersion, body.layerBits, true});
      continue;
    }
    _watches.push_back(Watch{body.source, nullptr, nullptr, 0, body.syncedVersion, 0, false});
    for (const Child& child : body.children) {
      const Collider& c = *child.collider;
      _watches.push_back(Watch{c.transform(), c.gameObject(), nullptr, 0, child.version, child.layer, false});
    }
  }
  // The closing entry gives the last body an end to its range.
  _firstWatch.push_back(_watches.size());
  _watchesStale = false;
}

// Refreshes what one body's watches compare against after its sync. It relies on the layout
// WatchBodies made, with the children in the same order and number, so it must not run while the
// list is stale.
void BulletWorld::RewatchBody(std::size_t index) {
  const Body& body = *_bodies[index];
  std::size_t w = _firstWatch[index];
  if (w == _firstWatch[index + 1]) return;
  _watches[w].version = body.syncedVersion;
  if (body.kind != BodyKind::Rigid) {
    _watches[w].anchor = body.anchor;
    _watches[w].validAt = body.validAt;
    _watches[w].layer = body.layerBits;
    return;
  }
  for (const Child& child : body.children) {
    Watch& watch = _watches[++w];
    watch.version = child.version;
    watch.layer = child.layer;
  }
}

void BulletWorld::SyncBody(Body& body) {
  if (!body.object || body.source == nullptr) return;
  if (body.kind == BodyKind::Rigid) {
    // Only the layers can have changed while no transform of the body moved.
    bool moved = body.source->worldPoseVersion() != body.syncedVersion;
    // A child can move within the body while the source stays still, so the children's versions
    // are checked too.
    for (std::size_t i = 0; i < body.children.size() && !moved; ++i) {
      moved = body.children[i].collider->transform()->worldPoseVersion() != body.children[i].version;
    }
    if (!moved) {
      int layerBits = 0;
      for (Child& child : body.children) {
        child.layer = child.collider->layer();
        // Bullet sees one object for all the children, so its bits are the union of their layers.
        layerBits |= LayerMasks::Of(child.layer);
      }
      if (layerBits != body.layerBits) {
        body.layerBits = layerBits;
        SetLayerBits(*body.proxy, layerBits);
      }
      return;
    }
  }
  if (body.kind == BodyKind::Rigid) {
    Pose now = PoseOf(*body.source);
    std::uint32_t version = body.source->worldPoseVersion();
    // Scale is built into the shapes, so a change in the body's or a child's scale calls for new
    // shapes rather than a new transform.
    bool rebuild = now.scale != body.synced.scale;
    int layerBits = 0;
    btTransform toBody = ToBt(now.position, now.rotation).inverse();
    auto* compound = static_cast<btCompoundShape*>(body.shape.shape.get());
    bool offsetMoved = false;
    for (std::size_t i = 0; i < body.children.size() && !rebuild; ++i) {
      Child& child = body.children[i];
      Transform& t = *child.collider->transform();
      Pose childPose = PoseOf(t);
      if (childPose.scale != child.scale) {
        rebuild = true;
        break;
      }
      btTransform local = toBody * ColliderPose(childPose, child.collider->shape().center);
      child.version = t.worldPoseVersion();
      if (!(local == child.local)) {
        child.local = local;
        if (compound != nullptr) {
          compound->updateChildTransform(static_cast<int>(i), local, true);
        } else {
          // Without a compound the lone child's shape is the object's own shape, so its place
          // within the body is carried by the offset instead.
          body.offset = local;
          offsetMoved = true;
        }
      }
      child.layer = child.collider->layer();
      layerBits |= LayerMasks::Of(child.layer);
    }
    if (rebuild) {
      ExtractObject(body);
      BuildRigid(body);
      InsertObject(body);
      return;
    }
    if (layerBits != body.layerBits) {
      body.layerBits = layerBits;
      SetLayerBits(*body.proxy, layerBits);
    }
    body.syncedVersion = version;
    // A moved offset shifts the object even though the source stayed where it was, so an equal
    // pose alone is not enough to stop here.
    if (now == body.synced && !offsetMoved) return;
    auto* rigid = static_cast<btRigidBody*>(body.object.get());
    btTransform placed = ToBt(now.position, now.rotation) * body.offset;
    rigid->setWorldTransform(placed);
    // Bullet takes a kinematic body's velocity (which the bodies it pushes need) from its move
    // since the last step, so only a dynamic body, teleported, drops its interpolated pose.
    if (!body.rigidbody->isKinematic()) {
      rigid->setInterpolationWorldTransform(placed);
      rigid->activate(true);
    }
    UpdateAabb(body);
    body.synced = now;
    return;
  }
  SyncSingle(body);
}

void BulletWorld::SyncSingle(Body& body) {
  int layerBits = _layersMoved ? LayerMasks::Of(body.owner->layer()) : body.layerBits;
  if (layerBits != body.layerBits) {
    body.layerBits = layerBits;
    if (body.inWorld) {
      SetLayerBits(*body.proxy, layerBits);
    }
  }
  // The global stamp is the quick answer: no watched link changed anywhere since validAt. Only
  // when one did is this body's own chain walked.
  bool kept = body.anchor != nullptr &&
              (Transform::watchedChangeStamp() <= body.validAt || Unchanged(body.source, body.anchor, body.validAt));
  std::uint32_t version = 0;
  if (kept) {
    // The chain has just been found unchanged, so later checks need only look for stamps after
    // this moment.
    body.validAt = Transform::changeClock();
    version = body.anchor->worldPoseVersion();
    if (version == body.syncedVersion) return;
    // Moved by something above its anchor, which changed nothing of its own since: the mover is
    // higher up.
    kept = body.kind == BodyKind::Controller || body.anchor->parent() == nullptr ||
           body.anchor->localChangeStamp() > body.relativeAt;
  }
  // Anchoring at the ancestor that really moved lets later syncs go by that transform alone.
  if (!kept) {
    Reanchor(body);
    version = body.anchor->worldPoseVersion();
  }
  Pose now = AnchoredPose(body);
  body.syncedVersion = version;
  if (now == body.synced) return;
  // A controller takes no rebuild for scale here; it is only moved.
  if (body.kind != BodyKind::Controller && now.scale != body.synced.scale) {
    ExtractObject(body);
    BuildSingle(body);
    InsertObject(body);
    // Kept as the anchor gives it, so that the next sync compares like with like.
    body.synced = now;
    body.syncedVersion = version;
    return;
  }
  // A controller stays upright: the rotation turns its centre offset but is not given to the
  // object. With centre (0,1,0), position (5,0,0) and any turn about the vertical axis, it sits at
  // (5,1,0) unrotated.
  btTransform placed = body.kind == BodyKind::Controller
                           ? ToBt(now.position + now.rotation * body.center, math::Identity())
                           : ColliderPose(now, body.center);
  body.object->setWorldTransform(placed);
  body.object->setInterpolationWorldTransform(placed);
  if (body.inWorld) UpdateAabb(body);
  body.synced = now;
}

// Picks the highest transform, from the source up, that changed locally since the last relative
// pose was taken, and expresses the source relative to it. If a hand and the enemy above it both
// changed, the enemy becomes the anchor; if nothing did, the source does. Controllers stay
// anchored at their source.
void BulletWorld::Reanchor(Body& body) {
  const Transform* anchor = body.source;
  if (body.kind != BodyKind::Controller) {
    for (const Transform* t = body.source; t != nullptr; t = t->parent()) {
      if (t->localChangeStamp() > body.relativeAt) anchor = t;
    }
  }
  Pose relative;
  if (anchor != body.source) {
    const Transform& source = *body.source;
    // The links below the anchor have to be watched, because SyncSingle relies on the watched
    // stamp to reveal a change in them.
    source.WatchLocalChanges();
    relative = Pose{source.localPosition(), source.localRotation(), source.localScale()};
    // Works upwards, applying each parent's scale, then rotation, then position. A source at
    // (1,0,0) under an unrotated parent at (0,2,0) with scale 3 ends at (3,2,0).
    for (const Transform* t = source.parent(); t != anchor; t = t->parent()) {
      t->WatchLocalChanges();
      relative.position = t->localPosition() + t->localRotation() * (t->localScale() * relative.position);
      relative.rotation = glm::normalize(t->localRotation() * relative.rotation);
      relative.scale = t->localScale() * relative.scale;
    }
  }
  body.anchor = anchor;
  body.relative = relative;
  body.relativeAt = Transform::changeClock();
  body.validAt = body.relativeAt;
}

void BulletWorld::WriteBack() {
  if (_writeBackDirty) {
    _writeBackOrder.clear();
    for (auto& body : _bodies) {
      if (body->IsDynamic()) _writeBackOrder.push_back(body.get());
    }
    _writeBackDirty = false;
  }
  // Taken anew each time, since a transform may have been given another parent while the list of
  // bodies stayed the same.
  for (Body* body : _writeBackOrder) body->depth = DepthOf(body->source);
  // Parents are written before their children: moving a parent carries its children along, so a
  // child written first would be dragged off its simulated pose.
  std::stable_sort(_writeBackOrder.begin(), _writeBackOrder.end(),
                   [](const Body* x, const Body* y) { return x->depth < y->depth; });
  for (Body* body : _writeBackOrder) {
    auto* rigid = static_cast<btRigidBody*>(body->object.get());
    // A sleeping body has not moved, so its transform is left alone.
    if (!rigid->isActive()) continue;
    btTransform t = rigid->getWorldTransform() * body->offset.inverse();
    body->source->SetPositionAndRotation(FromBt(t.getOrigin()), FromBt(t.getRotation()));
    // Read back what the transform holds, so that rounding is not taken for a teleport.
    body->synced = PoseOf(*body->source);
    body->syncedVersion = body->source->worldPoseVersion();
  }
}

}  // namespace engine::physics_detail
