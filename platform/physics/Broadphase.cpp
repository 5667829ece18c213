#include "platform/physics/detail/Broadphase.h"

#include <cstddef>
#include <utility>
#include <vector>

namespace engine::physics_detail {

namespace {

// Rays cast against the changed trees before copying them pays: a copy costs about as much as a
// few rays through Bullet's own trees.
constexpr int kQueriesBeforeCopy = 8;

// How far the leaf of a collider that nothing can pair with, moving within the still tree, reaches
// past its box: a few steps of a walker at a server's 10 frames a second.
constexpr btScalar kStillMargin = 0.5f;

// Up to this many objects on a query's layers, their leaves are tested one by one: fewer boxes than
// a walk down the trees meets, and no copy of them.
constexpr std::size_t kFewOnLayers = 32;

}  // namespace

btBroadphaseProxy* Broadphase::createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType,
                                           void* userPtr, int collisionFilterGroup, int collisionFilterMask,
                                           btDispatcher* dispatcher) {
  TreesChanged();  // new objects start in the moving tree
  btBroadphaseProxy* proxy = btDbvtBroadphase::createProxy(aabbMin, aabbMax, shapeType, userPtr, collisionFilterGroup,
                                                           collisionFilterMask, dispatcher);
  JoinLayers(proxy, collisionFilterGroup);
  return proxy;
}

void Broadphase::destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) {
  TreesChanged();
  LeaveLayers(proxy, proxy->m_collisionFilterGroup);
  btDbvtBroadphase::destroyProxy(proxy, dispatcher);
}

void Broadphase::LayersChanged(btBroadphaseProxy* proxy, int oldGroup) {
  TreesChanged();
  LeaveLayers(proxy, oldGroup);
  JoinLayers(proxy, proxy->m_collisionFilterGroup);
}

void Broadphase::JoinLayers(btBroadphaseProxy* proxy, int group) {
  for (unsigned bit = 0; bit < 32; ++bit) {
    if ((static_cast<unsigned>(group) & (1u << bit)) != 0) _byLayer[bit].push_back(proxy);
  }
}

void Broadphase::LeaveLayers(btBroadphaseProxy* proxy, int group) {
  for (unsigned bit = 0; bit < 32; ++bit) {
    if ((static_cast<unsigned>(group) & (1u << bit)) != 0) std::erase(_byLayer[bit], proxy);
  }
}

std::size_t Broadphase::OnQueryLayers() const {
  std::size_t count = 0;
  for (unsigned bit = 0; bit < 32; ++bit) {
    if ((static_cast<unsigned>(_queryLayers) & (1u << bit)) != 0) count += _byLayer[bit].size();
  }
  return count;
}

bool Broadphase::FewOnQueryLayers() const { return _queryLayers != ~0 && OnQueryLayers() <= kFewOnLayers; }

template <class Visit>
void Broadphase::ForEachOnQueryLayers(Visit&& visit) {
  const auto layers = static_cast<unsigned>(_queryLayers);
  for (unsigned bit = 0; bit < 32; ++bit) {
    if ((layers & (1u << bit)) == 0) continue;
    // An object on several of the layers is taken under the lowest of them.
    const unsigned lower = layers & ((1u << bit) - 1u);
    for (btBroadphaseProxy* proxy : _byLayer[bit]) {
      if ((static_cast<unsigned>(proxy->m_collisionFilterGroup) & lower) == 0) visit(proxy);
    }
  }
}

void Broadphase::setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
                         btDispatcher* dispatcher) {
  auto* p = static_cast<btDbvtProxy*>(proxy);
  const btDbvtNode* leaf = p->leaf;
  btDbvtVolume volume = leaf->volume;
  if (_alone && p->stage == STAGECOUNT) {
    // Nothing can pair with it: it moves within the still tree. Bullet would take it to the moving
    // tree, to bring it back two collides later, with a search for pairs each way: a crowd of
    // enemies whose bodies follow their poses a few times a second pays that for every move.
    // Its leaf is grown by a margin, so that the next few steps of a walker stay inside it and
    // leave the tree (and its copies) as it is; queries and pairs test the shapes after the leaves.
    btDbvtVolume moved = btDbvtVolume::FromMM(aabbMin, aabbMax);
    p->m_aabbMin = aabbMin;
    p->m_aabbMax = aabbMax;
    if (m_sets[FIXED_SET].update(p->leaf, moved, kStillMargin)) TreesChanged();
    return;
  }
  if (_alone) {
    // Bullet searches at once unless told to defer the search to its collide, and that collide
    // searches only while deferring is on: off again by then, the search is left out.
    m_deferedcollide = true;
    btDbvtBroadphase::setAabb(proxy, aabbMin, aabbMax, dispatcher);
    m_deferedcollide = false;
  } else {
    btDbvtBroadphase::setAabb(proxy, aabbMin, aabbMax, dispatcher);
  }
  // A box still inside its fattened leaf leaves the trees as they were; one that moved, or came
  // from the still tree, changes them.
  if (p->leaf != leaf || NotEqual(p->leaf->volume, volume)) TreesChanged();
}

void Broadphase::calculateOverlappingPairs(btDispatcher* dispatcher) {
  TreesChanged();  // Bullet reshapes them a little at every collide, and moves resting boxes to the still tree
  btDbvtBroadphase::calculateOverlappingPairs(dispatcher);
}

void Broadphase::resetPool(btDispatcher* dispatcher) {
  TreesChanged();
  btDbvtBroadphase::resetPool(dispatcher);
}

void Broadphase::CopyTrees() {
  _copied = true;
  _nodes.clear();
  for (int set = 0; set < 2; ++set) {
    const btDbvtNode* root = m_sets[set == 0 ? DYNAMIC_SET : FIXED_SET].m_root;
    _roots[set] = root != nullptr ? static_cast<int>(_nodes.size()) : -1;
    if (root == nullptr) continue;
    const std::size_t first = _nodes.size();
    // Parents before their children: each child, once copied, links itself into its parent's slot
    // (parent index * 2 + which child).
    _pending.assign(1, {root, -1});
    while (!_pending.empty()) {
      auto [node, slot] = _pending.back();
      _pending.pop_back();
      int index = static_cast<int>(_nodes.size());
      if (slot >= 0) _nodes[static_cast<std::size_t>(slot / 2)].children[slot % 2] = index;
      Node& copy = _nodes.emplace_back();
      copy.mins = node->volume.Mins();
      copy.maxs = node->volume.Maxs();
      if (node->isleaf()) {
        copy.proxy = static_cast<btBroadphaseProxy*>(node->data);
        copy.layers = copy.proxy->m_collisionFilterGroup;
        const auto* object = static_cast<const btCollisionObject*>(copy.proxy->m_clientObject);
        if ((object->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) == 0) {
          copy.solidLayers = copy.layers;
        }
      } else {
        _pending.emplace_back(node->childs[0], index * 2);
        _pending.emplace_back(node->childs[1], index * 2 + 1);
      }
    }
    for (std::size_t i = _nodes.size(); i-- > first;) {
      Node& node = _nodes[i];
      if (node.proxy != nullptr) continue;
      const Node& a = _nodes[static_cast<std::size_t>(node.children[0])];
      const Node& b = _nodes[static_cast<std::size_t>(node.children[1])];
      node.layers = a.layers | b.layers;
      node.solidLayers = a.solidLayers | b.solidLayers;
    }
  }
}

bool Broadphase::CopyReady(int weight) {
  if (_copied) return true;
  _queriesSinceChange += weight;
  if (_queriesSinceChange < kQueriesBeforeCopy) return false;
  CopyTrees();
  return true;
}

template <class Visit, class Enters>
void Broadphase::WalkCopies(Enters&& enters, Visit&& visit) {
  // The moving tree, then the still one, each as Bullet walks it (the later child first) less the
  // branches without the query's layers.
  for (int root : _roots) {
    if (root < 0) continue;
    _stack.assign(1, root);
    while (!_stack.empty()) {
      const Node& node = _nodes[static_cast<std::size_t>(_stack.back())];
      _stack.pop_back();
      if (((_queryTriggers ? node.layers : node.solidLayers) & _queryLayers) == 0 || !enters(node)) continue;
      if (node.proxy != nullptr) {
        visit(node.proxy);
      } else {
        _stack.push_back(node.children[0]);
        _stack.push_back(node.children[1]);
      }
    }
  }
}

namespace {

// A ray's walk of one tree, nearest box first: of two children the ray meets, the one it enters
// first is walked first (the later child on a tie, as Bullet walks them), so a callback of the
// nearest hit lowers its reach early and the boxes beyond it are left. `meets(node, enter)` tests
// a node's box at the reach of the moment, giving where the ray enters it; `children(node, two)`
// gives an internal node's children; `leaf(node)` takes a leaf. A box met earlier is left when the
// reach has since fallen to where the ray enters it, as a test of the box then would leave it.
template <class Handle, class Meets, class Children, class Leaf>
void WalkNearFirst(std::vector<std::pair<Handle, btScalar>>& stack, Handle root, const btScalar& reach, Meets&& meets,
                   Children&& children, Leaf&& leaf) {
  btScalar enter = 0.f;
  if (!meets(root, enter)) return;
  stack.assign(1, {root, enter});
  while (!stack.empty()) {
    auto [node, at] = stack.back();
    stack.pop_back();
    if (!(at < reach)) continue;
    Handle two[2];
    if (!children(node, two)) {
      leaf(node);
      continue;
    }
    btScalar enters[2] = {0.f, 0.f};
    const bool met[2] = {meets(two[0], enters[0]), meets(two[1], enters[1])};
    // The one walked first goes on last.
    const int first = met[0] && met[1] && enters[0] < enters[1] ? 0 : 1;
    if (met[1 - first]) stack.emplace_back(two[1 - first], enters[1 - first]);
    if (met[first]) stack.emplace_back(two[first], enters[first]);
  }
}

}  // namespace

void Broadphase::rayTest(const btVector3& rayFrom, const btVector3& /*rayTo*/, btBroadphaseRayCallback& rayCallback,
                         const btVector3& aabbMin, const btVector3& aabbMax) {
  // Bullet's test (btDbvt::rayTestInternal): the ray against the box grown by the caster's.
  btVector3 bounds[2];
  auto meets = [&](const btVector3& mins, const btVector3& maxs, btScalar& enter) {
    bounds[0] = mins - aabbMax;
    bounds[1] = maxs - aabbMin;
    enter = 1.f;
    return btRayAabb2(rayFrom, rayCallback.m_rayDirectionInverse, rayCallback.m_signs, bounds, enter, 0.f,
                      rayCallback.m_lambda_max);
  };
  // A leaf's box is grown so that small moves do not reshape the trees (by half a metre in the
  // still tree); the object's own box, kept in its proxy, holds its shape as closely as Bullet
  // makes it. An object whose own box the ray misses cannot be hit, and is not read.
  auto take = [&](btBroadphaseProxy* proxy) {
    btScalar enter = 0.f;
    if (meets(proxy->m_aabbMin, proxy->m_aabbMax, enter)) rayCallback.process(proxy);
  };
  if (FewOnQueryLayers()) {
    // The leaf's box holds the object's own: a ray that meets the one meets the other.
    ForEachOnQueryLayers(take);
    return;
  }
  // A ray pays for a copy of the trees only when its layers leave out many of the objects: for one
  // that looks for nearly everything the copy cuts few branches, while the trees, reshaped between
  // two rays by the bodies that moved, would be copied again and again.
  const auto objects = static_cast<std::size_t>(m_sets[DYNAMIC_SET].m_leaves + m_sets[FIXED_SET].m_leaves);
  if (_queryLayers == ~0 || !(_copied || (4 * OnQueryLayers() < 3 * objects && CopyReady(1)))) {
    // The trees themselves, the moving one, then the still one.
    for (int set : {DYNAMIC_SET, FIXED_SET}) {
      const btDbvtNode* root = m_sets[set].m_root;
      if (root == nullptr) continue;
      WalkNearFirst(
          _liveStack, root, rayCallback.m_lambda_max,
          [&](const btDbvtNode* node, btScalar& enter) {
            return meets(node->volume.Mins(), node->volume.Maxs(), enter);
          },
          [](const btDbvtNode* node, const btDbvtNode* two[2]) {
            if (node->isleaf()) return false;
            two[0] = node->childs[0];
            two[1] = node->childs[1];
            return true;
          },
          [&](const btDbvtNode* node) { take(static_cast<btBroadphaseProxy*>(node->data)); });
    }
    return;
  }
  // The copies, less the branches without the query's layers.
  for (int root : _roots) {
    if (root < 0) continue;
    WalkNearFirst(
        _rayStack, root, rayCallback.m_lambda_max,
        [&](int index, btScalar& enter) {
          const Node& node = _nodes[static_cast<std::size_t>(index)];
          return ((_queryTriggers ? node.layers : node.solidLayers) & _queryLayers) != 0 &&
                 meets(node.mins, node.maxs, enter);
        },
        [&](int index, int two[2]) {
          const Node& node = _nodes[static_cast<std::size_t>(index)];
          if (node.proxy != nullptr) return false;
          two[0] = node.children[0];
          two[1] = node.children[1];
          return true;
        },
        [&](int index) { take(_nodes[static_cast<std::size_t>(index)].proxy); });
  }
}

void Broadphase::aabbTest(const btVector3& aabbMin, const btVector3& aabbMax, btBroadphaseAabbCallback& callback) {
  if (FewOnQueryLayers()) {
    // The boxes Bullet's walk tests (Intersect of two btDbvtAabbMm).
    const btDbvtVolume query = btDbvtVolume::FromMM(aabbMin, aabbMax);
    ForEachOnQueryLayers([&](btBroadphaseProxy* proxy) {
      if (Intersect(static_cast<btDbvtProxy*>(proxy)->leaf->volume, query)) callback.process(proxy);
    });
    return;
  }
  // An overlap in a crowd meets as many boxes through Bullet's walk as a copy of the trees costs.
  if (_queryLayers == ~0 || !CopyReady(kQueriesBeforeCopy)) {
    btDbvtBroadphase::aabbTest(aabbMin, aabbMax, callback);
    return;
  }
  WalkCopies(
      [&](const Node& node) {
        // Bullet's test (Intersect of two btDbvtAabbMm): boxes that touch meet.
        return !(node.mins.x() > aabbMax.x() || node.maxs.x() < aabbMin.x() || node.mins.y() > aabbMax.y() ||
                 node.maxs.y() < aabbMin.y() || node.mins.z() > aabbMax.z() || node.maxs.z() < aabbMin.z());
      },
      [&](btBroadphaseProxy* proxy) { callback.process(proxy); });
}

}  // namespace engine::physics_detail
