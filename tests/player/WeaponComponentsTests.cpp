/*
 * Checks how a weapon model gets its visual parts and how those parts flash. The fixture builds a
 * template by hand and a model whose loader clones that template when the model is activated; the
 * tests then work on the clone and leave the template as the reference. Flash timing is driven by
 * stepping the engine clock, and the result is read from the enabled state of the renderers and
 * the light. Template flags have to be set before the model is made, because the clone is taken at
 * that moment.
 */
#include <memory>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/GameObject.h"
#include "platform/render/Light.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/SpriteRenderer.h"
#include "player/WeaponComponents.h"
#include "player/WeaponComponentsLoader.h"
#include "tests/support/EngineFixture.h"

namespace {

using engine::GameObject;
using engine::LogType;

// Keeps the templates and flash sprites a test uses, and destroys the templates itself when the
// test ends.
class WeaponComponentsTest : public testsupport::EngineTest {
 protected:
  // A visual-parts template with all three muzzles, a light, smoke and a casing point.
  WeaponComponents* MakeTemplate() {
    GameObject* root = GameObject::CreateTemplate("RifleParts");
    auto* parts = root->AddComponent<WeaponComponents>();
    parts->useMuzzleflash = true;
    parts->useLightFlash = true;
    parts->playSmoke = true;
    // Loops over the addresses of the three members, so that assigning through the pointer fills
    // the template's own fields.
    for (auto* muzzle : {&parts->sideMuzzle, &parts->topMuzzle, &parts->frontMuzzle}) {
      GameObject* object = GameObject::Create("Muzzle", root->transform());
      object->AddComponent<engine::SpriteRenderer>();
      *muzzle = object;
    }
    parts->lightFlash = GameObject::Create("Light", root->transform())->AddComponent<engine::Light>();
    parts->smokeParticles = GameObject::Create("Smoke", root->transform())->AddComponent<engine::ParticleSystem>();
    GameObject* casing = GameObject::Create("Casing", root->transform());
    // The casing point is inactive on purpose: it lets the layer test show that inactive objects
    // are reached too.
    casing->SetActive(false);
    parts->casingSpawnPoints = {casing->transform()};
    // Only the side list is filled. The top muzzle draws from it as well, which the flash test
    // relies on.
    parts->muzzleflashSideSprites = {sprites[0], sprites[1]};
    templates.push_back(root);
    return parts;
  }

  // A weapon model on layer `layer` with a loader of `prefab`.
  WeaponComponentsLoader* MakeModel(WeaponComponents* prefab, int layer = 10) {
    GameObject* model = GameObject::Create("Rifle");
    model->SetLayer(layer);
    // The model stays inactive until Prefab is set. On an active object the loader would be
    // enabled as soon as it is added, and would find no template yet.
    model->SetActive(false);
    auto* loader = model->AddComponent<WeaponComponentsLoader>();
    loader->Prefab = prefab;
    // This is the step that makes the loader build its parts.
    model->SetActive(true);
    return loader;
  }

  // A hidden muzzle is one whose renderer is disabled; the object itself may still be active.
  static bool Shown(const engine::Ref<GameObject>& muzzle) {
    return muzzle->GetComponent<engine::SpriteRenderer>()->enabled();
  }

  ~WeaponComponentsTest() override {
    // The destructor body runs before the members are released, so the templates go while the
    // sprites they refer to still exist.
    for (GameObject* t : templates) engine::DestroyImmediate(t);
  }

  std::vector<std::shared_ptr<engine::Sprite>> sprites = {
      std::make_shared<engine::Sprite>("Flash1", "", engine::Rect{}),
      std::make_shared<engine::Sprite>("Flash2", "", engine::Rect{})};
  std::vector<GameObject*> templates;
};

TEST_F(WeaponComponentsTest, TheLoaderMakesOneInstanceUnderTheModelWhenEnabled) {
  WeaponComponents* prefab = MakeTemplate();
  // The template is turned by 90 degrees so the check below can tell that the instance's local
  // rotation is reset to zero and not copied.
  prefab->transform()->SetLocalEulerAngles(engine::Vector3(0.f, 90.f, 0.f));
  WeaponComponentsLoader* loader = MakeModel(prefab, 10);

  // Reads the field and not the accessor, since calling WeaponComponents() could itself create the
  // parts and hide a loader that does nothing when enabled.
  WeaponComponents* parts = loader->_weaponComponents.get();
  ASSERT_NE(parts, nullptr) << "enabling the loader makes the parts";
  EXPECT_EQ(loader->WeaponComponents(), parts);
  EXPECT_EQ(loader->WeaponComponents(), parts);
  // Still one instance after two accessor calls; passing true counts inactive ones as well.
  EXPECT_EQ(loader->transform()->GetComponentsInChildren<WeaponComponents>(true).size(), 1u);
  EXPECT_NE(parts, prefab);
  EXPECT_EQ(parts->transform()->parent(), loader->transform());
  EXPECT_NEAR(parts->transform()->localEulerAngles().y, 0.f, 1e-3f);

  // The clone's references are its own parts, not the template's.
  EXPECT_EQ(parts->sideMuzzle->transform()->parent(), parts->transform());
  EXPECT_EQ(parts->lightFlash->transform()->parent(), parts->transform());
  ASSERT_EQ(parts->casingSpawnPoints.size(), 1u);
  EXPECT_EQ(parts->casingSpawnPoints[0]->parent(), parts->transform());

  // Every object of the instance is on the model's layer, inactive ones too.
  for (auto* transform : parts->GetComponentsInChildren<engine::Transform>(true)) {
    EXPECT_EQ(transform->gameObject()->layer(), 10) << transform->gameObject()->name();
  }
  EXPECT_EQ(prefab->gameObject()->layer(), 0) << "the template keeps its layer";
  EXPECT_EQ(logs().ErrorCount(), 0);
}

TEST_F(WeaponComponentsTest, ALoaderWithoutTemplateSaysSoAndGivesNone) {
  WeaponComponentsLoader* loader = MakeModel(nullptr);
  // Three separate routes report the missing template: enabling the loader, asking for the parts,
  // and OnValidate. The count rises by one for each, so none of them stays silent after the first
  // report.
  EXPECT_EQ(logs().Count(LogType::Error, "Prefab is null"), 1);
  EXPECT_EQ(loader->WeaponComponents(), nullptr);
  EXPECT_EQ(logs().Count(LogType::Error, "Prefab is null"), 2);
  loader->OnValidate();
  EXPECT_EQ(logs().Count(LogType::Error, "Prefab is null"), 3);
  EXPECT_EQ(loader->transform()->children().size(), 0u);
}

TEST_F(WeaponComponentsTest, SetLayerRecursivelyReachesInactiveChildrenAndIgnoresNothing) {
  GameObject* root = GameObject::Create("Root");
  GameObject* child = GameObject::Create("Child", root->transform());
  GameObject* grandchild = GameObject::Create("Grandchild", child->transform());
  // The grandchild hangs below an inactive child, so a walk that stopped at inactive objects would
  // miss both.
  child->SetActive(false);
  WeaponComponentsLoader::SetLayerRecursively(root, 21);
  EXPECT_EQ(root->layer(), 21);
  EXPECT_EQ(child->layer(), 21);
  EXPECT_EQ(grandchild->layer(), 21);
  // A null root has to be accepted; the check is simply that the call returns.
  WeaponComponentsLoader::SetLayerRecursively(nullptr, 3);
}

TEST_F(WeaponComponentsTest, AMuzzleFlashShowsForTwoHundredthsOfASecond) {
  WeaponComponents* parts = MakeModel(MakeTemplate())->WeaponComponents();
  ASSERT_NE(parts, nullptr);
  // Enabled: the flash is off.
  EXPECT_FALSE(Shown(parts->sideMuzzle));
  EXPECT_FALSE(Shown(parts->frontMuzzle));
  EXPECT_FALSE(parts->lightFlash->enabled());

  parts->MuzzleFlash();
  EXPECT_TRUE(Shown(parts->sideMuzzle));
  EXPECT_TRUE(Shown(parts->topMuzzle));
  EXPECT_TRUE(Shown(parts->frontMuzzle));
  EXPECT_TRUE(parts->lightFlash->enabled());
  EXPECT_TRUE(parts->smokeParticles->isPlaying());
  // Either sprite may be picked, so the test accepts membership in the set and doesn't depend on
  // the choice.
  std::set<engine::Sprite*> flashes = {sprites[0].get(), sprites[1].get()};
  EXPECT_TRUE(flashes.count(parts->sideMuzzle->GetComponent<engine::SpriteRenderer>()->sprite()));
  EXPECT_TRUE(flashes.count(parts->topMuzzle->GetComponent<engine::SpriteRenderer>()->sprite()));

  // The flash lasts 0.02 s. After 0.01 s it is still on, and the next step brings the total to
  // 0.025 s, past the end.
  Step(0.01f);
  EXPECT_TRUE(Shown(parts->frontMuzzle));
  Step(0.015f);
  EXPECT_FALSE(Shown(parts->sideMuzzle));
  EXPECT_FALSE(Shown(parts->topMuzzle));
  EXPECT_FALSE(Shown(parts->frontMuzzle));
  EXPECT_FALSE(parts->lightFlash->enabled());
}

TEST_F(WeaponComponentsTest, FlagsThatAreOffLeaveTheirPartsAlone) {
  WeaponComponents* prefab = MakeTemplate();
  // The flags are changed on the template before the model is made, so the clone starts with them
  // off and its enabling code already sees them.
  prefab->useMuzzleflash = false;
  prefab->useLightFlash = false;
  prefab->playSmoke = false;
  WeaponComponents* parts = MakeModel(prefab)->WeaponComponents();
  ASSERT_NE(parts, nullptr);
  parts->MuzzleFlash();
  EXPECT_TRUE(Shown(parts->sideMuzzle)) << "without the flash flag the sprites are not touched";
  // The light is still on because, with its flag off, it was never switched off when the parts
  // were enabled.
  EXPECT_TRUE(parts->lightFlash->enabled());
  EXPECT_FALSE(parts->smokeParticles->isPlaying());
  EXPECT_EQ(parts->sideMuzzle->GetComponent<engine::SpriteRenderer>()->sprite(), nullptr);
}

TEST_F(WeaponComponentsTest, AFlashWithNoSpritesOrMissingPartsDoesNotFail) {
  WeaponComponents* prefab = MakeTemplate();
  // An empty sprite list must not stop the flash: the side muzzle is still shown and hidden again,
  // just without a new sprite. The null muzzle and null light have to be skipped on the way.
  prefab->muzzleflashSideSprites.clear();
  prefab->topMuzzle = nullptr;
  prefab->lightFlash = nullptr;
  WeaponComponents* parts = MakeModel(prefab)->WeaponComponents();
  ASSERT_NE(parts, nullptr);
  parts->MuzzleFlash();
  EXPECT_TRUE(Shown(parts->sideMuzzle));
  // Three frames have to cover more than the 0.02 s of the flash.
  StepFrames(3);
  EXPECT_FALSE(Shown(parts->sideMuzzle));
  EXPECT_EQ(logs().ErrorCount(), 0);
}

}  // namespace
