/*
 * Builds weapon definitions from JSON and resolves the assets they name. A file's text is parsed
 * and passed to FromDocument, which checks the shape of the records, fills each one through a
 * RecordReader and then tests the rules that span several fields. All readers write to one shared
 * fault text: the first fault decides the refusal, while reading goes on so that warnings about
 * later records still appear. Sprites and sounds are resolved during this reading, object
 * templates only when TemplateRef::get is called.
 */
#include "player/WeaponSettings.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

#include "platform/core/Debug.h"
#include "platform/core/Files.h"
#include "platform/core/Json.h"
#include "platform/core/Random.h"
#include "platform/core/Resources.h"

namespace {

using nlohmann::json;

// Reads the fields of one record of a definition. The first fault is kept (the definition is
// then refused); names the record does not know are warned about, since a misspelt field would
// otherwise keep its default unnoticed.
class RecordReader {
 public:
  // A null record stands for one the document leaves out: each read then finds nothing and the
  // fields keep their defaults. The reader keeps the record and fault pointers and a view of the
  // weapon's name, so all three must outlive it.
  RecordReader(const json* record, std::string recordName, std::string_view weapon, std::string* fault)
      : _record(record), _recordName(std::move(recordName)), _weapon(weapon), _fault(fault) {}

  // The unknown names can be told only after the last read, so the warnings are given when the
  // reader goes out of scope. A field that is added to a record but never read through the reader
  // would be warned about here as unknown.
  ~RecordReader() {
    if (_record == nullptr || !_record->is_object()) return;
    for (const auto& [key, value] : _record->items()) {
      if (_known.count(key) == 0) {
        engine::Debug::LogWarning(
            engine::Format("Weapon {0}: {1} has no field \"{2}\"; ignored", _weapon, _recordName, key));
      }
    }
  }
  RecordReader(const RecordReader&) = delete;
  RecordReader& operator=(const RecordReader&) = delete;

  // Only looks, without marking the key as known, so a field tested with this must still be read
  // or it is warned about.
  bool Has(const char* key) const { return Find(key) != nullptr; }

  void Bool(const char* key, bool& field) {
    const json* value = Take(key);
    if (value == nullptr) return;
    // As in the other reads, the field is assigned only after its value has passed, so a faulty
    // value leaves the default in place.
    if (!value->is_boolean()) return Fail(key, "must be true or false");
    field = value->get<bool>();
  }

  // A finite number of at least `min` (above it when `exclusive`).
  void Float(const char* key, float& field, float min = 0.f, bool exclusive = false,
             float max = std::numeric_limits<float>::max()) {
    const json* value = Take(key);
    if (value == nullptr) return;
    if (!value->is_number()) return Fail(key, "must be a number");
    // The range is tested in double, before narrowing: 1e39 is finite as a double but beyond the
    // largest float, and is refused here. With a `min` of 0, the value 0 passes normally and fails
    // when `exclusive`.
    double number = value->get<double>();
    if (!std::isfinite(number) || number > max || (exclusive ? number <= min : number < min)) {
      return Fail(key, engine::Format("must be a number {0} {1}{2}", exclusive ? "above" : "of at least", min,
                                      max < std::numeric_limits<float>::max() ? engine::Format(" and at most {0}", max)
                                                                              : std::string()));
    }
    field = static_cast<float>(number);
  }

  void Int(const char* key, int& field, int min = 0, int max = std::numeric_limits<int>::max()) {
    const json* value = Take(key);
    if (value == nullptr) return;
    // A number written as 30.0 is stored as floating point, so it is refused even though its value
    // is whole.
    if (!value->is_number_integer()) return Fail(key, "must be a whole number");
    // Unsigned and signed 64-bit values both compare safely as long double.
    long double number = value->is_number_unsigned() ? static_cast<long double>(value->get<std::uint64_t>())
                                                     : value->get<std::int64_t>();
    // Tested before the cast to int: 3000000000 fits the 64-bit value but exceeds 2147483647, so
    // it is refused instead of being converted to a wrong count.
    if (number < min || number > max) {
      return Fail(key, engine::Format("must be a whole number from {0} to {1}", min, max));
    }
    field = static_cast<int>(number);
  }

  void String(const char* key, std::string& field) {
    const json* value = Take(key);
    if (value == nullptr) return;
    if (!value->is_string()) return Fail(key, "must be a text");
    field = value->get<std::string>();
  }

  void Template(const char* key, WeaponSettings::TemplateRef& field) {
    const json* value = Take(key);
    if (value == nullptr || value->is_null()) return;
    if (!value->is_string()) return Fail(key, "must be the resource path of an object template");
    std::string path = value->get<std::string>();
    // Only the path is stored. Whether the template exists shows at first use, so a missing one
    // can't refuse the definition.
    if (!path.empty()) field = WeaponSettings::TemplateRef(std::move(path));
  }

  void Clip(const char* key, engine::Ref<engine::AudioClip>& field) {
    const json* value = Take(key);
    if (value == nullptr || value->is_null()) return;
    if (!value->is_string()) return Fail(key, "must be the resource path of an audio clip");
    // A clip that isn't found leaves the field null with a warning. Unlike an empty template or
    // sprite path, an empty clip path is warned about too; null is the quiet way to name no sound.
    field = FindClip(key, value->get<std::string>());
  }

  void Clips(const char* key, std::vector<engine::Ref<engine::AudioClip>>& field) {
    const json* value = Take(key);
    if (value == nullptr || value->is_null()) return;
    if (!value->is_array()) return Fail(key, "must be a list of audio clip paths");
    // Gathered in a local list first, so an element of the wrong type leaves the field as it was.
    // On success the whole list is replaced, and it may be empty if no clip was found.
    std::vector<engine::Ref<engine::AudioClip>> clips;
    for (const json& item : *value) {
      if (!item.is_string()) return Fail(key, "must be a list of audio clip paths");
      // A missing clip is left out, so a pick from the list never comes up empty.
      if (engine::AudioClip* clip = FindClip(key, item.get<std::string>())) clips.emplace_back(clip);
    }
    field = std::move(clips);
  }

  void Sprite(const char* key, engine::Ref<engine::Sprite>& field) {
    const json* value = Take(key);
    if (value == nullptr || value->is_null()) return;
    if (value->is_string()) {
      std::string path = value->get<std::string>();
      if (path.empty()) return;
      field = engine::Resources::Load<engine::Sprite>(path);
      if (!field) Missing(key, engine::Format("sprite {0}", path));
      return;
    }
    // These are placeholders when the value is no object; the condition below tests is_object
    // before it compares them.
    auto atlas = value->is_object() ? value->find("atlas") : json::const_iterator();
    auto sprite = value->is_object() ? value->find("sprite") : json::const_iterator();
    // The size test refuses extra keys in the pair. The reader's warning covers only the record's
    // own keys, so a misspelt name in here would otherwise pass unnoticed.
    if (!value->is_object() || value->size() != 2 || atlas == value->end() || sprite == value->end() ||
        !atlas->is_string() || !sprite->is_string()) {
      return Fail(key, "must be a sprite path or {\"atlas\": path, \"sprite\": name}");
    }
    std::string atlasPath = atlas->get<std::string>();
    std::string spriteName = sprite->get<std::string>();
    if (auto* found = engine::Resources::Load<engine::SpriteAtlas>(atlasPath))
      field = found->GetSprite(spriteName).get();
    // A missing atlas and a missing sprite inside a loaded atlas both end here, with the same
    // warning.
    if (!field) Missing(key, engine::Format("sprite {0} of atlas {1}", spriteName, atlasPath));
  }

 private:
  const json* Find(const char* key) const {
    if (_record == nullptr) return nullptr;
    auto it = _record->find(key);
    return it == _record->end() ? nullptr : &*it;
  }

  const json* Take(const char* key) {
    // Marked even if the key is absent or its value turns out faulty, so a wrong value is reported
    // as a fault and not also as an unknown name.
    _known.insert(key);
    return Find(key);
  }

  engine::AudioClip* FindClip(const char* key, const std::string& path) {
    // An empty path is treated as missing without asking Resources.
    engine::AudioClip* clip = path.empty() ? nullptr : engine::Resources::Load<engine::AudioClip>(path);
    if (clip == nullptr) Missing(key, engine::Format("audio clip \"{0}\"", path));
    return clip;
  }

  void Missing(const char* key, const std::string& what) {
    engine::Debug::LogWarning(engine::Format("Weapon {0}: {1}.{2} names the {3}, which is missing; the weapon has none",
                                             _weapon, _recordName, key, what));
  }

  void Fail(const char* key, const std::string& why) {
    // Later faults are dropped, so the error line names one fault at a time. A SlotID of 12, for
    // example, gives "ShopSettings.SlotID must be a whole number from 0 to 9".
    if (_fault->empty()) *_fault = engine::Format("{0}.{1} {2}", _recordName, key, why);
  }

  const json* _record;
  std::string _recordName;
  std::string_view _weapon;
  std::string* _fault;
  std::set<std::string> _known;
};

// Used both to check that each record is an object and to spot unknown records. A new record needs
// its name here as well as a reading block in FromDocument; without the name it is warned about as
// ignored and its type goes unchecked.
constexpr const char* kRecords[] = {"MeleeSettings", "ShootSettings", "ReloadSettings", "ImpactTags",
                                    "ShopSettings",  "Prefabs",       "AudioClips"};

void Refuse(std::string_view weapon, const std::string& why) {
  engine::Debug::LogError(engine::Format("Weapon {0} is refused: {1}", weapon, why));
}

}  // namespace

engine::GameObject* WeaponSettings::TemplateRef::get() const {
  // An object set in code or found earlier is returned without a lookup.
  if (engine::GameObject* object = _object.get()) return object;
  if (_path.empty()) return nullptr;
  // A failed lookup leaves the reference null, so the next call asks Resources again and can find
  // a template registered in the meantime. The flag below limits only the warning, not the
  // retries.
  _object = engine::Resources::Load<engine::GameObject>(_path);
  if (!_object && !_missingLogged) {
    _missingLogged = true;
    engine::Debug::LogWarning(engine::Format("Weapon object template {0} is missing", _path));
  }
  return _object.get();
}

engine::AudioClip* WeaponSettings::AudioClipsData::shootSound() const {
  if (shootSounds.empty()) return nullptr;
  // The upper bound is the list's size, so the index relies on Range leaving that bound out: three
  // sounds give 0, 1 or 2. The test for an empty list must stay ahead of this, since no index
  // would be valid.
  return shootSounds[engine::Random::Range(0, static_cast<int>(shootSounds.size()))].get();
}

std::shared_ptr<WeaponSettings> WeaponSettings::FromJson(std::string_view text, std::string_view name) {
  std::string error;
  std::optional<json> document = engine::JsonUtility::Parse(text, name, &error);
  if (!document) {
    Refuse(name, engine::Format("its document can't be read ({0})", error));
    return nullptr;
  }
  return FromDocument(*document, name);
}

std::shared_ptr<WeaponSettings> WeaponSettings::FromDocument(const json& document, std::string_view name) {
  if (!document.is_object()) {
    Refuse(name, "its document is not a JSON object");
    return nullptr;
  }
  std::string fault;
  // This has to come before the readers: find on a JSON value that is no object returns end, so a
  // record of the wrong type would look like one without fields and quietly keep its defaults.
  for (const char* record : kRecords) {
    auto it = document.find(record);
    if (it != document.end() && !it->is_object()) {
      Refuse(name, engine::Format("{0} is not a JSON object", record));
      return nullptr;
    }
  }
  for (const auto& [key, value] : document.items()) {
    if (std::find_if(std::begin(kRecords), std::end(kRecords), [&](const char* r) { return key == r; }) ==
        std::end(kRecords)) {
      engine::Debug::LogWarning(engine::Format("Weapon {0}: there is no record \"{1}\"; ignored", name, key));
    }
  }
  // The pointers lead into `document`, which outlives the readers below.
  auto recordOf = [&](const char* record) -> const json* {
    auto it = document.find(record);
    return it == document.end() ? nullptr : &*it;
  };

  auto weapon = std::make_shared<WeaponSettings>(std::string(name));
  {
    MeleeSettingsData& m = weapon->MeleeSettings;
    // Each reader lives in its own block, so its warnings about unknown names come out before the
    // next record is read and before any refusal below.
    RecordReader r(recordOf("MeleeSettings"), "MeleeSettings", name, &fault);
    r.Bool("isMeleeWeapon", m.isMeleeWeapon);
    r.Float("hitDistance", m.hitDistance);
    r.Float("hitRadius", m.hitRadius);
  }
  {
    ShootSettingsData& s = weapon->ShootSettings;
    RecordReader r(recordOf("ShootSettings"), "ShootSettings", name, &fault);
    // Absence needs its own test, because a read of a missing key reports no fault and would leave
    // the rate at 0, which the range check on the next read never sees. It applies to melee
    // weapons too, and also when the whole record is left out.
    if (!r.Has("fireRate") && fault.empty()) fault = "ShootSettings.fireRate is missing";
    r.Bool("enableAim", s.enableAim);
    r.Bool("automaticFire", s.automaticFire);
    r.Float("fireRate", s.fireRate, 0.f, true);
    r.Float("accuracyAimed", s.accuracyAimed, 0.f, false, 1.f);
    r.Float("accuracyNorm", s.accuracyNorm, 0.f, false, 1.f);
    r.Float("accuracyMin", s.accuracyMin, 0.f, false, 1.f);
    r.Float("maxAngle", s.maxAngle, 0.f, false, 180.f);
    r.Float("bulletDistance", s.bulletDistance);
    r.Float("bulletForce", s.bulletForce);
    r.Bool("useShotgunSpread", s.useShotgunSpread);
    // Checked whether or not useShotgunSpread is set; a definition that leaves the field out
    // passes with its default of 2.
    r.Float("spreadSize", s.spreadSize, 0.f, true);
    r.Int("pellets", s.pellets, 1);
    r.Bool("projectileWeapon", s.projectileWeapon);
    r.Bool("grenadeLauncher", s.grenadeLauncher);
    r.Template("projectile", s.projectile);
    r.Float("reloadTime", s.reloadTime);
    r.Bool("grenade", s.grenade);
    r.Float("throwDelay", s.throwDelay);
    r.Float("hideGrenadeTimer", s.hideGrenadeTimer);
    r.Float("showGrenadeTimer", s.showGrenadeTimer);
    r.Bool("flamethrower", s.flamethrower);
    r.Bool("minigun", s.minigun);
  }
  {
    ReloadSettingsData& s = weapon->ReloadSettings;
    RecordReader r(recordOf("ReloadSettings"), "ReloadSettings", name, &fault);
    r.Bool("casingOnReload", s.casingOnReload);
    r.Float("casingDelay", s.casingDelay);
    r.Bool("hasBulletInMag", s.hasBulletInMag);
    r.Float("enableBulletTimer", s.enableBulletTimer);
    r.Bool("usesInsert", s.usesInsert);
  }
  {
    ImpactTagsData& t = weapon->ImpactTags;
    RecordReader r(recordOf("ImpactTags"), "ImpactTags", name, &fault);
    r.String("metalImpactStaticTag", t.metalImpactStaticTag);
    r.String("metalImpactTag", t.metalImpactTag);
    r.String("woodImpactStaticTag", t.woodImpactStaticTag);
    r.String("woodImpactTag", t.woodImpactTag);
    r.String("concreteImpactStaticTag", t.concreteImpactStaticTag);
    r.String("concreteImpactTag", t.concreteImpactTag);
    r.String("dirtImpactStaticTag", t.dirtImpactStaticTag);
    r.String("dirtImpactTag", t.dirtImpactTag);
    r.String("enemyImpactTag", t.enemyImpactTag);
    r.String("enemyImpactStaticTag", t.enemyImpactStaticTag);
  }
  {
    ShopSettingsData& s = weapon->ShopSettings;
    RecordReader r(recordOf("ShopSettings"), "ShopSettings", name, &fault);
    r.Sprite("imageSprite", s.imageSprite);
    r.Sprite("ammoSprite", s.ammoSprite);
    r.Int("priceItem", s.priceItem);
    r.Int("priceUnit", s.priceUnit);
    r.Int("maxUnit", s.maxUnit);
    r.Int("maxUnitStart", s.maxUnitStart);
    r.Int("itemID", s.itemID);
    r.Int("availableShortcut", s.availableShortcut);
    r.String("itemName", s.itemName);
    r.Bool("usableItem", s.usableItem);
    r.Int("SlotID", s.SlotID, 0, 9);
    // The minimum of 1 also keeps the capacity check below from dividing by zero.
    r.Int("MaxAmmoInMag", s.MaxAmmoInMag, 1);
    r.Int("Damage", s.Damage);
    r.Float("DamageArmorK", s.DamageArmorK);
  }
  {
    PrefabsData& p = weapon->Prefabs;
    RecordReader r(recordOf("Prefabs"), "Prefabs", name, &fault);
    r.Template("casingPrefab", p.casingPrefab);
    r.Template("metalImpactStaticPrefab", p.metalImpactStaticPrefab);
    r.Template("metalImpactPrefab", p.metalImpactPrefab);
    r.Template("woodImpactStaticPrefab", p.woodImpactStaticPrefab);
    r.Template("woodImpactPrefab", p.woodImpactPrefab);
    r.Template("concreteImpactStaticPrefab", p.concreteImpactStaticPrefab);
    r.Template("concreteImpactPrefab", p.concreteImpactPrefab);
    r.Template("dirtImpactStaticPrefab", p.dirtImpactStaticPrefab);
    r.Template("dirtImpactPrefab", p.dirtImpactPrefab);
    r.Template("enemyImpactPrefab", p.enemyImpactPrefab);
  }
  {
    AudioClipsData& a = weapon->AudioClips;
    RecordReader r(recordOf("AudioClips"), "AudioClips", name, &fault);
    r.Clips("shootSounds", a.shootSounds);
    r.Clip("reloadSound", a.reloadSound);
    r.Clip("noBulletSound", a.noBulletSound);
    r.Clips("metalImpact", a.metalImpact);
    r.Clips("woodImpact", a.woodImpact);
    r.Clips("concreteImpact", a.concreteImpact);
    r.Clips("dirtImpact", a.dirtImpact);
    r.Clips("enemyImpact", a.enemyImpact);
  }

  const ShopSettingsData& shop = weapon->ShopSettings;
  // The checks from here on run only while there is no fault, because a field that failed still
  // holds its default and would be judged on a value the document never gave.
  if (fault.empty() && shop.itemName.empty()) fault = "ShopSettings.itemName is missing";
  // A gun starts with its reserve at capacity minus one magazine: it needs room for the magazine.
  if (fault.empty() && !weapon->MeleeSettings.isMeleeWeapon && shop.maxUnit < 1) {
    fault = "ShopSettings.maxUnit must be at least 1 (magazine and reserve hold at least one magazine)";
  }
  // Dividing avoids the overflow that multiplying could cause. With 30 rounds a magazine the limit
  // is 2147483647 / 30 = 71582788: that many magazines make 2147483640 rounds and pass, one more
  // would make 2147483670 and is refused.
  if (fault.empty() && shop.maxUnit > std::numeric_limits<int>::max() / shop.MaxAmmoInMag) {
    fault = "ShopSettings.maxUnit times MaxAmmoInMag is beyond the largest ammunition count";
  }
  // The partly filled definition is dropped here, so a caller gets either a complete one or null.
  if (!fault.empty()) {
    Refuse(name, fault);
    return nullptr;
  }
  return weapon;
}

void WeaponSettings::RegisterFileLoader() {
  engine::Resources::RegisterFileLoader(".weapon",
                                        [](const std::filesystem::path& file) -> std::shared_ptr<engine::Object> {
                                          // The file name without its extension becomes the
                                          // asset's name and the one used in log lines:
                                          // "AK47.weapon" gives "AK47". It is separate from
                                          // ShopSettings.itemName, and nothing here requires the
                                          // two to match.
                                          std::string name = file.stem().string();
                                          std::optional<std::string> text = engine::Files::ReadAllText(file);
                                          if (!text) {
                                            Refuse(name, engine::Format("{0} can't be read", file.string()));
                                            return nullptr;
                                          }
                                          return FromJson(*text, name);
                                        });
}
