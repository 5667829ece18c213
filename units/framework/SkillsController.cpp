#include "units/framework/SkillsController.h"

#include <string>
#include <typeinfo>

#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/TypeName.h"
#include "units/framework/ConfigLoader.h"
#include "units/framework/Skill.h"
#include "units/framework/SkillConfig.h"
#include "units/framework/UniUnitLogger.h"
#include "units/framework/Unit.h"
#include "units/framework/UnitCommonData.h"

namespace UniUnit {

namespace {

constexpr std::size_t kSleepSlots = 64;  // the width of the asleep mask

}  // namespace

SkillsController::SkillsController(const SkillsController& other)
    : engine::Component(other),
      _skillsList(other._skillsList),
      _unit(other._unit),
      _asleep(other._asleep),
      _active(other._active),
      _serverMode(other._serverMode),
      _skillsAdded(other._skillsAdded) {}

SkillsController::~SkillsController() {
  for (Skill* skill : _kept) {
    if (skill != nullptr) skill->_controller = nullptr;
  }
}

void SkillsController::KeepSkills() {
  for (Skill* skill : _kept) {
    if (skill != nullptr && skill->_controller == this) skill->_controller = nullptr;
  }
  _kept.assign(_skillsList.size(), nullptr);
  for (std::size_t i = 0; i < _skillsList.size(); ++i) {
    Skill* skill = _skillsList[i].get();
    if (skill == nullptr || skill->gameObject() != gameObject()) continue;
    // A skill listed twice is kept once; its other entry reads the handle.
    if (skill->_controller == this) continue;
    if (skill->_controller != nullptr) skill->_controller->Forget(*skill);
    skill->_controller = this;
    _kept[i] = skill;
  }
}

void SkillsController::Forget(const Skill& skill) {
  for (Skill*& kept : _kept) {
    if (kept == &skill) kept = nullptr;
  }
}

void SkillsController::Init(Unit* unit, UnitSkillList* unitSkillList) {
  _unit = unit;
  AddSkills(unitSkillList);
}

void SkillsController::AddSkills(UnitSkillList* unitSkillList) {
  if (!_unit) engine::Debug::LogError("Unit skills: no unit was given; no skills added");
  AddSkills(_unit ? std::string_view(_unit->unitName()) : std::string_view(), unitSkillList);
}

void SkillsController::AddSkills(std::string_view unitName, UnitSkillList* unitSkillList) {
  if (_skillsAdded) {
    engine::Debug::LogWarningFormat("Unit skills of \"{0}\" were already added; nothing changed", ShownInLog(unitName));
    return;
  }
  _skillsAdded = true;
  const std::vector<std::string> names = ConfigLoader::GetSkillNames(unitName);
  if (unitSkillList == nullptr) {
    // Without templates no named skill can be made; a unit that names none needs no list.
    if (!names.empty()) {
      engine::Debug::LogWarningFormat("Unit skills of \"{0}\": no unit skill list; the {1} named skills are not added",
                                      ShownInLog(unitName), names.size());
    }
  } else {
    for (const std::string& name : names) {
      for (const engine::Ref<Skill>& skillTemplate : unitSkillList->skillTemplates) {
        if (!skillTemplate || skillTemplate->skillName != name) continue;
        if (Skill* skill = AddSkillLike(*skillTemplate)) {
          skill->skillName = name;
          // The role is known now: a client's skill must not take itself for the server in its
          // set-up, which runs before its first step.
          if (_unit) skill->SetServerMode(_unit->unitServer);
          _skillsList.emplace_back(skill);
        }
      }
    }
  }
  KeepSkills();
  if (_unit) _serverMode = _unit->unitServer;
  // Active before the event: the rest of the unit's assembly runs inside it and may switch the
  // skills off again (a unit parked at the end of it). The assembly waits for the event, so it
  // is raised even when nothing could be added.
  _active = true;
  SendSkillsLoaded();
}

Skill* SkillsController::AddSkillLike(const Skill& skillTemplate) {
  Skill* skill = skillTemplate.AddNewOfClassTo(*gameObject());
  if (skill != nullptr && typeid(*skill) != typeid(skillTemplate)) {
    // A class that inherited its base's override would silently add the base's skill instead.
    engine::Debug::LogErrorFormat("Skill \"{0}\": its template's class {1} made a {2}; not added",
                                  ShownInLog(skillTemplate.skillName), engine::DemangledName(typeid(skillTemplate)),
                                  engine::DemangledName(typeid(*skill)));
    engine::Destroy(skill);
    return nullptr;
  }
  return skill;
}

void SkillsController::SendSkillsLoaded() {
  UniUnitLogger::Log("Unit skills was loaded SUCCESSFULLY");
  onSkillsLoaded.Invoke();
}

void SkillsController::Update() {
  if (!_active) return;
  Unit* owner = _unit.get();
  // By index: a step may add to the list or wake a later skill.
  for (std::size_t i = 0; i < _skillsList.size(); ++i) {
    if (i < kSleepSlots && (_asleep >> i & 1u) != 0) continue;
    Skill* skill = StepSkill(i);
    if (skill == nullptr) continue;
    if (owner != nullptr && owner->unitServer != _serverMode) PushServerMode(owner->unitServer);
    skill->UpdateSkill();
    // The step may have destroyed the skill.
    skill = StepSkill(i);
    if (skill != nullptr && skill->_sleepAsked) {
      skill->_sleepAsked = false;
      if (i < kSleepSlots) {
        skill->_asleep = true;
        _asleep |= std::uint64_t{1} << i;
      }
    }
  }
}

void SkillsController::PushServerMode(bool serverMode) {
  _serverMode = serverMode;
  for (const engine::Ref<Skill>& ref : _skillsList) {
    if (Skill* skill = ref.get()) skill->SetServerMode(serverMode);
  }
}

void SkillsController::Wake(const Skill& skill) {
  for (std::size_t i = 0; i < _skillsList.size(); ++i) {
    if (i < kSleepSlots && _skillsList[i].get() == &skill) _asleep &= ~(std::uint64_t{1} << i);
  }
}

void SkillsController::RemapReferences(const engine::ObjectRemap& map) {
  map.Remap(_unit);
  for (engine::Ref<Skill>& skill : _skillsList) map.Remap(skill);
  KeepSkills();
}

}  // namespace UniUnit
