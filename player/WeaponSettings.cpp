#include "player/WeaponSettings.h"

#include "platform/core/Debug.h"
#include "platform/core/Random.h"
#include "platform/core/Resources.h"

engine::GameObject* WeaponSettings::TemplateRef::get() const {
  if (engine::GameObject* object = _object.get()) return object;
  if (_path.empty()) return nullptr;
  _object = engine::Resources::Load<engine::GameObject>(_path);
  if (!_object && !_missingLogged) {
    _missingLogged = true;
    engine::Debug::LogError(engine::Format("Weapon object template {0} is missing", _path));
  }
  return _object.get();
}

engine::AudioClip* WeaponSettings::AudioClipsData::shootSound() const {
  if (shootSounds.empty()) return nullptr;
  return shootSounds[engine::Random::Range(0, static_cast<int>(shootSounds.size()))].get();
}

std::shared_ptr<WeaponSettings> WeaponSettings::FromJson(std::string_view, std::string_view) { return nullptr; }

std::shared_ptr<WeaponSettings> WeaponSettings::FromJson(const nlohmann::json&, std::string_view) { return nullptr; }

void WeaponSettings::RegisterFileLoader() {}
