#include "platform/physics/detail/Broadphase.h"

namespace engine::physics_detail {

namespace {

// Rays cast (or overlaps tested) against the changed moving tree before copying it pays: a copy
// costs about as much as a few rays through Bullet's own tree.
constexpr int kQueriesBeforeCopy = 8;

}  // namespace

btBroadphaseProxy* Broadphase::createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType,
                                           void* userPtr, int collisionFilterGroup, int collisionFilterMask,
                                           btDispatcher* dispatcher) {
  MovingTreeChanged();  // new objects start in the moving tree
  return btDbvtBroadphase::createProxy(aabbMin, aabbMax, shapeType, userPtr, collisionFilterGroup, collisionFilterMask,
                                       dispatcher);
}

void Broadphase::destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) {
  if (static_cast<btDbvtProxy*>(proxy)->stage != STAGECOUNT) MovingTreeChanged();
  btDbvtBroadphase::destroyProxy(proxy, dispatcher);
}

void Broadphase::setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
                         btDispatcher* dispatcher) {
  auto* p = static_cast<btDbvtProxy*>(proxy);
  const btDbvtNode* leaf = p->leaf;
  btDbvtVolume volume = leaf->volume;
  if (_alone) {
    // Bullet searches at once unless told to defer the search to its collide, and that collide
    // searches only while deferring is on: off again by then, the search is left out.
    m_deferedcollide = true;
    btDbvtBroadphase::setAabb(proxy, aabbMin, aabbMax, dispatcher);
    m_deferedcollide = false;
  } else {
    btDbvtBroadphase::setAabb(proxy, aabbMin, aabbMax, dispatcher);
  }
  // A box still inside its fattened leaf leaves the moving tree as it was; one that moved, or came
  // from the still tree, changes it.
  if (p->leaf != leaf || NotEqual(p->leaf->volume, volume)) MovingTreeChanged();
}

void Broadphase::calculateOverlappingPairs(btDispatcher* dispatcher) {
  MovingTreeChanged();  // Bullet reshapes it a little at every collide
  btDbvtBroadphase::calculateOverlappingPairs(dispatcher);
}

void Broadphase::resetPool(btDispatcher* dispatcher) {
  MovingTreeChanged();
  btDbvtBroadphase::resetPool(dispatcher);
}

int Broadphase::MovingLayers() {
  if (!_movingLayersKnown) {
    _movingLayers = 0;
    _movingSolidLayers = 0;
    for (int stage = 0; stage < STAGECOUNT; ++stage) {
      for (const btDbvtProxy* p = m_stageRoots[stage]; p != nullptr; p = p->links[1]) {
        _movingLayers |= p->m_collisionFilterGroup;
        const auto* object = static_cast<const btCollisionObject*>(p->m_clientObject);
        if ((object->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) == 0) {
          _movingSolidLayers |= p->m_collisionFilterGroup;
        }
      }
    }
    _movingLayersKnown = true;
  }
  return _queryTriggers ? _movingLayers : _movingSolidLayers;
}

void Broadphase::CopyMovingTree() {
  _copied = true;
  std::vector<Node>& tree = _moving;
  tree.clear();
  if (m_sets[DYNAMIC_SET].m_root == nullptr) return;
  // Parents before their children: each child, once copied, links itself into its parent's slot
  // (parent index * 2 + which child).
  _pending.assign(1, {m_sets[DYNAMIC_SET].m_root, -1});
  while (!_pending.empty()) {
    auto [node, slot] = _pending.back();
    _pending.pop_back();
    int index = static_cast<int>(tree.size());
    if (slot >= 0) tree[static_cast<std::size_t>(slot / 2)].children[slot % 2] = index;
    Node& copy = tree.emplace_back();
    copy.mins = node->volume.Mins();
    copy.maxs = node->volume.Maxs();
    if (node->isleaf()) {
      copy.proxy = static_cast<btBroadphaseProxy*>(node->data);
      copy.layers = copy.proxy->m_collisionFilterGroup;
    } else {
      _pending.emplace_back(node->childs[0], index * 2);
      _pending.emplace_back(node->childs[1], index * 2 + 1);
    }
  }
  for (std::size_t i = tree.size(); i-- > 0;) {
    Node& node = tree[i];
    if (node.proxy != nullptr) continue;
    node.layers = tree[static_cast<std::size_t>(node.children[0])].layers |
                  tree[static_cast<std::size_t>(node.children[1])].layers;
  }
}

bool Broadphase::UseCopy(bool& walkMoving) {
  walkMoving = (MovingLayers() & _queryLayers) != 0;
  if (walkMoving && !_copied && ++_queriesSinceChange < kQueriesBeforeCopy) return false;
  if (walkMoving && !_copied) CopyMovingTree();
  return true;
}

void Broadphase::rayTest(const btVector3& rayFrom, const btVector3& rayTo, btBroadphaseRayCallback& rayCallback,
                         const btVector3& aabbMin, const btVector3& aabbMax) {
  bool movingMeets = true;
  if (_queryLayers == ~0 || !UseCopy(movingMeets)) {
    btDbvtBroadphase::rayTest(rayFrom, rayTo, rayCallback, aabbMin, aabbMax);
    return;
  }
  // The moving tree first, as Bullet walks it (btDbvt::rayTestInternal) less the branches without
  // the layers, then the still tree through Bullet's own walk.
  _stack.clear();
  if (movingMeets && !_moving.empty()) _stack.push_back(0);
  btVector3 bounds[2];
  while (!_stack.empty()) {
    const Node& node = _moving[static_cast<std::size_t>(_stack.back())];
    _stack.pop_back();
    if ((node.layers & _queryLayers) == 0) continue;
    bounds[0] = node.mins - aabbMax;
    bounds[1] = node.maxs - aabbMin;
    btScalar tmin = 1.f;
    if (!btRayAabb2(rayFrom, rayCallback.m_rayDirectionInverse, rayCallback.m_signs, bounds, tmin, 0.f,
                    rayCallback.m_lambda_max)) {
      continue;
    }
    if (node.proxy != nullptr) {
      rayCallback.process(node.proxy);
    } else {
      _stack.push_back(node.children[0]);
      _stack.push_back(node.children[1]);
    }
  }
  struct Tester final : btDbvt::ICollide {
    explicit Tester(btBroadphaseRayCallback& callback) : callback(callback) {}
    void Process(const btDbvtNode* leaf) override { callback.process(static_cast<btDbvtProxy*>(leaf->data)); }
    btBroadphaseRayCallback& callback;
  } tester(rayCallback);
  m_sets[FIXED_SET].rayTestInternal(m_sets[FIXED_SET].m_root, rayFrom, rayTo, rayCallback.m_rayDirectionInverse,
                                    rayCallback.m_signs, rayCallback.m_lambda_max, aabbMin, aabbMax, m_rayTestStacks[0],
                                    tester);
}

void Broadphase::aabbTest(const btVector3& aabbMin, const btVector3& aabbMax, btBroadphaseAabbCallback& callback) {
  bool movingMeets = true;
  if (_queryLayers == ~0 || !UseCopy(movingMeets)) {
    btDbvtBroadphase::aabbTest(aabbMin, aabbMax, callback);
    return;
  }
  // The moving tree first, as Bullet walks it (btDbvt::collideTV) less the branches without the
  // layers, then the still tree through Bullet's own walk.
  _stack.clear();
  if (movingMeets && !_moving.empty()) _stack.push_back(0);
  while (!_stack.empty()) {
    const Node& node = _moving[static_cast<std::size_t>(_stack.back())];
    _stack.pop_back();
    if ((node.layers & _queryLayers) == 0) continue;
    // Bullet's box test (Intersect of two btDbvtAabbMm), ends touching.
    if (node.mins.x() > aabbMax.x() || node.maxs.x() < aabbMin.x() || node.mins.y() > aabbMax.y() ||
        node.maxs.y() < aabbMin.y() || node.mins.z() > aabbMax.z() || node.maxs.z() < aabbMin.z()) {
      continue;
    }
    if (node.proxy != nullptr) {
      callback.process(node.proxy);
    } else {
      _stack.push_back(node.children[0]);
      _stack.push_back(node.children[1]);
    }
  }
  struct Tester final : btDbvt::ICollide {
    explicit Tester(btBroadphaseAabbCallback& callback) : callback(callback) {}
    void Process(const btDbvtNode* leaf) override { callback.process(static_cast<btDbvtProxy*>(leaf->data)); }
    btBroadphaseAabbCallback& callback;
  } tester(callback);
  m_sets[FIXED_SET].collideTV(m_sets[FIXED_SET].m_root, btDbvtVolume::FromMM(aabbMin, aabbMax), tester);
}

}  // namespace engine::physics_detail
