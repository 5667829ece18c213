#include "platform/physics/detail/Broadphase.h"


namespace engine::physics_detail {

namespace {

// Rays cast against a changed tree before copying it pays: a copy costs about as much as a few
// rays through Bullet's own trees.
constexpr int kRaysBeforeCopy = 8;

}  // namespace

btBroadphaseProxy* Broadphase::createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType, void* userPtr,
                                           int collisionFilterGroup, int collisionFilterMask, btDispatcher* dispatcher) {
  TreeChanged(DYNAMIC_SET);  // new objects start in the moving tree
  return btDbvtBroadphase::createProxy(aabbMin, aabbMax, shapeType, userPtr, collisionFilterGroup, collisionFilterMask,
                                       dispatcher);
}

void Broadphase::destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) {
  TreeChanged(static_cast<btDbvtProxy*>(proxy)->stage == STAGECOUNT ? FIXED_SET : DYNAMIC_SET);
  btDbvtBroadphase::destroyProxy(proxy, dispatcher);
}

void Broadphase::setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax, btDispatcher* dispatcher) {
  auto* p = static_cast<btDbvtProxy*>(proxy);
  // An object of the still tree that moves goes to the moving one.
  if (p->stage == STAGECOUNT) TreeChanged(FIXED_SET);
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
  // A box still inside its fattened leaf leaves the moving tree as it was.
  if (p->leaf != leaf || NotEqual(p->leaf->volume, volume)) TreeChanged(DYNAMIC_SET);
}

void Broadphase::calculateOverlappingPairs(btDispatcher* dispatcher) {
  // Bullet reshapes the moving tree a little at every collide, and the still one for a while after
  // objects join it (which only a collide does; they leave it through setAabb and destroyProxy).
  int stillLeaves = m_sets[FIXED_SET].m_leaves;
  unsigned stillPasses = m_sets[FIXED_SET].m_opath;
  btDbvtBroadphase::calculateOverlappingPairs(dispatcher);
  TreeChanged(DYNAMIC_SET);
  if (m_sets[FIXED_SET].m_leaves != stillLeaves || m_sets[FIXED_SET].m_opath != stillPasses) TreeChanged(FIXED_SET);
}

void Broadphase::resetPool(btDispatcher* dispatcher) {
  TreeChanged(DYNAMIC_SET);
  TreeChanged(FIXED_SET);
  btDbvtBroadphase::resetPool(dispatcher);
}

void Broadphase::CopyTree(int set) {
  _copied[set] = true;
  std::vector<Node>& tree = _trees[set];
  tree.clear();
  if (m_sets[set].m_root == nullptr) return;
  // Parents before their children: each child, once copied, links itself into its parent's slot
  // (parent index * 2 + which child).
  _pending.assign(1, {m_sets[set].m_root, -1});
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
    node.layers = tree[static_cast<std::size_t>(node.children[0])].layers | tree[static_cast<std::size_t>(node.children[1])].layers;
  }
}

void Broadphase::rayTest(const btVector3& rayFrom, const btVector3& rayTo, btBroadphaseRayCallback& rayCallback,
                         const btVector3& aabbMin, const btVector3& aabbMax) {
  bool copied = _copied[DYNAMIC_SET] && _copied[FIXED_SET];
  if (_rayLayers == ~0 || (!copied && ++_raysSinceChange < kRaysBeforeCopy)) {
    btDbvtBroadphase::rayTest(rayFrom, rayTo, rayCallback, aabbMin, aabbMax);
    return;
  }
  for (int set : {DYNAMIC_SET, FIXED_SET}) {
    if (!_copied[set]) CopyTree(set);
    const std::vector<Node>& tree = _trees[set];
    if (tree.empty()) continue;
    // btDbvt::rayTestInternal's walk, less the branches without the layers.
    _stack.assign(1, 0);
    btVector3 bounds[2];
    while (!_stack.empty()) {
      const Node& node = tree[static_cast<std::size_t>(_stack.back())];
      _stack.pop_back();
      if ((node.layers & _rayLayers) == 0) continue;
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
  }
}

}  // namespace engine::physics_detail
