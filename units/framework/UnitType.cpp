/*
 * Turns a named unit document and an object template into networked units. Loading fetches the
 * document, hands it to the shared config store and, when the store announces that unit, copies
 * its rewards and icon name into the type. Spawning goes its own way: find the running server, let
 * MakeUnit instantiate and fill the template, then ask the server to spawn the object, which is
 * destroyed again if that is refused. Spawn failures are logged and come back as null; the task
 * that parks units for the pool turns that null into an exception.
 */
#include "units/framework/UnitType.h"

#include <exception>
#include <limits>
#include <memory>
#include <stdexcept>

#include "config/HTTPConfigsController.h"
#include "platform/core/Debug.h"
#include "platform/core/Json.h"
#include "platform/core/Resources.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkServer.h"
#include "units/framework/ConfigLoader.h"
#include "units/framework/Unit.h"
#include "units/framework/UnitState.h"

namespace UniUnit {

namespace {

// The manager of the server that runs in this process, or null.
bool Serving(engine::NetworkManager* manager) {
  return manager != nullptr && manager->server() != nullptr && manager->server()->active();
}

// Kept between spawns: filling the pool spawns hundreds of units, and a search of the whole
// world for each grows with the world. Main thread only.
engine::NetworkManager* RunningServer() {
  // The kept manager is tested again at each call, so one whose server has stopped is not
  // returned. While no server runs nothing is kept, and each call searches the world again.
  static engine::Ref<engine::NetworkManager> serving;
  if (Serving(serving.get())) return serving.get();
  serving = {};
  for (engine::NetworkManager* manager : engine::FindObjectsOfType<engine::NetworkManager>()) {
    if (Serving(manager)) {
      serving = engine::Ref<engine::NetworkManager>(manager);
      return manager;
    }
  }
  return nullptr;
}

// Returns a pointer into the stored document, not a copy, so callers convert the value at once and
// don't keep the pointer. An unknown unit, rewards that are not an object and a missing key all
// give null.
const nlohmann::json* RewardValue(const std::string& unitName, const char* key) {
  const nlohmann::json* rewards = ConfigLoader::GetRewardsConfig(unitName);
  if (rewards == nullptr || !rewards->is_object()) return nullptr;
  auto it = rewards->find(key);
  return it == rewards->end() ? nullptr : &*it;
}

}  // namespace

// The store's event may already be gone when the last types go at the program's end: the
// listener looks for its type instead, and leaves once the type is gone.
UnitType::~UnitType() = default;

// A template set directly wins over the path. A load that finds nothing leaves the reference
// empty, so the next call tries the path again.
engine::GameObject* UnitType::Template() {
  if (!unitTemplate && !unitTemplatePath.empty()) {
    unitTemplate = engine::Resources::Load<engine::GameObject>(unitTemplatePath);
  }
  return unitTemplate.get();
}

engine::GameObject* UnitType::MakeUnit(engine::Vector3 position, engine::Quaternion rotation) {
  // Without a name the networked state never announces the unit, and it would never assemble.
  if (configUnitName.empty()) {
    engine::Debug::LogError(engine::Format("Component unit type {0} names no unit: no unit is made", name()), this);
    return nullptr;
  }
  engine::GameObject* original = Template();
  if (original == nullptr) {
    engine::Debug::LogError(engine::Format("Component unit type {0} has no unit template", name()), this);
    return nullptr;
  }
  // Checked on the template before anything is instantiated, so a bad template leaves no stray
  // object in the world and the component lookups on the copy below need no null checks.
  if (original->GetComponent<Unit>() == nullptr || original->GetComponent<UnitState>() == nullptr) {
    engine::Debug::LogError(
        engine::Format("Component unit type {0}: the template {1} has no UniUnit::Unit and UnitState on its root",
                       name(), original->name()),
        this);
    return nullptr;
  }
  engine::NetworkManager* manager = RunningServer();
  // The copy goes under the running server's world root, or under no parent when no server runs.
  engine::GameObject* made =
      engine::Instantiate(original, position, rotation, manager != nullptr ? manager->worldRoot.get() : nullptr);
  auto* unit = made->GetComponent<Unit>();
  unit->killRewards.xp = GetXPRewardFromConfig(configUnitName);
  // Set before the spawn, so that clients receive them with the unit's first state.
  UnitState* state = made->GetComponent<UnitState>();
  state->SetUnitName(configUnitName);
  // OnConfigLoaded fills IconName, so a unit made before the document arrived carries whatever the
  // type held at that moment.
  state->SetUnitIcon(IconName);
  state->SetActive(true);
  state->SetActivatePosition(position);
  state->SetActivateRotation(rotation);
  return made;
}

::Unit* UnitType::SpawnNewUnit(engine::Vector3 position, engine::Quaternion rotation, bool passive) {
  engine::NetworkManager* manager = RunningServer();
  if (manager == nullptr) {
    engine::Debug::LogError(engine::Format("Component unit type {0}: no server runs, no unit is spawned", name()),
                            this);
    return nullptr;
  }
  engine::GameObject* made = MakeUnit(position, rotation);
  if (made == nullptr) return nullptr;
  auto* unit = made->GetComponent<Unit>();
  // Type, server flag and awakened state are all in place before Spawn, so the unit never enters
  // the network half set up. A passive spawn starts with awakened false.
  unit->SetUnitType(this);
  unit->unitServer = true;
  made->GetComponent<UnitState>()->SetAwakened(!passive);
  if (!manager->server()->Spawn(made)) {
    engine::Debug::LogError(engine::Format("Component unit type {0}: the network refused the unit", name()), this);
    engine::Destroy(made);
    return nullptr;
  }
  return unit;
}

// Spawns a passive unit at the parking position, deactivates it and then waits for its assembly.
// The unit is held through a Ref because it can be destroyed during the wait, so it is tested
// again before each later use.
engine::Task<::Unit*> UnitType::SpawnDisabledUnit() {
  engine::Ref<Unit> unit(dynamic_cast<Unit*>(SpawnNewUnit(kParkedPosition, engine::math::Identity(), true)));
  if (!unit) throw std::runtime_error("Component unit type " + name() + " spawned no unit to park");
  unit->Deactivate();
  engine::Task<void> loaded = unit->WhenLoaded();
  std::exception_ptr failure;
  try {
    co_await loaded;
  } catch (...) {
    // The exception is only stored here; the unit is removed after the handler has ended, and then
    // the same exception goes on to whoever awaits the task.
    failure = std::current_exception();
  }
  if (failure) {
    // Nobody will take a unit that never loads: it leaves every peer.
    if (unit) unit->KillUnit();
    std::rethrow_exception(failure);
  }
  if (!unit) throw std::runtime_error("A unit of component unit type " + name() + " was destroyed as it loaded");
  co_return unit.get();
}

// Unlike SpawnNewUnit, this returns the bare object and sets neither the unit's type nor its
// server flag nor its awakened state.
engine::GameObject* UnitType::GenerateUnit(engine::Vector3 position, engine::Quaternion rotation) {
  engine::NetworkManager* manager = RunningServer();
  if (manager == nullptr) {
    engine::Debug::LogError(engine::Format("Component unit type {0}: no server runs, no child is generated", name()),
                            this);
    return nullptr;
  }
  engine::GameObject* made = MakeUnit(position, rotation);
  if (made == nullptr) return nullptr;
  if (!manager->server()->Spawn(made)) {
    engine::Debug::LogError(engine::Format("Component unit type {0}: the network refused the child", name()), this);
    engine::Destroy(made);
    return nullptr;
  }
  return made;
}

void UnitType::LoadCurrentConfig() {
  engine::Task<void> load = LoadConfigTask();
  (void)load;
}

engine::Task<void> UnitType::LoadConfigTask() {
  engine::Ref<UnitType> self(this);
  // Matches the text anywhere in the name: "BOSS_BIG_2" makes a boss, "BOSS_SMALL" does not. It
  // runs before the check for an empty name, which therefore clears the flag.
  SetIsBoss(configUnitName.find("BOSS_BIG") != std::string::npos);
  if (configUnitName.empty()) {
    engine::Debug::LogError(engine::Format("Component unit type {0} names no unit document", name()), this);
    co_return;
  }
  std::optional<std::string> text;
  try {
    engine::Task<std::optional<std::string>> fetch =
        HTTPConfigsController::LoadConfig(engine::Format("units/{0}.json", configUnitName));
    text = co_await fetch;
  } catch (const std::exception& e) {
    engine::Debug::LogError(engine::Format("Unit document {0} could not be fetched: {1}", configUnitName, e.what()));
    co_return;
  }
  // The type may have been destroyed while the fetch was awaited; its members must not be touched
  // before this test.
  if (!self) co_return;
  if (!text) {
    engine::Debug::LogError(
        engine::Format("Unit document {0} was not served; type {1} stays uninitialised", configUnitName, name()), this);
    co_return;
  }
  // Subscribing comes before the document is handed to the store, so an announcement made during
  // LoadUnitConfig is heard. A non-zero id means an earlier load is still listening, and a second
  // listener is not added.
  if (_configSubscription == 0) {
    // The listener needs its own id to remove itself, but the id exists only once Add has
    // returned; the shared integer is captured first and filled afterwards.
    auto id = std::make_shared<int>(0);
    *id = ConfigLoader::onConfigLoaded().Add([self, id](const std::string& unit) {
      if (UnitType* type = self.get()) {
        type->OnConfigLoaded(unit);
      } else {
        ConfigLoader::onConfigLoaded().Remove(*id);
      }
    });
    _configSubscription = *id;
  }
  // A refusal returns before Initialized is set and keeps the subscription, which a later load
  // then reuses.
  if (!ConfigLoader::LoadUnitConfig(*text)) {
    engine::Debug::LogError(
        engine::Format("Unit document {0} was refused; type {1} stays uninitialised", configUnitName, name()), this);
    co_return;
  }
  Initialized = true;
}

void UnitType::OnConfigLoaded(const std::string& unitName) {
  // The event is shared by all units, so other names are skipped. The first match ends the
  // subscription; another load subscribes anew.
  if (unitName != configUnitName) return;
  if (_configSubscription != 0) ConfigLoader::onConfigLoaded().Remove(_configSubscription);
  _configSubscription = 0;
  Reward = GetMoneyRewardFromConfig(unitName);
  RewardExp = GetXPRewardFromConfig(unitName);
  IconName = GetIconNameFromConfig(unitName);
}

// An empty result means missing or outside 0 to kMaxReward, which keeps a faulty entry apart from
// a genuine 0.
std::optional<float> UnitType::MoneyReward(const std::string& unitName) {
  const nlohmann::json* value = RewardValue(unitName, "coins");
  return value != nullptr ? engine::JsonUtility::NumberInRange<float>(*value, 0.f, kMaxReward) : std::nullopt;
}

std::optional<int> UnitType::XPReward(const std::string& unitName) {
  const nlohmann::json* value = RewardValue(unitName, "xp");
  return value != nullptr ? engine::JsonUtility::NumberInRange<int>(*value, 0, std::numeric_limits<int>::max())
                          : std::nullopt;
}

// A stored 0 is returned silently, while a missing entry or one such as -5 also gives 0 but logs
// an error.
float UnitType::GetMoneyRewardFromConfig(const std::string& unitName) {
  std::optional<float> coins = MoneyReward(unitName);
  if (!coins) {
    engine::Debug::LogError(
        engine::Format("Unit {0}: \"rewards\".\"coins\" is missing or not a number from 0 up; 0 is used", unitName));
  }
  return coins.value_or(0.f);
}

int UnitType::GetXPRewardFromConfig(const std::string& unitName) {
  std::optional<int> xp = XPReward(unitName);
  if (!xp) {
    engine::Debug::LogError(
        engine::Format("Unit {0}: \"rewards\".\"xp\" is missing or not a whole number from 0 up; 0 is used", unitName));
  }
  return xp.value_or(0);
}

std::string UnitType::GetIconNameFromConfig(const std::string& unitName) {
  return ConfigLoader::GetUnitIconName(unitName).value_or(std::string());
}

// The reader returns a type even when a key is faulty. Its field then stays empty, and MakeUnit
// refuses later: an empty name at its first check, an empty path because Template finds nothing.
void UnitType::RegisterKind() {
  ::UnitType::RegisterKind(kKind, [](const nlohmann::json& document, std::string name) -> std::shared_ptr<::UnitType> {
    auto type = std::make_shared<UnitType>(std::move(name));
    const std::string source = type->name() + ".unittype";
    auto text = [&](const char* key, std::string& field) {
      auto it = document.find(key);
      // The string test must come first, because get throws on another JSON type. A document that
      // is not an object has no such key and takes the error branch as well.
      if (it != document.end() && it->is_string() && !it->get<std::string>().empty()) {
        field = it->get<std::string>();
      } else {
        engine::Debug::LogError(
            engine::Format("Unit type file {0}: \"{1}\" must be a text that is not empty; the "
                           "type cannot spawn units",
                           source, key));
      }
    };
    text("configUnitName", type->configUnitName);
    text("unitTemplate", type->unitTemplatePath);
    return type;
  });
  ::UnitType::RegisterFileLoader();
}

}  // namespace UniUnit
