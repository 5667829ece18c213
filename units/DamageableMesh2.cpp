/*
 * Swaps a body part's mesh as the body is hit. Start picks one of two mesh sequences and
 * subscribes to the damage request of the Damageable above; a request of the matching headshot
 * kind then advances the index, unless the last step is too recent, and passes the mesh to
 * ShowMesh.
 */
#include "units/DamageableMesh2.h"

#include <algorithm>

#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/Random.h"
#include "platform/core/Transform.h"
#include "units/Damageable.h"

namespace {
constexpr float kStepSeconds = 0.2f;  // at most one mesh step per this many seconds
}

BodyPart::BodyPart(const BodyPart& other)
    : engine::Component(other),
      DamageableMesh(other.DamageableMesh),
      DamageableMesh2(other.DamageableMesh2),
      VisceraPrefab(other.VisceraPrefab),
      isHead(other.isHead) {}

BodyPart::~BodyPart() { Unsubscribe(); }

const std::vector<BodyPart::Mesh>& BodyPart::sequence() const { return _useSecond ? DamageableMesh2 : DamageableMesh; }

void BodyPart::Start() {
  _useSecond = !DamageableMesh2.empty() && engine::Random::Range(0, 3) == 0;
  Damageable* damageable = GetComponentInParent<Damageable>(true);
  // Without meshes the part never subscribes, so the size() - 1 in the handler starts from at
  // least one mesh.
  if (damageable == nullptr || sequence().empty()) return;
  _damageable = damageable;
  _subscription = damageable->OnDamageRequest.Add([this](const DamageImpact& impact) { OnDamageRequest(impact); });
}

void BodyPart::OnDestroy() { Unsubscribe(); }

void BodyPart::Unsubscribe() {
  if (_subscription != 0) {
    if (Damageable* damageable = _damageable.get()) damageable->OnDamageRequest.Remove(_subscription);
    // Zeroed so that the destructor's call after OnDestroy does nothing.
    _subscription = 0;
  }
}

void BodyPart::OnDamageRequest(const DamageImpact& impact) {
  if (impact.Headshot != isHead) return;
  // Once per body: a hit that comes before the first step (at game time 0) must not make a
  // second gore object.
  if (_currentDammageIndex == -1 && !_visceraMade && VisceraPrefab) {
    engine::Instantiate(VisceraPrefab.get(), transform());
    _visceraMade = true;
  }

  const float now = engine::Time::time();
  // _lastDamage holds the end of the pause, not the time of the hit: a step at 1.0 sets 1.2, so a
  // hit at 1.1 is ignored and one at 1.3 counts.
  if (now <= _lastDamage) return;
  _lastDamage = now + kStepSeconds;
  ++_currentDammageIndex;

  const auto& meshes = sequence();
  // The index keeps growing past the end: with 3 meshes, index 5 still shows mesh 2.
  const auto shown = std::min<std::size_t>(static_cast<std::size_t>(_currentDammageIndex), meshes.size() - 1);
  const bool shownOnObject = ShowMesh && ShowMesh(*this, meshes[shown]);
  if (!shownOnObject && !_warnedNoMesh) {
    engine::Debug::LogWarning("BodyPart has no mesh holder to show its damage on", this);
    _warnedNoMesh = true;
  }
}
