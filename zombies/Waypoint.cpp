/*
 * Enabling puts a waypoint into the list of its side and disabling takes it out, while GetAll
 * hands readers a reference to that same list.
 */
#include "zombies/Waypoint.h"

#include <algorithm>
#include <string>

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"

namespace {
constexpr int kSideCount = 3;  // Zombies, Peoples, Marauders
bool initialized = false;
}  // namespace

std::vector<std::vector<Waypoint*>>& Waypoint::Registry() {
  static std::vector<std::vector<Waypoint*>> all;
  return all;
}

// A second run of the assign would empty the lists under waypoints that had already joined, hence
// the flag.
void Waypoint::Init() {
  if (initialized) return;
  initialized = true;
  Registry().assign(kSideCount, {});
}

std::vector<Waypoint*>* Waypoint::ListOf(Damageable::UnitSide side) {
  Init();
  auto index = static_cast<int>(side);
  // The enum value is the index: 0 to 2 pass, while -1 or 3 gives null, which GetAll turns into
  // its shared empty list and OnEnable into an error.
  if (index < 0 || index >= kSideCount) return nullptr;
  return &Registry()[static_cast<std::size_t>(index)];
}

const std::vector<Waypoint*>& Waypoint::GetAll(Damageable::UnitSide side) {
  static const std::vector<Waypoint*> none;
  const std::vector<Waypoint*>* list = ListOf(side);
  return list != nullptr ? *list : none;
}

void Waypoint::OnEnable() {
  std::vector<Waypoint*>* list = ListOf(Side);
  if (list == nullptr) {
    engine::Debug::LogError("Waypoint " + gameObject()->name() + ": no such side " +
                                std::to_string(static_cast<int>(Side)) + ", the waypoint is not used",
                            this);
    return;
  }
  list->push_back(this);
  _joinedSide = Side;
  _joined = true;
}

void Waypoint::OnDisable() {
  if (!_joined) return;
  _joined = false;
  if (std::vector<Waypoint*>* list = ListOf(_joinedSide)) {
    auto at = std::find(list->begin(), list->end(), this);
    if (at != list->end()) list->erase(at);
  }
}
