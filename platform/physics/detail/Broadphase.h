#pragma once
// Internal to platform/physics: Bullet's broadphase of two trees (the objects that moved lately,
// and the others), told two things by the world that let it skip work whose outcome is known:
//   - the layers the ray test or overlap under way looks for, and whether it counts triggers: a
//     branch of either tree with no object on one of them is not walked, since the query's filter
//     would turn down every object in it (a copy of the trees holds the layers under each node,
//     made again after the trees change, once a few queries of the same trees have paid for it; a
//     ray pays for it only when its layers leave out many of the objects);
//     a query on layers that hold only a few objects (the level's pieces or the players' bodies,
//     beside a crowd of enemies) tests those objects' leaves alone, from lists kept by layer, and
//     walks no tree;
//   - that the boxes it updates next belong to a body nothing in the world can pair with: Bullet
//     then does not search the trees for its new pairs, which the pair filter would turn down.
// Queries and pairs come out as they would without it: an overlap walks the branches left in
// Bullet's own order; a ray walks them nearest box first, so that a callback of the nearest hit
// lowers its reach early and leaves the boxes beyond; from the lists, a query meets the very
// leaves a walk would, in the order the objects came. An overlap's results are sorted after; a
// ray's nearest hit is the one Bullet's walk finds unless two objects are hit at the very same
// distance, and a ray of every hit meets every object Bullet's walk would.

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

#include <btBulletCollisionCommon.h>

namespace engine::physics_detail {

class Broadphase final : public btDbvtBroadphase {
 public:
  // ~0 (every layer): Bullet's own overlap, and a ray walk of the trees themselves.
  void SetQueryLayers(int layerMask, bool triggers) {
    _queryLayers = layerMask;
    _queryTriggers = triggers;
  }
  void SetAlone(bool alone) { _alone = alone; }
  // The box of the proxy's leaf while it is in the still tree, else null.
  static const btDbvtVolume* StillLeaf(const btBroadphaseProxy* proxy) {
    const auto* p = static_cast<const btDbvtProxy*>(proxy);
    return p->stage == STAGECOUNT ? &p->leaf->volume : nullptr;
  }
  // An object's collision filter group (the bits of its layers) changed from `oldGroup`.
  void LayersChanged(btBroadphaseProxy* proxy, int oldGroup);

  btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType, void* userPtr,
                                 int collisionFilterGroup, int collisionFilterMask, btDispatcher* dispatcher) override;
  void destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override;
  void setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax,
               btDispatcher* dispatcher) override;
  void calculateOverlappingPairs(btDispatcher* dispatcher) override;
  void resetPool(btDispatcher* dispatcher) override;
  void rayTest(const btVector3& rayFrom, const btVector3& rayTo, btBroadphaseRayCallback& rayCallback,
               const btVector3& aabbMin = btVector3(0, 0, 0), const btVector3& aabbMax = btVector3(0, 0, 0)) override;
  void aabbTest(const btVector3& aabbMin, const btVector3& aabbMax, btBroadphaseAabbCallback& callback) override;

 private:
  // A tree node as Bullet has it, with the layers of the objects below it (of those that are no
  // triggers in `solidLayers`).
  struct Node {
    btVector3 mins, maxs;
    int children[2] = {-1, -1};  // -1: a leaf
    btBroadphaseProxy* proxy = nullptr;
    int layers = 0;
    int solidLayers = 0;
  };

  void TreesChanged() {
    _copied = false;
    _queriesSinceChange = 0;
  }
  // Both trees into _nodes, the moving one first: parents before their children.
  void CopyTrees();
  // Whether the query under way may walk the copies (copying the trees when this query, counted
  // as `weight` queries, is the one that pays for it), or is better off with Bullet's own walk.
  bool CopyReady(int weight);
  // Walks the copies: `enters(node)` says whether the query meets a node's box, `visit(proxy)`
  // takes a leaf it meets.
  template <class Visit, class Enters>
  void WalkCopies(Enters&& enters, Visit&& visit);
  // The objects in the lists of the layers in `group`: joined or left.
  void JoinLayers(btBroadphaseProxy* proxy, int group);
  void LeaveLayers(btBroadphaseProxy* proxy, int group);
  // Whether the query under way looks for layers that hold only a few objects (counted once for
  // each of their layers), and those objects, each once.
  bool FewOnQueryLayers() const;
  // The objects on the query's layers, counted once for each of their layers.
  std::size_t OnQueryLayers() const;
  template <class Visit>
  void ForEachOnQueryLayers(Visit&& visit);

  int _queryLayers = ~0;
  bool _queryTriggers = true;
  bool _alone = false;
  bool _copied = false;
  int _queriesSinceChange = 0;
  std::vector<Node> _nodes;
  int _roots[2] = {-1, -1};  // in _nodes: the moving tree's and the still tree's, -1 when empty
  std::vector<std::pair<const btDbvtNode*, int>> _pending;
  std::array<std::vector<btBroadphaseProxy*>, 32> _byLayer;  // the objects on each layer bit
  std::vector<int> _stack;
  // A ray's walks, nearest box first: of the trees themselves, of the copies; each box with where
  // the ray enters it.
  std::vector<std::pair<const btDbvtNode*, btScalar>> _liveStack;
  std::vector<std::pair<int, btScalar>> _rayStack;
};

// The layers the ray tests and overlaps of its lifetime look for, and whether they count triggers.
class QueryLayers {
 public:
  QueryLayers(Broadphase& broadphase, int layerMask, bool triggers) : _broadphase(broadphase) {
    _broadphase.SetQueryLayers(layerMask, triggers);
  }
  ~QueryLayers() { _broadphase.SetQueryLayers(~0, true); }
  QueryLayers(const QueryLayers&) = delete;
  QueryLayers& operator=(const QueryLayers&) = delete;

 private:
  Broadphase& _broadphase;
};

}  // namespace engine::physics_detail
