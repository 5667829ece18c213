#pragma once
// A body part of an enemy that looks ever more damaged as it is hit: each accepted hit shows the
// next mesh of its sequence (at most one step per 0.2 s), and the first one leaves a gore object.
// The head part reacts to headshots only, every other part to the other hits only.
// The meshes go on the part's mesh holder through ShowMesh.

#include <functional>
#include <memory>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Object.h"
#include "units/DamageImpact.h"

namespace engine {
class RenderMesh;
}

class Damageable;

class BodyPart : public engine::Component {
 public:
  BodyPart() = default;
  BodyPart(const BodyPart& other);
  ~BodyPart() override;

  using Mesh = std::shared_ptr<engine::RenderMesh>;

  // Puts `mesh` on the mesh holder of the part's object; false when the object has none. The
  // unit library may not use the renderer, so a layer that may sets this.
  static inline std::function<bool(BodyPart& part, const Mesh& mesh)> ShowMesh;

  std::vector<Mesh> DamageableMesh;               // after the 1st, 2nd, ... hit
  std::vector<Mesh> DamageableMesh2;              // used instead in one start of three
  engine::Ref<engine::GameObject> VisceraPrefab;  // gore template, made on the first hit
  bool isHead = false;

  // The sequence this part shows (chosen at start) and the index of the mesh shown last
  // (-1 before the first hit).
  const std::vector<Mesh>& sequence() const;
  int currentDamageIndex() const { return _currentDammageIndex; }

  void Start() override;
  void OnDestroy() override;

 private:
  void OnDamageRequest(const DamageImpact& impact);
  void Unsubscribe();

  bool _warnedNoMesh = false;
  int _currentDammageIndex = -1;
  float _lastDamage = 0.f;
  bool _useSecond = false;
  bool _visceraMade = false;
  engine::Ref<Damageable> _damageable;  // the receiver listened to
  int _subscription = 0;
};
