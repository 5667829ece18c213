/*
 * Checks how EquipmentController builds a unit's pieces from templates and the "equipments"
 * entries of its document, hangs them on the model and lets one per placement be selected and
 * used. A test first registers templates with Template, then calls Load, which stores a document
 * and has the controller build from it, and only then selects or uses pieces. Pieces that share a
 * placement form a kit, and activeEquipments holds the selected piece of each placement. The later
 * tests give the controller faulty entries, a missing list or a missing document, and expect
 * loading to finish all the same.
 */
#include "units/framework/EquipmentController.h"

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/anim/Animator.h"
#include "platform/anim/AnimatorController.h"
#include "platform/core/GameObject.h"
#include "tests/support/EngineFixture.h"
#include "tests/units/framework/SkinEquipmentFixture.h"
#include "units/framework/Equipment.h"
#include "units/framework/SkinController.h"
#include "units/framework/Unit.h"
#include "units/framework/UnitAnimationController.h"
#include "units/framework/UnitCommonData.h"
#include "units/framework/UnitItem.h"
#include "units/framework/UnitState.h"

namespace {

using skintest::Json;
using UniUnit::Equipment;
using UniUnit::EquipmentController;

// Counts its uses and keeps the document entry it was given.
class CountingEquipment : public Equipment {
 public:
  // The base part runs first, then the entry is copied so that a test can compare it later. A null
  // config leaves an empty JSON value, and initialized tells a piece that got its Init from one
  // that did not.
  void Init(UniUnit::Unit* unit, const nlohmann::json* config) override {
    Equipment::Init(unit, config);
    entry = config != nullptr ? *config : Json();
    initialized = true;
  }
  // Only counts and does not call the base, so a test sees exactly how often the controller
  // reached this piece.
  void Use() override { ++uses; }
  void UnUse() override {}
  int uses = 0;
  bool initialized = false;
  Json entry;
};

// Holds the scene and the template list that the tests share. The constructor builds everything
// except the pieces, so a test can still set the skin scale or the unit before it calls Load.
class EquipmentTest : public testsupport::EngineTest {
 protected:
  // A scripts root with a model holding the two hands, and a skin controller of that scale.
  EquipmentTest() {
    root = engine::GameObject::Create("Scripts");
    auto* model = engine::GameObject::Create("Model", root->transform());
    for (const char* hand : {"RIGHT_HAND", "LEFT_HAND"}) {
      // The object's name differs from the placement on purpose of the lookup: "RIGHT_HAND" is
      // found only in the component's placement field.
      auto* placement = engine::GameObject::Create(std::string(hand) + "_bone", model->transform());
      placement->AddComponent<UniUnit::UnitItemPlacement>()->placement = hand;
      // The right hand sits at x = 1 and the left at x = -1, both at height 2. Neither is at the
      // origin, so a piece at position 0 is not hanging from a hand.
      placement->transform()->SetLocalPosition({hand[0] == 'R' ? 1.f : -1.f, 2.f, 0.f});
    }
    skin = root->AddComponent<UniUnit::SkinController>();
    controller = root->AddComponent<EquipmentController>();
  }

  // A template whose first child is its visible part.
  engine::GameObject* Template(const std::string& name, bool visible = true, engine::Vector3 scale = {1.f, 1.f, 1.f},
                               const std::string& objectName = "") {
    // Entries are matched against nameId, not the object's name. A separate objectName lets two
    // templates answer to the same entry.
    auto* go = engine::GameObject::CreateTemplate(objectName.empty() ? name : objectName);
    auto* equipment = go->AddComponent<CountingEquipment>();
    equipment->nameId = name;
    equipment->visible = visible;
    go->transform()->SetLocalScale(scale);
    // Shown reads the first child, so this part must be created before any other child is added.
    engine::GameObject::Create(name + "_mesh", go->transform());
    // Only templates in this list can be built, so Template has to be called before Load.
    list.equipments.emplace_back(equipment);
    return go;
  }

  // Stores a document with these "equipments" entries and loads them.
  void Load(const Json& entries) {
    unit = skintest::TestUnitName();
    // The document must be in the store before LoadEquipments asks for it by the unit's name.
    skintest::Store(skintest::UnitDocument(unit, skintest::SkinSection("Body"), entries));
    int loaded = 0;
    controller->onEquipmentLoaded += [&] { ++loaded; };
    controller->LoadEquipments(unit, &list);
    // The event has to come exactly once per load, also when entries are faulty, since the fault
    // tests load through here as well.
    EXPECT_EQ(loaded, 1);
  }

  // Gives null both for a name the controller does not know and for a piece that is not a
  // CountingEquipment.
  CountingEquipment* Piece(const std::string& name) const {
    return dynamic_cast<CountingEquipment*>(controller->GetEquipment(name));
  }
  // Visibility is read from the piece's first child. The piece's own object is not looked at.
  static bool Shown(const Equipment* e) { return e->transform()->GetChild(0)->gameObject()->activeSelf(); }
  // Finds the transform a piece should hang from by the placement field, or null when the model
  // has no such placement.
  engine::Transform* Hand(const std::string& placement) const {
    for (auto* p : root->GetComponentsInChildren<UniUnit::UnitItemPlacement>()) {
      if (p->placement == placement) return p->transform();
    }
    return nullptr;
  }

  engine::GameObject* root = nullptr;
  UniUnit::SkinController* skin = nullptr;
  EquipmentController* controller = nullptr;
  UniUnit::UnitEquipmentList list;
  std::string unit;
};

// The smallest entry that names a piece and its placement. The tests for faulty entries write
// their JSON by hand where a key must be missing or of another type.
Json Entry(const std::string& name, const std::string& placement) {
  return Json{{"name", name}, {"placement", placement}};
}

// Three pieces in the right hand (the flare never changes what is shown) and one in the left.
struct SelectionCase {
  const char* name;
  // Selected in this order after loading. "Nope" is the one name expected to find nothing.
  std::vector<std::string> selections;
  std::map<std::string, std::string> active;  // placement -> selected piece
  std::map<std::string, bool> shown;          // piece -> its visible part is on
  std::vector<std::string> activeOrder;       // placements of the active list, in order
};

void PrintTo(const SelectionCase& c, std::ostream* out) { *out << c.name; }

class EquipmentSelection : public EquipmentTest, public ::testing::WithParamInterface<SelectionCase> {};

// Runs the selections of a case, then compares the active list, the visible parts and the effect
// of Use. The order of the active list is checked apart from its content, because a map would lose
// it.
TEST_P(EquipmentSelection, KeepsOneSelectedPiecePerPlacementAndShowsOnlyIt) {
  const SelectionCase& c = GetParam();
  Template("Gun");
  Template("Knife");
  Template("Flare", /*visible=*/false);
  Template("Shield");
  Load(Json::array({Entry("Gun", "RIGHT_HAND"), Entry("Knife", "RIGHT_HAND"), Entry("Flare", "RIGHT_HAND"),
                    Entry("Shield", "LEFT_HAND")}));
  // Four pieces over two placements make two kits. The right hand comes first, as in the document,
  // with Gun, Knife and Flare.
  ASSERT_EQ(controller->equipmentKitController.equipmentKits.size(), 2u);
  EXPECT_EQ(controller->equipmentKitController.equipmentKits[0].equipmentList.size(), 3u);

  for (const std::string& name : c.selections) {
    Equipment* selected = controller->SelectEquipment(name);
    if (name == "Nope") {
      EXPECT_EQ(selected, nullptr);
    } else {
      ASSERT_NE(selected, nullptr) << name;
      EXPECT_EQ(selected->nameId, name);
    }
  }

  std::vector<std::string> order;
  std::map<std::string, std::string> active;
  for (const auto& item : controller->activeEquipments) {
    order.push_back(item.placement);
    active[item.placement] = item.equipment->nameId;
  }
  EXPECT_EQ(order, c.activeOrder);
  EXPECT_EQ(active, c.active);
  // Only the pieces a case lists are checked, so an empty map, as in "UnknownNameChangesNothing",
  // says nothing about visibility.
  for (const auto& [piece, shown] : c.shown) EXPECT_EQ(Shown(Piece(piece)), shown) << piece;

  // Use reaches the selected pieces only.
  for (const char* piece : {"Gun", "Knife", "Flare", "Shield"}) controller->Use(piece);
  for (const char* piece : {"Gun", "Knife", "Flare", "Shield"}) {
    bool selected = false;
    for (const auto& [placement, name] : c.active) selected |= name == piece;
    EXPECT_EQ(Piece(piece)->uses, selected ? 1 : 0) << piece;
  }
}

// Selecting hides the other pieces of the same kit only, so Gun leaves Shield visible. With Gun,
// Knife, Gun the right hand's entry is replaced each time and the list keeps one entry. With
// Knife, Flare the first selection hides Gun and Flare; Flare then becomes the active piece, but
// as an invisible one it leaves Knife's part on and its own off.
INSTANTIATE_TEST_SUITE_P(
    Cases, EquipmentSelection,
    ::testing::Values(
        SelectionCase{"NothingSelectedKeepsTemplateVisibility",
                      {},
                      {},
                      {{"Gun", true}, {"Knife", true}, {"Flare", true}, {"Shield", true}},
                      {}},
        SelectionCase{"FirstSelectionHidesKitMates",
                      {"Gun"},
                      {{"RIGHT_HAND", "Gun"}},
                      {{"Gun", true}, {"Knife", false}, {"Flare", false}, {"Shield", true}},
                      {"RIGHT_HAND"}},
        SelectionCase{"SwitchingBackLeavesOneEntry",
                      {"Gun", "Knife", "Gun"},
                      {{"RIGHT_HAND", "Gun"}},
                      {{"Gun", true}, {"Knife", false}, {"Flare", false}},
                      {"RIGHT_HAND"}},
        SelectionCase{"InvisiblePieceChangesNothingShown",
                      {"Knife", "Flare"},
                      {{"RIGHT_HAND", "Flare"}},
                      {{"Gun", false}, {"Knife", true}, {"Flare", false}},
                      {"RIGHT_HAND"}},
        SelectionCase{"PlacementsInOrderOfFirstSelection",
                      {"Shield", "Knife"},
                      {{"LEFT_HAND", "Shield"}, {"RIGHT_HAND", "Knife"}},
                      {{"Shield", true}, {"Knife", true}, {"Gun", false}},
                      {"LEFT_HAND", "RIGHT_HAND"}},
        SelectionCase{"UnknownNameChangesNothing", {"Knife", "Nope"}, {{"RIGHT_HAND", "Knife"}}, {}, {"RIGHT_HAND"}}),
    [](const auto& info) { return std::string(info.param.name); });

// Selecting a piece that is already active returns it without touching the kit, whereas
// ActivateEquipment goes through the full selection each time.
TEST_F(EquipmentTest, SelectingTheActivePieceAgainLeavesVisibilityAlone) {
  Template("Gun");
  Template("Knife");
  Load(Json::array({Entry("Gun", "RIGHT_HAND"), Entry("Knife", "RIGHT_HAND")}));
  ASSERT_NE(controller->SelectEquipment("Gun"), nullptr);
  // Selecting Gun has hidden Knife. Showing it by hand makes any further hiding noticeable.
  Piece("Knife")->Show();
  EXPECT_EQ(controller->SelectEquipment("Gun"), Piece("Gun"));
  EXPECT_TRUE(Shown(Piece("Knife")));
  // ActivateEquipment always selects again, and that does hide the kit-mate.
  controller->ActivateEquipment("Gun");
  EXPECT_FALSE(Shown(Piece("Knife")));
}

TEST_F(EquipmentTest, AttachesEachPieceToItsPlacementScaledByTheSkin) {
  // Set before the load so that the pieces are built with it. A factor other than 1 is needed to
  // see that it is applied at all.
  skin->SetSkinScale(2.f);
  Template("Gun", true, {1.f, 2.f, 3.f});
  Template("Shield");
  Load(Json::array({Entry("Gun", "RIGHT_HAND"), Entry("Shield", "LEFT_HAND")}));

  CountingEquipment* gun = Piece("Gun");
  ASSERT_NE(gun, nullptr);
  EXPECT_EQ(gun->transform()->parent(), Hand("RIGHT_HAND"));
  // A local position of zero with no rotation puts the piece exactly on its hand.
  EXPECT_EQ(gun->transform()->localPosition(), engine::Vector3(0.f));
  EXPECT_EQ(gun->transform()->localRotation(), engine::math::Identity());
  // The template's own scale is multiplied by the skin's, not replaced: (1, 2, 3) times 2 gives
  // (2, 4, 6).
  EXPECT_EQ(gun->transform()->localScale(), engine::Vector3(2.f, 4.f, 6.f));
  EXPECT_EQ(gun->placement(), "RIGHT_HAND");
  EXPECT_EQ(Piece("Shield")->transform()->parent(), Hand("LEFT_HAND"));
  EXPECT_EQ(Piece("Shield")->transform()->localScale(), engine::Vector3(2.f));
  // Each piece was given its own document entry.
  EXPECT_TRUE(gun->initialized);
  EXPECT_EQ(gun->entry.value("placement", ""), "RIGHT_HAND");
  EXPECT_EQ(gun->entry.value("name", ""), "Gun");
}

// Both templates carry the nameId "Gun" and differ only in their object names. A single entry
// builds both, and they end up in the same kit.
TEST_F(EquipmentTest, EveryTemplateOfTheNameIsBuilt) {
  Template("Gun", true, {1.f, 1.f, 1.f}, "GunA");
  Template("Gun", true, {1.f, 1.f, 1.f}, "GunB");
  Load(Json::array({Entry("Gun", "RIGHT_HAND")}));
  ASSERT_EQ(controller->equipmentKitController.equipmentKits.size(), 1u);
  EXPECT_EQ(controller->equipmentKitController.equipmentKits[0].equipmentList.size(), 2u);
}

// GetEquipment only looks a piece up. Had it selected Knife, the active list would not be empty
// and Gun would be hidden.
TEST_F(EquipmentTest, FindsAPieceNeverSelectedWithoutSelectingIt) {
  Template("Gun");
  Template("Knife");
  Load(Json::array({Entry("Gun", "RIGHT_HAND"), Entry("Knife", "RIGHT_HAND")}));
  Equipment* knife = controller->GetEquipment("Knife");
  ASSERT_NE(knife, nullptr);
  EXPECT_EQ(knife->nameId, "Knife");
  EXPECT_TRUE(controller->activeEquipments.empty());
  EXPECT_TRUE(Shown(Piece("Gun")));
  EXPECT_EQ(controller->GetEquipment("Nope"), nullptr);
}

// A gun whose use raises the banner on the back, as a combined attack would.
class DrawingEquipment : public CountingEquipment {
 public:
  // Counts first and selects afterwards, so the use is recorded before the active list changes
  // under the caller.
  void Use() override {
    CountingEquipment::Use();
    if (controller != nullptr) controller->SelectEquipment("Banner");
  }
  // Null until the test sets it on the built piece. Until then Use only counts.
  EquipmentController* controller = nullptr;
};

// Using Gun selects Banner from inside the controller's own Use, so the active list goes from two
// entries to three while that call is still running. Gun must be used once and Banner must end up
// last.
TEST_F(EquipmentTest, AUseThatSelectsAnotherPieceIsSafe) {
  auto* gunTemplate = engine::GameObject::CreateTemplate("Gun");
  // Set up by hand because Template adds a plain CountingEquipment, which selects nothing when
  // used.
  auto* gun = gunTemplate->AddComponent<DrawingEquipment>();
  gun->nameId = "Gun";
  list.equipments.emplace_back(gun);
  Template("Shield");
  Template("Banner");
  // The model has no "BACK" placement. Such a piece is still registered under that placement, so
  // it gets a kit of its own and a third active entry.
  Load(Json::array({Entry("Gun", "RIGHT_HAND"), Entry("Shield", "LEFT_HAND"), Entry("Banner", "BACK")}));
  auto* built = dynamic_cast<DrawingEquipment*>(controller->SelectEquipment("Gun"));
  ASSERT_NE(built, nullptr);
  // With Shield active too, Gun is not the last entry, so the list grows while another entry is
  // still ahead.
  ASSERT_NE(controller->SelectEquipment("Shield"), nullptr);
  // Set on the built piece, not on the template, and only after the selections above, so that
  // nothing but the Use below can bring in Banner.
  built->controller = controller;
  // The active list grows while it is being walked.
  controller->Use("Gun");
  EXPECT_EQ(built->uses, 1);
  ASSERT_EQ(controller->activeEquipments.size(), 3u);
  EXPECT_EQ(controller->activeEquipments[2].equipment->nameId, "Banner");
}

// Checks that SetPlacement sets the flag of the hand that holds the piece and clears the other.
// Left comes first and then right, so both flags have to change between the two steps.
TEST_F(EquipmentTest, ASelectedPieceTellsTheAnimationWhichHandHoldsIt) {
  // A unit made on the scripts' parent, its fields set by hand instead of by its assembly.
  auto* unitObject = engine::GameObject::Create("Unit");
  root->transform()->SetParent(unitObject->transform());
  unitObject->AddComponent<UniUnit::UnitState>();  // waits for a name that never comes
  auto* unitPart = unitObject->AddComponent<UniUnit::Unit>();
  // Ties the unit to the scripts root by hand, the object that carries the skin, equipment and
  // animation controllers.
  unitPart->scriptRoot = root;
  auto* animator = root->AddComponent<engine::Animator>();
  // The smallest animator that will do: the two flags under test and one looping state to rest in.
  auto animatorController = engine::AnimatorController::FromJson(
      R"({"parameters": [{"name": "RightPlacement", "type": "bool"}, {"name": "LeftPlacement", "type": "bool"}],
          "clips": [{"name": "idle", "length": 1, "loop": true}],
          "layers": [{"name": "Base Layer", "defaultState": "Idle", "states": [{"name": "Idle", "clip": "idle"}]}]})",
      "hands");
  ASSERT_NE(animatorController, nullptr);
  // The animator receives a raw pointer, so the local owner must stay in scope until the last
  // check.
  animator->SetRuntimeAnimatorController(animatorController.get());
  root->AddComponent<UniUnit::UnitAnimationController>()->mainAnimator = animator;
  controller->SetUnit(unitPart);
  Template("Gun");
  Template("Shield");
  Load(Json::array({Entry("Gun", "RIGHT_HAND"), Entry("Shield", "LEFT_HAND")}));

  controller->SelectEquipment("Shield")->SetPlacement();
  EXPECT_FALSE(animator->GetBool("RightPlacement"));
  EXPECT_TRUE(animator->GetBool("LeftPlacement"));
  // RightPlacement was still false after the first step, which it would also be if nothing had set
  // it. This second step shows that both flags are really written.
  controller->SelectEquipment("Gun")->SetPlacement();
  EXPECT_TRUE(animator->GetBool("RightPlacement"));
  EXPECT_FALSE(animator->GetBool("LeftPlacement"));
}

// Being built is not enough for Use: with an empty active list it writes a line and leaves the
// piece alone.
TEST_F(EquipmentTest, UseWithNothingSelectedOnlySaysSo) {
  Template("Gun");
  Load(Json::array({Entry("Gun", "RIGHT_HAND")}));
  controller->Use("Gun");
  EXPECT_TRUE(HasLog(engine::LogType::Log, "no active weapons"));
  EXPECT_EQ(Piece("Gun")->uses, 0);
}

// Faults of the document or the list: each named in one line, the rest loads, and the
// assembly goes on.
TEST_F(EquipmentTest, AMissingPlacementKeepsThePieceOnTheUnitUnattachedButUsable) {
  Template("Gun");
  // The model has only the two hands, so "TAIL" is a proper name that leads nowhere. Unlike an
  // empty or missing placement, it still gets the piece registered.
  Load(Json::array({Entry("Gun", "TAIL")}));
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "has no placement \"TAIL\""));
  EXPECT_TRUE(HasLog(engine::LogType::Warning, unit));
  CountingEquipment* gun = Piece("Gun");
  ASSERT_NE(gun, nullptr);
  // Without a placement the piece stays under the scripts root, which is why destroying the root
  // below removes it as well.
  EXPECT_EQ(gun->transform()->parent(), root->transform());
  EXPECT_EQ(gun->transform()->position(), engine::Vector3(0.f));
  EXPECT_EQ(controller->SelectEquipment("Gun"), gun);
  controller->Use("Gun");
  EXPECT_EQ(gun->uses, 1);
  // It goes with its unit.
  engine::DestroyImmediate(root);
  // Gun's template was not created under the root and is not destroyed with it, so the empty
  // result also shows that the search does not return templates.
  EXPECT_TRUE(engine::FindObjectsOfType<CountingEquipment>(true).empty());
}

// An entry whose "placement" is no usable name.
struct PlacementFaultCase {
  const char* name;
  // The faulty entry for "Gun". The test adds a sound "Knife" entry after it.
  Json entry;
};

void PrintTo(const PlacementFaultCase& c, std::ostream* out) { *out << c.name; }

class EquipmentPlacementFaults : public EquipmentTest, public ::testing::WithParamInterface<PlacementFaultCase> {};

// A piece without a usable placement name is built and scaled, but it joins no kit. The controller
// therefore cannot find or select it, and its Init is not called.
TEST_P(EquipmentPlacementFaults, BuildThePieceButNeverRegisterIt) {
  skin->SetSkinScale(3.f);
  Template("Gun");
  Template("Knife");
  Load(Json::array({GetParam().entry, Entry("Knife", "RIGHT_HAND")}));
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "equipment \"Gun\" has no placement"));
  EXPECT_EQ(controller->GetEquipment("Gun"), nullptr);
  EXPECT_EQ(controller->SelectEquipment("Gun"), nullptr);
  CountingEquipment* built = nullptr;
  // The controller does not know the piece, so it has to be looked for among the objects of the
  // scene.
  for (auto* e : engine::FindObjectsOfType<CountingEquipment>()) {
    if (e->nameId == "Gun") built = e;
  }
  ASSERT_NE(built, nullptr);
  EXPECT_FALSE(built->initialized);
  // The template's scale is 1, so 3 comes from the skin alone and shows that scaling does not
  // depend on a placement.
  EXPECT_EQ(built->transform()->localScale(), engine::Vector3(3.f));
  EXPECT_EQ(built->transform()->parent(), root->transform());
  // The entry after the faulty one must still be built.
  EXPECT_NE(Piece("Knife"), nullptr);
}

// An empty text, a missing key and a number are treated alike: the same warning and the same
// unregistered piece.
INSTANTIATE_TEST_SUITE_P(Cases, EquipmentPlacementFaults,
                         ::testing::Values(PlacementFaultCase{"Empty", Entry("Gun", "")},
                                           PlacementFaultCase{"Missing", Json{{"name", "Gun"}}},
                                           PlacementFaultCase{"NotAString", Json{{"name", "Gun"}, {"placement", 7}}}),
                         [](const auto& info) { return std::string(info.param.name); });

// The entry without a template comes first, so Knife shows that loading goes on past it. The
// closing success line is expected all the same.
TEST_F(EquipmentTest, AnEntryWithoutTemplateIsNamedAndTheRestLoads) {
  Template("Knife");
  Load(Json::array({Entry("Laser", "RIGHT_HAND"), Entry("Knife", "RIGHT_HAND")}));
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "no equipment template \"Laser\""));
  EXPECT_TRUE(HasLog(engine::LogType::Warning, unit));
  EXPECT_EQ(controller->GetEquipment("Laser"), nullptr);
  EXPECT_NE(Piece("Knife"), nullptr);
  EXPECT_TRUE(HasLog(engine::LogType::Log, "Unit equipment controller was loaded SUCCESSFULLY"));
}

TEST_F(EquipmentTest, AUnitWithoutListOrWithoutDocumentStillFinishes) {
  int loaded = 0;
  // Counted here and not through Load, which always stores a document and passes the list. One
  // listener covers both calls, so the count goes from 1 to 2.
  controller->onEquipmentLoaded += [&] { ++loaded; };
  // No document was stored under this name. The event must still fire, so whoever waits for the
  // equipment is not left waiting.
  controller->LoadEquipments("NoSuchUnit_EquipmentTest", &list);
  EXPECT_EQ(loaded, 1);
  unit = skintest::TestUnitName();
  skintest::Store(
      skintest::UnitDocument(unit, skintest::SkinSection("Body"), Json::array({Entry("Gun", "LEFT_HAND")})));
  // Now the document exists but the list is null, so its "Gun" entry has no templates to be built
  // from. A warning names the lack and the event fires again.
  controller->LoadEquipments(unit, nullptr);
  EXPECT_EQ(loaded, 2);
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "has no equipment list"));
}

}  // namespace
