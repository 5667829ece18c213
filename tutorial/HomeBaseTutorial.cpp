/*
 * Builds the home base tutorial: it tags the objects the steps refer to and describes steps 9 to
 * 32 as data. Build tags the hub places, the HUD's shop button and the player badge in place, and
 * the shop and profile windows on their templates, then hands the steps to a new runner as the
 * branch "Main". Name ids tie the two halves together: a step's target must be an id that Mark has
 * put on an object here, and a click is told under the id its sender carries.
 */
#include "tutorial/HomeBaseTutorial.h"

#include <string>

#include "flow/HubPlaces.h"
#include "platform/core/Debug.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "platform/ui/Button.h"
#include "platform/ui/InputField.h"
#include "seams/TutorialAPI.h"
#include "tutorial/TutorialActions.h"
#include "tutorial/TutorialHighlightTargets.h"
#include "tutorial/TutorialListeners.h"
#include "tutorial/TutorialTriggers.h"
#include "ui/Carousel.h"
#include "ui/GameplayHUD.h"
#include "ui/PlayerBadgeView.h"
#include "ui/PlayerProfile.h"
#include "ui/WeaponShop.h"

namespace tutorial {

namespace {

using authoring::AddAction;
using authoring::AddTrigger;
using authoring::StepPlan;

// A click on the object tells `nameId`.
void Send(engine::GameObject* object, const char* nameId) {
  // Null is let through quietly, so callers can pass the result of ObjectOf unchecked.
  if (object == nullptr) return;
  // An existing sender is reused: marking an object again changes its id and doesn't add a second
  // sender.
  auto* sender = object->GetComponent<ClickEventSender>();
  if (sender == nullptr) sender = object->AddComponent<ClickEventSender>();
  sender->objectNameId = nameId;
}

// The steps find the object by `nameId`; with `clicks`, a click on it tells that name too.
void Mark(engine::GameObject* object, const char* nameId, bool clicks) {
  if (object == nullptr) return;
  // Reused like the sender, so an object carries one name id and the last Mark decides it.
  auto* marker = object->GetComponent<CanvasObject>();
  if (marker == nullptr) marker = object->AddComponent<CanvasObject>();
  marker->nameId = nameId;
  if (clicks) Send(object, nameId);
}

// Turns a reference to a component of whatever type into its game object, with an unset reference
// becoming null, which Mark and Send ignore.
template <class Part>
engine::GameObject* ObjectOf(const engine::Ref<Part>& part) {
  return part ? part->gameObject() : nullptr;
}

// Returns a function that adds the action once it is given a step, so it can serve as a step's
// `parts` directly. The type is captured by value, as the function runs after Open has returned.
std::function<void(TutorialStep&)> Open(ContainerType type) {
  return [type](TutorialStep& step) {
    if (auto* open = AddAction<OpenContainer>(step, "OpenContainer")) open->containerType = type;
  };
}

// The weapon shop shows the weapon with that shop item id.
std::function<void(TutorialStep&)> Select(int shopItemId) {
  // Like Open, a deferred setup for `parts`; the item id travels inside the returned function.
  return [shopItemId](TutorialStep& step) {
    if (auto* select = AddAction<SelectWeaponInWeaponShop>(step, "SelectWeaponInWeaponShop")) {
      select->weaponsShopNameId = HomeBaseTutorial::kWeaponShop;
      select->targetWeaponItemId = shopItemId;
    }
  };
}

}  // namespace

// Only the buy and back buttons also send clicks. The carousel and the card are marked just to be
// found: step 17 names both for its scrolling action and completes through a listener for the
// selected weapon.
void HomeBaseTutorial::MarkWeaponShop(WeaponShop& shop) {
  Mark(shop.gameObject(), kWeaponShop, false);
  Mark(ObjectOf(shop._scrollRectSnap), kWeaponShopCarousel, false);
  Mark(ObjectOf(shop._shopItemTemplate), kWeaponShopCard, false);
  Mark(ObjectOf(shop._buyButton), kWeaponShopBuy, true);
  Mark(ObjectOf(shop._backButton), kWeaponShopBack, true);
}

// The name field sends no click, because step 31 waits for the end of the name edit, not for a
// touch on the field.
void HomeBaseTutorial::MarkProfile(PlayerProfile& profile) {
  Mark(ObjectOf(profile.playerNameInput), kProfileName, false);
  Mark(ObjectOf(profile.backButton), kProfileBack, true);
}

void HomeBaseTutorial::MarkWindowTemplates() {
  // Each template is handled by itself: if one doesn't load or lacks its component, it is skipped
  // without a message and the other is still marked.
  const auto window = [](const char* path) -> engine::GameObject* {
    return engine::Resources::Load<engine::GameObject>(path);
  };
  if (engine::GameObject* shop = window(WeaponShop::kTemplatePath)) {
    if (auto* component = shop->GetComponent<WeaponShop>()) MarkWeaponShop(*component);
  }
  if (engine::GameObject* profile = window(PlayerProfile::kTemplatePath)) {
    if (auto* component = profile->GetComponent<PlayerProfile>()) MarkProfile(*component);
  }
}

std::vector<StepPlan> HomeBaseTutorial::MainSteps() {
  using enum SaveMode;
  // Each step has either an `autoComplete` or a `target`, never both. Steps 13, 21, 26, 31 and 32
  // also store a name of their own on completion, which closes the maps shop, weapon shop, status,
  // name and whole tutorial parts. The designated initializers must follow the order of StepPlan's
  // fields; `saveStep` before `target`, for example, wouldn't compile.
  return {
      // The maps shop and its free coins.
      {.id = 9, .text = "Tutorial.Base.Welcome", .autoComplete = 2.f},
      {.id = 10, .text = "Tutorial.Base.GoToMapsShop", .target = kMapsShopPlace},
      {.id = 11,
       .text = "Tutorial.Base.MapsShop",
       .autoComplete = 2.f,
       .parts =
           [](TutorialStep& step) {
             // This step needs a trigger as well as the container, so Open's function is called
             // here with the step. Step 22 needs the container alone and passes that function as
             // its `parts`.
             AddTrigger<EnterMapsShopTrigger>(step, "EnterMapsShopTrigger");
             Open(ContainerType::Map)(step);
           }},
      {.id = 12, .text = "Tutorial.Base.MapsShopCoins", .autoComplete = 2.f},
      {.id = 13,
       .text = "Tutorial.Base.LeaveMapsShop",
       .target = kOutside,
       .listener = "ExitTriggerEventListener",
       .saveStep = SaveOnComplete,
       .saveName = "TutorialMapsShopCompleted",
       .saveNameMode = SaveOnComplete},
      // The weapon shop: its free coins, the carousel driven, the first weapon bought.
      {.id = 14, .text = "Tutorial.Base.GoToWeaponShop", .target = kWeaponShopPlace, .saveStep = SaveOnComplete},
      {.id = 15,
       .text = "Tutorial.Base.OpenWeaponShop",
       .target = kHudShopButton,
       .saveStep = SaveOnComplete,
       .parts =
           [](TutorialStep& step) {
             AddTrigger<EnterWeaponsShopTrigger>(step, "EnterWeaponsShopTrigger");
             Open(ContainerType::Weapon)(step);
           }},
      {.id = 16,
       .text = "Tutorial.Base.WeaponShop",
       .window = kWeaponShop,
       .autoComplete = 2.f,
       .parts = Select(3)},  // the rifles' slot, on the battle's AK47
      {.id = 17,
       .text = "Tutorial.Base.Carousel",
       .window = kWeaponShop,
       .target = kWeaponShopCarousel,
       .listener = "SelectWeaponInShopEventListener",
       .parts =
           [](TutorialStep& step) {
             // The listener named above must already exist when this runs. If it is absent or of
             // another type, the cast gives null and the weapon to wait for isn't set.
             if (auto* heard = dynamic_cast<SelectWeaponInShopEventListener*>(step.completeEventListener.get())) {
               heard->shopWeaponId = kShownWeaponItemId;
             }
             // The action and the listener get the same item id and must change together: the
             // weapon the carousel is brought to is the one whose selection is awaited.
             if (auto* stop = AddAction<StopScrollAction>(step, "StopScrollAction")) {
               stop->scrollNameId = kWeaponShopCarousel;
               stop->scrollingObjectNameId = kWeaponShopCard;
               stop->scrollingObjectShopItemId = kShownWeaponItemId;
               stop->waitForTrigger = true;  // once the step is shown and its listener hears
             }
           }},
      {.id = 18, .text = "Tutorial.Base.WeaponFigures", .window = kWeaponShop, .autoComplete = 2.f},
      {.id = 19,
       .text = "Tutorial.Base.FirstWeapon",
       .window = kWeaponShop,
       .autoComplete = 2.f,
       .parts = Select(HomeBaseTutorial::kFirstWeaponItemId)},
      {.id = 20, .text = "Tutorial.Base.BuyWeapon", .window = kWeaponShop, .target = kWeaponShopBuy},
      {.id = 21,
       .text = "Tutorial.Base.LeaveWeaponShop",
       .window = kWeaponShop,
       .target = kWeaponShopBack,
       .saveStep = SaveOnComplete,
       .saveName = "TutorialWeaponsShopCompleted",
       .saveNameMode = SaveOnComplete},
      // The free status.
      {.id = 22,
       .text = "Tutorial.Base.FreeStatus",
       .autoComplete = 2.f,
       .saveStep = SaveOnComplete,
       .parts = Open(ContainerType::Status)},
      {.id = 23, .text = "Tutorial.Base.StatusCoins", .autoComplete = 2.f},
      {.id = 24, .text = "Tutorial.Base.StatusExperience", .autoComplete = 2.f},
      {.id = 25, .text = "Tutorial.Base.StatusTime", .autoComplete = 2.f},
      {.id = 26,
       .text = "Tutorial.Base.StatusEnd",
       .autoComplete = 2.f,
       .saveStep = SaveOnComplete,
       .saveName = "TutorialStatusShopCompleted",
       .saveNameMode = SaveOnComplete},
      // The player's name.
      {.id = 27, .text = "Tutorial.Base.Profile", .autoComplete = 2.f, .saveStep = SaveOnComplete},
      {.id = 28, .text = "Tutorial.Base.OpenProfile", .target = kBadgeProfile, .saveStep = SaveOnComplete},
      {.id = 29, .text = "Tutorial.Base.ProfileLevel", .window = "PlayerProfile", .autoComplete = 2.f},
      {.id = 30, .text = "Tutorial.Base.ProfileRating", .window = "PlayerProfile", .autoComplete = 2.f},
      {.id = 31,
       .text = "Tutorial.Base.EnterName",
       .window = "PlayerProfile",
       .target = kProfileName,
       .listener = "NameEditCompleteEventListener",
       .saveStep = SaveOnComplete,
       .saveName = "TutorialNameInputCompleted",
       .saveNameMode = SaveOnComplete},
      {.id = 32,
       .text = "Tutorial.Base.Done",
       .window = "PlayerProfile",
       .target = kProfileBack,
       .saveStep = SaveOnComplete,
       .saveName = "TutorialCompleted",
       .saveNameMode = SaveOnComplete},
  };
}

// The hub and the HUD are both optional. Without one its objects stay unmarked, but the templates
// are still marked and a runner with the full list of steps is returned, so call this once both
// exist if the steps are to find their targets.
TutorialManager* HomeBaseTutorial::Build(GameGUIManager* hud) {
  if (HubPlaces* hub = HubPlaces::instance.get()) {
    for (const HubPlaces::Place& place : hub->places) {
      // A place with another location gets null here and is left unmarked. The ids given are the
      // targets of steps 10, 13 and 14, and the places send clicks too.
      const char* nameId = place.location == HubPlaces::Location::WeaponShop ? kWeaponShopPlace
                           : place.location == HubPlaces::Location::MapsShop ? kMapsShopPlace
                           : place.location == HubPlaces::Location::Base     ? kOutside
                                                                             : nullptr;
      if (nameId != nullptr) Mark(ObjectOf(place.button), nameId, true);
    }
  }
  if (hud != nullptr) {
    Mark(ObjectOf(hud->ButtonShop), kHudShopButton, true);
    // The badge is hidden until the player stands in the base.
    auto* badge = hud->PlayerBadge ? hud->PlayerBadge->GetComponentInChildren<PlayerBadgeView>(true) : nullptr;
    if (badge != nullptr && !badge->openProfileButtons.empty()) {
      // The whole card is the button: the hole goes round the player's name on it, and a touch
      // there reaches the card.
      engine::GameObject* card = ObjectOf(badge->openProfileButtons.front());
      // One id is split over two objects: the card gets only the sender, the name only the marker.
      // Step 28 so finds the name for its hole and hears the click from the card; marking the card
      // as well would leave two objects under the same id.
      Send(card, kBadgeProfile);
      if (badge->playerName) Mark(badge->playerName->gameObject(), kBadgeProfile, false);
    }
  }
  MarkWindowTemplates();  // the windows the steps open are made from them
  TutorialManager* runner = authoring::MakeRunner();
  authoring::AddBranch(*runner, "Main", true, MainSteps());
  return runner;
}

}  // namespace tutorial
