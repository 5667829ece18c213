#pragma once
// The skills of one component unit: added to the scripts root from the unit skill list by the
// names in the unit's document, then stepped every frame while the controller is active. A
// parked unit's scripts root is off, so its skills cost nothing then; an inactive controller
// (a dead unit) skips the step, so every skill clock stands still. A skill whose step has
// asked to sleep is passed over, without being read, until something changes its state.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/core/Object.h"

namespace UniUnit {

class Unit;
class UnitSkillList;
class Skill;

class SkillsController : public engine::Component {
 public:
  SkillsController() = default;
  // A copy has the same skills (remapped to the clone's) and no listeners.
  SkillsController(const SkillsController& other);
  SkillsController& operator=(const SkillsController&) = delete;
  ~SkillsController() override;

  // Keeps the unit, then adds the skills its document names.
  void Init(Unit* unit, UnitSkillList* unitSkillList);
  // Adds the skills the document of the kept unit names, raises onSkillsLoaded and becomes
  // active. Runs once: a later call writes a warning and changes nothing.
  void AddSkills(UnitSkillList* unitSkillList);
  // The same for the document of `unitName`: for each name the document lists, in order, one new
  // skill of each template of that name, in list order, with the kept unit's server role. A name
  // without a template adds nothing.
  void AddSkills(std::string_view unitName, UnitSkillList* unitSkillList);
  void SendSkillsLoaded();

  void Activate() { _active = true; }
  void Deactivate() { _active = false; }
  bool active() const { return _active; }

  // The added skills, in the order they were added.
  const std::vector<engine::Ref<Skill>>& skillsList() const { return _skillsList; }
  Unit* unit() const { return _unit.get(); }

  // Each skill in list order that is not asleep: its serverMode from the unit when the unit's role
  // has changed, then its step.
  void Update() override;
  void RemapReferences(const engine::ObjectRemap& map) override;

  // Steps `skill` again if it is one of this controller's.
  void Wake(const Skill& skill);

 private:
  friend class Skill;

  Skill* AddSkillLike(const Skill& skillTemplate);
  void PushServerMode(bool serverMode);
  // Skill i for the step: its kept address while it lives, else through its handle.
  Skill* StepSkill(std::size_t i) const {
    Skill* kept = i < _kept.size() ? _kept[i] : nullptr;
    return kept != nullptr ? kept : _skillsList[i].get();
  }
  // Keeps the address of every listed skill on this object and tells each it is this one's.
  void KeepSkills();
  // Called as `skill` goes: its address is no longer kept.
  void Forget(const Skill& skill);

  // What a frame's step reads comes first, so that it shares the object's first lines.
  std::vector<engine::Ref<Skill>> _skillsList;
  // The listed skills' addresses, by list index, so that a step does not read each skill's handle
  // first: each skill added here tells the controller as it is destroyed (its destructor), which
  // nulls its entry. A null entry (a skill gone, or one on another object) is read through its
  // handle. Empty in a copy until its references are remapped.
  std::vector<Skill*> _kept;
  engine::Ref<Unit> _unit;
  // Bit i: the step of skill i asked to sleep and nothing has woken it since. Kept here, apart
  // from the skills, so that passing a sleeping skill over reads none of its memory; the skill
  // keeps a copy (Skill::asleep). A skill past the mask's width is stepped every frame.
  std::uint64_t _asleep = 0;
  bool _active = false;
  bool _serverMode = true;  // the role last handed to every skill
  bool _skillsAdded = false;

 public:
  engine::Event<> onSkillsLoaded;  // once all listed skills are added
};

}  // namespace UniUnit
