// The tutorial kinds that drive the weapon shop's carousel, on a shop marked as the home base
// marks it: the action that focuses a weapon by its shop item id, the one that stops the scroll
// list and glides it to a card, and the listener that hears a weapon focused in it.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "economy/Inventory.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/ScrollRect.h"
#include "player/WeaponSettings.h"
#include "seams/EmptyPlayerDataConroller.h"
#include "tests/tutorial/TutorialFixture.h"
#include "tutorial/HomeBaseTutorial.h"
#include "tutorial/TutorialActions.h"
#include "tutorial/TutorialListeners.h"
#include "tutorial/TutorialTriggersRegistration.h"
#include "ui/Carousel.h"
#include "ui/WeaponShop.h"

namespace {

using engine::GameObject;
using tutorial::HomeBaseTutorial;

class ShopKindsTest : public tutorialtest::TutorialTest {
 protected:
  ShopKindsTest() {
    engine::Debug::SetConsoleOutput(false);
    tutorial::RegisterTutorialActions();
    tutorial::RegisterTriggerAndListenerKinds();
    // Three rifles (shop item ids 21 to 23) and a pistol.
    weapons = tutorialtest::RegisterCatalogue({{"Pistol", 0, 20}, {"AK", 1, 21}, {"M4", 1, 22}, {"Famas", 1, 23}});
    GameObject::Create("[Player]")->AddComponent<EmptyPlayerDataConroller>();
    auto* loadout = GameObject::Create("Inventory")->AddComponent<Inventory>();
    loadout->_activeWeapons = {"Pistol"};
    loadout->LoadingFromPlayerPrefs = false;
    Step();
  }
  ~ShopKindsTest() override {
    tutorial::StepPartKinds<tutorial::AbstractAction>::Clear();
    tutorial::StepPartKinds<tutorial::AbstractEventListener>::Clear();
    tutorial::StepPartKinds<tutorial::AbstractTrigger>::Clear();
    engine::Time::SetTimeScale(1.f);
    engine::Resources::Clear();
    engine::Debug::SetConsoleOutput(true);
  }

  // An opened shop on a screen canvas, from a template with the home base's markers.
  WeaponShop* OpenShop() {
    GameObject* canvas = GameObject::Create("Canvas");
    canvas->AddComponent<engine::Canvas>();
    engine::RectTransform::Ensure(*canvas);
    GameObject* shopTemplate = WeaponShop::CreateTemplate();
    HomeBaseTutorial::MarkWeaponShop(*shopTemplate->GetComponent<WeaponShop>());
    auto* shop = engine::Instantiate(shopTemplate, canvas->transform())->GetComponent<WeaponShop>();
    StepFrames(3);
    return shop;
  }
  template <class Kind>
  static Kind* Make(const std::string& kind) {
    auto* part =
        dynamic_cast<Kind*>(tutorial::StepPartKinds<tutorial::AbstractAction>::Add(*GameObject::Create(kind), kind));
    EXPECT_NE(part, nullptr) << kind;
    return part;
  }
  static std::string Focused(const WeaponShop& shop) {
    return shop._selectedItem ? shop._selectedItem->Weapon->ShopSettings.itemName : "";
  }
  // Lets the carousel settle: its content glides over a second of frames.
  void Settle() { StepFrames(90); }

  std::vector<std::shared_ptr<WeaponSettings>> weapons;
};

TEST_F(ShopKindsTest, SelectingAWeaponByItsShopIdFocusesItInTheMarkedShopOnly) {
  WeaponShop* shop = OpenShop();
  ASSERT_NE(shop, nullptr);
  auto* elsewhere = Make<tutorial::SelectWeaponInWeaponShop>("SelectWeaponInWeaponShop");
  elsewhere->weaponsShopNameId = "NoSuchShop";
  elsewhere->targetWeaponItemId = 23;
  elsewhere->DoAction();
  Settle();
  const std::string before = Focused(*shop);

  auto* select = Make<tutorial::SelectWeaponInWeaponShop>("SelectWeaponInWeaponShop");
  select->weaponsShopNameId = HomeBaseTutorial::kWeaponShop;
  select->targetWeaponItemId = 23;
  select->DoAction();
  Settle();
  EXPECT_EQ(Focused(*shop), "Famas");
  EXPECT_NE(before, "Famas") << "a name id that matches no marker changes nothing";
  EXPECT_EQ(shop->_scrollRectSnap->focusedElement(), 2) << "the carousel stands on the focused card";
}

struct StopCase {
  const char* name;
  int shopItemId;
  const char* focused;  // after the carousel settled
};

class StopScroll : public ShopKindsTest, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StopScroll, TheScrollViewIsOffForOneSecondOfRealTimeAndTheCarouselGlidesToTheCard) {
  const StopCase& c = GetParam();
  WeaponShop* shop = OpenShop();
  ASSERT_NE(shop, nullptr);
  shop->SelectCategory(1);  // the rifles, from the AK
  Settle();
  ASSERT_EQ(Focused(*shop), "AK");
  auto* scroll = shop->_scrollRectSnap->GetComponent<engine::ScrollRect>();
  ASSERT_NE(scroll, nullptr);
  shop->_scrollRectSnap->OnBeginDrag({});  // a finger on the list

  engine::Time::SetTimeScale(0.f);  // the tutorial pause: game time stands still
  auto* stop = Make<tutorial::StopScrollAction>("StopScrollAction");
  stop->scrollNameId = HomeBaseTutorial::kWeaponShopCarousel;
  stop->scrollingObjectNameId = HomeBaseTutorial::kWeaponShopCard;
  stop->scrollingObjectShopItemId = c.shopItemId;
  stop->DoAction();
  EXPECT_FALSE(scroll->enabled());
  EXPECT_FALSE(shop->_scrollRectSnap->dragging()) << "the drag ends";
  StepFrames(9, 0.1f);
  EXPECT_FALSE(scroll->enabled()) << "0.9 s of real time";
  StepFrames(2, 0.1f);
  EXPECT_TRUE(scroll->enabled()) << "back on after 1 s, card found or not";

  engine::Time::SetTimeScale(1.f);
  Settle();
  EXPECT_EQ(Focused(*shop), c.focused);
}

INSTANTIATE_TEST_SUITE_P(Cards, StopScroll,
                         ::testing::Values(StopCase{"ToTheWantedCard", 22, "M4"},
                                           StopCase{"AnIdOfNoCardLeavesTheFocus", 99, "AK"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShopKindsTest, TheFocusListenerFindsTheCarouselOnceItOpensAndReportsTheWantedWeaponOnly) {
  auto* listener = dynamic_cast<tutorial::SelectWeaponInShopEventListener*>(
      tutorial::StepPartKinds<tutorial::AbstractEventListener>::Add(*GameObject::Create("Listener"),
                                                                    "SelectWeaponInShopEventListener"));
  ASSERT_NE(listener, nullptr);
  listener->objectNameId = HomeBaseTutorial::kWeaponShopCarousel;
  listener->shopWeaponId = 23;
  int reports = 0;
  listener->onEventCalled.Add([&reports] { ++reports; });
  StepFrames(3);
  EXPECT_EQ(listener->MissingTarget(), HomeBaseTutorial::kWeaponShopCarousel) << "no shop open yet";

  WeaponShop* shop = OpenShop();
  ASSERT_NE(shop, nullptr);
  EXPECT_EQ(listener->MissingTarget(), "");
  shop->SelectCategory(1);
  Settle();
  shop->_scrollRectSnap->GoToElement(2);  // the Famas, before the step is active
  Settle();
  EXPECT_EQ(reports, 0) << "an inactive listener reports nothing";

  listener->Activate();
  shop->_scrollRectSnap->GoToElement(1);  // the M4: another weapon
  Settle();
  EXPECT_EQ(reports, 0);
  shop->_scrollRectSnap->GoToElement(2);  // back to the wanted one
  Settle();
  EXPECT_EQ(reports, 1);
  EXPECT_EQ(Focused(*shop), "Famas") << "the shop follows its carousel";
}

}  // namespace
