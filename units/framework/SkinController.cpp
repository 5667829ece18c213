/*
 * Loads a unit's skin in one pass: reads the skin section of its document, checks it, instantiates
 * the named template under this object, scales it and, unless the peer is only a server, gives it
 * its material and sets up the ragdoll. Init settles the roles and Load does the work. A
 * successful load ends by raising onSkinLoaded, and the unit's next assembly step runs from that
 * event; a failed one logs a line, returns false and raises nothing. The later calls that show,
 * hide or throw the body skip whichever of skin and ragdoll is null.
 */
#include "units/framework/SkinController.h"

#include "platform/core/Debug.h"
#include "platform/render/ColorUtility.h"
#include "platform/render/Renderer.h"
#include "units/framework/ConfigLoader.h"
#include "units/framework/RagdollController.h"
#include "units/framework/UniUnitLogger.h"
#include "units/framework/Unit.h"
#include "units/framework/UnitCommonData.h"
#include "units/framework/UnitSkin.h"
#include "units/framework/UnitSkinManager.h"
#include "units/framework/UnitState.h"

namespace UniUnit {

using Json = nlohmann::json;

namespace {
// Null both for a missing key and for a value that is no string. The pointer leads into the stored
// document, so it is good only while that document stands.
const std::string* StringKey(const Json& section, const char* key) {
  auto it = section.find(key);
  return it != section.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}
}  // namespace

void SkinController::Init(Unit* unit, UnitSkinList* skinList) {
  _unit = unit;
  if (unit == nullptr) {
    engine::Debug::LogError("Unit skin not loaded: no unit", this);
    return;
  }
  // The copy's own role: in one process a server and its clients share the class-wide flags.
  bool isServer = Unit::isServerMode;
  bool isClient = Unit::isClientMode;
  // The state's roles replace the class-wide flags only when it has at least one; a state with
  // neither leaves the flags in force.
  if (UnitState* state = unit->unitState(); state != nullptr && (state->isServer() || state->isClient())) {
    isServer = state->isServer();
    isClient = state->isClient();
  }
  Load(unit->unitName(), skinList, isServer, isClient);
}

bool SkinController::Load(std::string_view unitName, UnitSkinList* skinList, bool isServer, bool isClient) {
  const Json* section = ConfigLoader::GetSkin(unitName);
  if (section == nullptr) {
    engine::Debug::LogError(engine::Format("Unit \"{0}\" has no skin section: skin not loaded", unitName), this);
    return false;
  }
  const std::string* name = StringKey(*section, "name");
  const std::string* textureName = StringKey(*section, "texture_name");
  auto blood = section->find("blood");
  // The first bad key in this order is the one the error names: with both texture_name and blood
  // missing, only texture_name is logged. All three are checked before anything is instantiated,
  // so a bad section leaves no object behind.
  for (auto [key, present] : {std::pair{"name", name != nullptr}, std::pair{"texture_name", textureName != nullptr},
                              std::pair{"blood", blood != section->end() && blood->is_object()}}) {
    if (!present) {
      engine::Debug::LogError(
          engine::Format("Unit \"{0}\": skin \"{1}\" is missing or mistyped: skin not loaded", unitName, key), this);
      return false;
    }
  }
  // The document's store checked "scale" when it took the document in: a number above 0.
  _skinScale = section->at("scale").get<float>();
  engine::Color bloodColor = GetBloodColor(&*blood);

  engine::GameObject* skinTemplate = FindTemplate(skinList, *name);
  if (skinTemplate == nullptr) {
    engine::Debug::LogError(engine::Format("Unit \"{0}\": skin \"{1}\" not found: skin not loaded", unitName, *name),
                            this);
    return false;
  }
  engine::GameObject* instance = engine::Instantiate(skinTemplate, transform());
  UnitSkin* skin = instance != nullptr ? instance->GetComponent<UnitSkin>() : nullptr;
  if (skin == nullptr) {
    engine::Debug::LogError(
        engine::Format("Unit \"{0}\": skin \"{1}\" has no skin component: skin not loaded", unitName, *name), this);
    // Without this the rejected instance would stay under the scripts root with no field leading
    // to it.
    if (instance != nullptr) engine::Destroy(instance);
    return false;
  }
  instance->transform()->SetLocalPosition(engine::Vector3(0.f));
  instance->transform()->SetLocalRotation(engine::math::Identity());
  instance->transform()->SetLocalScale(engine::Vector3(_skinScale));
  skin->scale = _skinScale;
  skin->bloodColor = bloodColor;
  _ragdollController = instance->GetComponent<RagdollController>();

  // With neither role the error is logged but loading goes on down the drawing path, as it does
  // for a peer that is both server and client. Only a server that is no client returns early.
  if (!isServer && !isClient) {
    engine::Debug::LogError("notServerNotClient unit skin", this);
  } else if (isServer && !isClient) {
    // Nothing is drawn here: no material, no ragdoll and no effects.
    skin->showsEffects = false;
    _skin = skin;
    SendSkinLoaded();
    return true;
  }

  std::shared_ptr<engine::Material> material = skin->GetMaterial(*textureName);
  std::vector<engine::Renderer*> renderers = instance->GetComponentsInChildren<engine::Renderer>(true);
  // When the texture name gives no material, the renderers keep the template's own and the ragdoll
  // gets the first material of the first renderer, or null if there is none.
  if (material) {
    for (engine::Renderer* renderer : renderers) {
      renderer->SetSharedMaterial(material);
      skin->SetMaterialProperties(*renderer->material());
    }
  } else if (!renderers.empty() && !renderers.front()->sharedMaterials().empty()) {
    material = renderers.front()->sharedMaterials().front();
  }
  SetRagdollSkinMaterial(skin, material);
  // Set before the event, because the rest of the unit's assembly runs inside it: the unit is even
  // parked before SendSkinLoaded returns, and parking calls ResetRagdoll, which needs the skin.
  _skin = skin;
  SendSkinLoaded();
  return true;
}

engine::GameObject* SkinController::FindTemplate(const UnitSkinList* skinList, std::string_view skinName) {
  // The manager answers for the skins outside the unit's list; it hooks itself into the lists.
  UnitSkinManager* manager = UnitSkinManager::Instanse();
  if (skinList == nullptr) return manager->GetSkinTemplateFromOneDLC(skinName);
  return skinList->GetSkinTemplate(skinName);
}

engine::Color SkinController::GetBloodColor(const Json* bloodConfig) {
  engine::Color color{0.f, 0.f, 0.f, 1.f};
  if (bloodConfig == nullptr || !bloodConfig->is_object()) return color;
  auto text = bloodConfig->find("color");
  if (text == bloodConfig->end() || !text->is_string()) return color;
  // Parsed into a copy, so a failed parse can't alter the opaque black that is returned in its
  // place.
  engine::Color parsed = color;
  if (engine::ColorUtility::TryParseHtmlString(text->get<std::string>(), parsed)) color = parsed;
  return color;
}

void SkinController::SetRagdollSkinMaterial(UnitSkin* unitSkin, std::shared_ptr<engine::Material> mat) {
  if (_ragdollController) _ragdollController->Init(unitSkin, std::move(mat));
}

void SkinController::SendSkinLoaded() {
  UniUnitLogger::Log("Unit skin was loaded SUCCESSFULLY");
  onSkinLoaded.Invoke();
}

void SkinController::SetSkinActive(bool active) {
  if (_skin) _skin->gameObject()->SetActive(active);
}

// A skin without a ragdoll is hidden all the same, so nothing of it shows until ResetRagdoll or
// EnableSkin.
void SkinController::ActivateRagdoll(const DamageImpact& impact) {
  SetSkinActive(false);
  if (_ragdollController) _ragdollController->ActivateRagdoll(impact);
}

void SkinController::DisableRagdollColliders() {
  if (_ragdollController) _ragdollController->DisableColliders();
}

// Parking a unit calls this even when it has not died, so it must also work on a ragdoll that was
// never thrown.
void SkinController::ResetRagdoll() {
  SetSkinActive(true);
  if (_ragdollController) _ragdollController->ResetRagdoll();
}

void SkinController::EnableSkin() { SetSkinActive(true); }
void SkinController::DisableSkin() { SetSkinActive(false); }

void SkinController::ShowSkinEffect(std::string_view effectName, bool show) {
  if (_skin) _skin->ShowEffect(effectName, show);
}

void SkinController::RemapReferences(const engine::ObjectRemap& map) {
  // The owning unit stays: each unit's assembly adds its own parts, they are never cloned with it.
  map.Remap(_ragdollController);
  map.Remap(_skin);
}

}  // namespace UniUnit
