// The look of another player's body: which character model shows, its armour material and its
// helmet.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/render/MeshRenderer.h"
#include "player/PlayerView.h"
#include "tests/support/EngineFixture.h"

namespace {

using engine::GameObject;

// One character model with its parts and materials kept at hand, so that tests can compare by
// pointer which material a renderer uses.
struct Model {
  CharacterViewData* data = nullptr;
  engine::SkinnedMeshRenderer* skin = nullptr;
  engine::MeshRenderer* bareHead = nullptr;
  std::shared_ptr<engine::Material> base, armor1, armor2, armor3;
};

// Builds a body whose look is driven by plain fields on the view: a test sets an index or a grade,
// steps one frame and reads back which objects are active and which materials they carry.
class ThirdPersonPlayerViewTest : public testsupport::EngineTest {
 protected:
  // A body with two character models under "Models" and helmets of three grades.
  ThirdPersonPlayerViewTest() {
    root = GameObject::Create("Body");
    // The body stays inactive until its models and helmets are attached, so the view wakes up with
    // everything in place.
    root->SetActive(false);
    look = root->AddComponent<PlayerView>();
    look->Body = GameObject::Create("BodyMesh", root->transform())->AddComponent<engine::SkinnedMeshRenderer>();
    GameObject* models = GameObject::Create("Models", root->transform());
    models_.push_back(MakeModel("Ranger", models->transform()));
    models_.push_back(MakeModel("Medic", models->transform()));
    // As authored: only the first model's parts are out.
    models_[1].skin->gameObject()->SetActive(false);
    models_[1].bareHead->gameObject()->SetActive(false);
    look->Helmet1 = GameObject::Create("Helmet1", root->transform());
    look->Helmet2 = GameObject::Create("Helmet2", root->transform());
    look->Helmet3 = GameObject::Create("Helmet3", root->transform());
    root->SetActive(true);
  }

  // Makes one model as a child of the given parent. Its skin goes into the list of renderers,
  // while the bare head is set apart as the part for "no helmet", because the two follow different
  // rules. Each material gets its own instance, so no two grades can be mistaken for each other.
  Model MakeModel(const std::string& name, engine::Transform* parent) {
    Model m;
    GameObject* go = GameObject::Create(name, parent);
    m.data = go->AddComponent<CharacterViewData>();
    m.skin = GameObject::Create(name + " Skin", go->transform())->AddComponent<engine::SkinnedMeshRenderer>();
    m.bareHead = GameObject::Create(name + " Head", go->transform())->AddComponent<engine::MeshRenderer>();
    m.base = std::make_shared<engine::Material>("Standard", name);
    m.armor1 = std::make_shared<engine::Material>("Standard", name + " Armor1");
    m.armor2 = std::make_shared<engine::Material>("Standard", name + " Armor2");
    m.armor3 = std::make_shared<engine::Material>("Standard", name + " Armor3");
    m.data->Material = m.base;
    m.data->BodyArmor1 = m.armor1;
    m.data->BodyArmor2 = m.armor2;
    m.data->BodyArmor3 = m.armor3;
    // This list is how the view finds the renderers to show or hide with the model, so a skin left
    // out of it would not be covered by the character test.
    m.data->ActiveRenders.emplace_back(m.skin);
    m.data->Helmet0 = m.bareHead;
    return m;
  }
  void Frame() { Step(1.f / 16.f); }

  GameObject* root = nullptr;
  PlayerView* look = nullptr;
  // In the order the models were created under "Models", which is the order the character index
  // counts in.
  std::vector<Model> models_;
};

TEST_F(ThirdPersonPlayerViewTest, TheCharacterIndexPicksTheOneModelThatShows) {
  // Going back to 0 shows that a model hidden once comes out again with its base material.
  for (int index : {0, 1, 0}) {
    SCOPED_TRACE(index);
    look->CharacterIndex = index;
    Frame();
    const Model& shown = models_[static_cast<std::size_t>(index)];
    // With two models, 1 - index is the other one: 0 gives 1 and 1 gives 0.
    const Model& hidden = models_[static_cast<std::size_t>(1 - index)];
    EXPECT_EQ(look->ActiveCharacter.get(), shown.data);
    EXPECT_TRUE(shown.data->enabled());
    EXPECT_FALSE(hidden.data->enabled());
    EXPECT_TRUE(shown.skin->gameObject()->activeSelf());
    EXPECT_EQ(shown.skin->sharedMaterial(), shown.base.get());
    EXPECT_FALSE(hidden.skin->gameObject()->activeSelf());
    EXPECT_FALSE(hidden.bareHead->gameObject()->activeSelf());
  }
  // An index past the models changes nothing.
  look->CharacterIndex = 5;
  // The loop ended on index 0, so the first model is the one that must still be active.
  Frame();
  EXPECT_EQ(look->ActiveCharacter.get(), models_[0].data);
}

TEST_F(ThirdPersonPlayerViewTest, BodyArmourPicksTheModelsMaterialAndAnUnknownGradeKeepsIt) {
  const Model& m = models_[0];
  struct Case {
    int armor;
    engine::Material* material;
  };
  // The order matters: 0 after 3 proves the way back to the base material, and 9 directly after 3
  // proves that an unknown grade keeps the last material instead of falling back to the base.
  const std::vector<Case> cases = {{1, m.armor1.get()}, {2, m.armor2.get()}, {3, m.armor3.get()},
                                   {0, m.base.get()},   {3, m.armor3.get()}, {9, m.armor3.get()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.armor);
    look->BodyArmor = c.armor;
    Frame();
    EXPECT_EQ(look->Body->sharedMaterial(), c.material);
  }
}

TEST_F(ThirdPersonPlayerViewTest, EachHelmetGradeShowsItsHelmetAndOnlyNoHelmetShowsTheBareHead) {
  const Model& m = models_[0];
  // The bare head is the one part shown at grade 0. Ending on 0 again checks that it returns after
  // a helmet has covered it.
  for (int grade : {0, 1, 2, 3, 0}) {
    SCOPED_TRACE(grade);
    look->HeadArmor = grade;
    Frame();
    EXPECT_EQ(look->Helmet1->activeSelf(), grade == 1);
    EXPECT_EQ(look->Helmet2->activeSelf(), grade == 2);
    EXPECT_EQ(look->Helmet3->activeSelf(), grade == 3);
    EXPECT_EQ(m.bareHead->gameObject()->activeSelf(), grade == 0);
    // Checked at each grade, so the head has the model's base material even while it is hidden.
    EXPECT_EQ(m.bareHead->sharedMaterial(), m.base.get());
  }
}

}  // namespace
