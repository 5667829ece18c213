/*
 * Binds the concrete trigger and listener classes to string names, through StepPartKinds
 * instantiated once for AbstractTrigger and once for AbstractEventListener. One call registers
 * both groups. Nothing here runs during static initialisation, so a name is unknown until that
 * call has been made.
 */
#include "tutorial/TutorialTriggersRegistration.h"

#include "tutorial/TutorialListeners.h"
#include "tutorial/TutorialStepParts.h"
#include "tutorial/TutorialTaskTriggers.h"
#include "tutorial/TutorialTriggers.h"

namespace tutorial {

// The template argument and the string are independent: renaming a class changes the first and
// leaves the second as it was. Content finds a kind by the string, so changing a string breaks the
// content that still uses the old one. A new trigger or listener class needs its own line here,
// under the base it derives from.
void RegisterTriggerAndListenerKinds() {
  using Triggers = StepPartKinds<AbstractTrigger>;
  Triggers::RegisterKind<CanvasObjectActiveTrigger>("CanvasObjectActiveTrigger");
  Triggers::RegisterKind<MeshObjectActiveTrigger>("MeshObjectActiveTrigger");
  Triggers::RegisterKind<MobSeeTrigger>("MobSeeTrigger");
  Triggers::RegisterKind<ZombiesCountTrigger>("ZombiesCountTrigger");
  Triggers::RegisterKind<UnitPoolLoadCompleteTrigger>("UnitPoolLoadCompleteTrigger");
  Triggers::RegisterKind<CheckGameModeTrigger>("CheckGameModeTrigger");
  Triggers::RegisterKind<FreeStatusNotActivatedTrigger>("FreeStatusNotActivatedTrigger");
  Triggers::RegisterKind<PlayerControlsEnabledTrigger>("PlayerControlsEnabledTrigger");
  Triggers::RegisterKind<PlayerReachLevelTrigger>("PlayerReachLevelTrigger");
  Triggers::RegisterKind<PlayerTasksCompletedTrigger>("PlayerTasksCompletedTrigger");
  Triggers::RegisterKind<StepCheckTrigger>("StepCheckTrigger");
  Triggers::RegisterKind<TutorialActiveTrigger>("TutorialActiveTrigger");
  Triggers::RegisterKind<LobbyLoadedTrigger>("LobbyLoadedTrigger");
  Triggers::RegisterKind<MedkitCountTrigger>("MedkitCountTrigger");
  Triggers::RegisterKind<WaveActiveTrigger>("WaveActiveTrigger");
  Triggers::RegisterKind<LowHPTrigger>("LowHPTrigger");
  Triggers::RegisterKind<EnterMapsShopTrigger>("EnterMapsShopTrigger");
  Triggers::RegisterKind<EnterSkinsShopTrigger>("EnterSkinsShopTrigger");
  Triggers::RegisterKind<EnterWeaponsShopTrigger>("EnterWeaponsShopTrigger");
  Triggers::RegisterKind<PlayerDeathTrigger>("PlayerDeathTrigger");
  Triggers::RegisterKind<ResultScreenShowTrigger>("ResultScreenShowTrigger");
  Triggers::RegisterKind<MobArmorSpentTrigger>("MobArmorSpentTrigger");
  Triggers::RegisterKind<SupplyGotTrigger>("SupplyGotTrigger");
  Triggers::RegisterKind<LastWaveEndTrigger>("LastWaveEndTrigger");
  Triggers::RegisterKind<WaveStartedTrigger>("WaveStartedTrigger");
  Triggers::RegisterKind<WaveEndTrigger>("WaveEndTrigger");
  // The one trigger name here that does not end in Trigger; content has to spell it exactly this
  // way.
  Triggers::RegisterKind<WaveCompositionStateChanged>("WaveCompositionStateChanged");

  using Listeners = StepPartKinds<AbstractEventListener>;
  // Listeners go through the instantiation for their own base, so these names are registered apart
  // from the trigger names above.
  Listeners::RegisterKind<ClickEventListener>("ClickEventListener");
  Listeners::RegisterKind<PhysicalTriggerEventListener>("PhysicalTriggerEventListener");
  Listeners::RegisterKind<ExitTriggerEventListener>("ExitTriggerEventListener");
  Listeners::RegisterKind<RespawnEventListener>("RespawnEventListener");
  Listeners::RegisterKind<NameEditCompleteEventListener>("NameEditCompleteEventListener");
  Listeners::RegisterKind<SelectWeaponInShopEventListener>("SelectWeaponInShopEventListener");
}

}  // namespace tutorial
