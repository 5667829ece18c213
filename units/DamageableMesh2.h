#pragma once
// A body part of an enemy that looks ever more damaged as it is hit: each accepted hit shows the
// next mesh of its sequence (at most one step per 0.2 s), and the first one leaves a gore object.
// The head part reacts to headshots only, every other part to the other hits only.

#include <memory>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/GameObject.h"
#include "platform/core/Object.h"
#include "platform/render/MeshFilter.h"
#include "platform/render/RenderMesh.h"
#include "units/DamageImpact.h"

class Damageable;

class BodyPart : public engine::Component {
 public:
  BodyPart() = default;
  BodyPart(const BodyPart& other);
  ~BodyPart() override;

  std::vector<std::shared_ptr<engine::RenderMesh>> DamageableMesh;   // after the 1st, 2nd, ... hit
  std::vector<std::shared_ptr<engine::RenderMesh>> DamageableMesh2;  // used instead in one start of three
  engine::GameObject* VisceraPrefab = nullptr;                       // gore template, made on the first hit
  bool isHead = false;

  // The sequence this part shows (chosen at start) and the index of the mesh shown last
  // (-1 before the first hit).
  const std::vector<std::shared_ptr<engine::RenderMesh>>& sequence() const;
  int currentDamageIndex() const { return _currentDammageIndex; }

  void Start() override;
  void OnDestroy() override;

 private:
  void OnDamageRequest(const DamageImpact& impact);
  void Unsubscribe();

  engine::Ref<engine::MeshFilter> _meshFilter;
  int _currentDammageIndex = -1;
  float _lastDamage = 0.f;
  bool _useSecond = false;
  bool _visceraMade = false;
  engine::Ref<Damageable> _damageable;  // the receiver listened to
  int _subscription = 0;
};
