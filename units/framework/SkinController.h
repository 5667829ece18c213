#pragma once
// Puts the skin named in the unit's document under the unit's scripts root, gives it its atlas
// cell of the skin's material and builds its ragdoll. A peer that is server and not client (the
// dedicated server, which renders nothing) gets the skin scaled and coloured but no material and
// no ragdoll; this is decided once, at assembly.
//
// A missing "skin" section or key, or a skin that no list and no content holds, stops the set-up
// with an error line naming the unit: onSkinLoaded is not raised, so the unit's assembly stops
// there and the unit never counts as loaded.

#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/core/GameObject.h"
#include "platform/core/Math.h"
#include "platform/core/Object.h"
#include "platform/render/Material.h"
#include "units/DamageImpact.h"

namespace UniUnit {

class Unit;
class UnitSkin;
class UnitSkinList;
class RagdollController;

class SkinController : public engine::Component {
 public:
  engine::Event<> onSkinLoaded;  // once, when the skin is loaded

  // Loads the unit's skin by the roles of the unit's own networked copy.
  void Init(Unit* unit, UnitSkinList* skinList);
  // The same with the unit's name and this peer's roles given; true when the skin loaded.
  bool Load(std::string_view unitName, UnitSkinList* skinList, bool isServer, bool isClient);

  UnitSkin* skin() const { return _skin.get(); }
  RagdollController* ragdollController() const { return _ragdollController.get(); }
  float skinScale() const { return _skinScale; }
  void SetSkinScale(float scale) { _skinScale = scale; }

  // The "color" of a "blood" object as an HTML colour text; black when it does not parse.
  static engine::Color GetBloodColor(const nlohmann::json* bloodConfig);

  void SetRagdollSkinMaterial(UnitSkin* unitSkin, std::shared_ptr<engine::Material> mat);
  void SendSkinLoaded();

  // Hides the skin and throws its ragdoll, if it has one.
  void ActivateRagdoll(const DamageImpact& impact);
  // The ragdoll's colliders become triggers, once the body has settled.
  void DisableRagdollColliders();
  // Shows the skin again and parks its ragdoll, if it has one.
  void ResetRagdoll();
  void EnableSkin();
  void DisableSkin();
  void ShowSkinEffect(std::string_view effectName, bool show);

  void RemapReferences(const engine::ObjectRemap& map) override;

 protected:
  engine::Ref<Unit> _unit;
  engine::Ref<RagdollController> _ragdollController;
  engine::Ref<UnitSkin> _skin;
  float _skinScale = 1.f;

 private:
  // The unit's skin list (its debug list first), else the skins outside it.
  static engine::GameObject* FindTemplate(const UnitSkinList* skinList, std::string_view skinName);
  void SetSkinActive(bool active);
};

}  // namespace UniUnit
