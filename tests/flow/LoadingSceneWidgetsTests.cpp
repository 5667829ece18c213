// The loading scene's picture, the loading overlay the window manager opens, and the button
// back to the first scene.

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "flow/LoadingSceneWidgets.h"
#include "foundations/Localization.h"
#include "platform/core/GameObject.h"
#include "platform/core/Resources.h"
#include "platform/core/Scene.h"
#include "platform/ui/Button.h"
#include "seams/AbstractUIManager.h"
#include "tests/support/EngineFixture.h"

namespace {

class LoadingSceneWidgetsTest : public testsupport::EngineTest {
 protected:
  // The list under test stores and returns raw pointers. The shared pointers returned here own the
  // sprites and must stay in scope as long as the list is used.
  std::shared_ptr<engine::Sprite> MakeSprite(const std::string& name) {
    auto sprite = std::make_shared<engine::Sprite>();
    sprite->SetName(name);
    return sprite;
  }
};

// The lookup order is the scene's own picture, then the random list, then null. The lists are
// filled one at a time, so each fallback is seen while the next source is still empty.
TEST_F(LoadingSceneWidgetsTest, ASceneGetsItsOwnPictureElseARandomOneElseNone) {
  auto farm = MakeSprite("farm");
  auto first = MakeSprite("first");
  auto second = MakeSprite("second");
  LoadingSceneImageList list;
  EXPECT_EQ(list.GetSprite("Farm"), nullptr) << "no pictures at all";
  list.sceneList = {{"Farm", farm.get()}};
  EXPECT_EQ(list.GetSprite("Farm"), farm.get());
  EXPECT_EQ(list.GetSprite("City"), nullptr) << "no random pictures for the other scenes";
  list.randomList = {{"", first.get()}, {"", second.get()}};
  EXPECT_EQ(list.GetSprite("Farm"), farm.get());
  std::set<engine::Sprite*> picked;
  // The set keeps each picture once. If the two are drawn evenly, 200 draws leave one out with a
  // chance of 2 in 2 to the power of 200, so this does not fail by bad luck.
  for (int i = 0; i < 200; ++i) picked.insert(list.GetSprite("City"));
  EXPECT_EQ(picked, (std::set<engine::Sprite*>{first.get(), second.get()})) << "both random pictures come up";
}

TEST_F(LoadingSceneWidgetsTest, TheOverlayShowsItsKeyUpperCasedAndClosesOnceWhenDisposed) {
  LoadingWindow::RegisterTemplate();
  engine::Ref<ILoadingWindow> window = AbstractUIManager::LoadingWindow("System.Updating");
  ASSERT_TRUE(window);
  // The expected text is computed through the same localization, so the check holds in whatever
  // language is loaded.
  EXPECT_EQ(window->Message(), Localization::ToUpper(Localization::Instanse()->Item("System.Updating")));
  window->SetMessage("Searching");
  // A message set directly is shown as given; only the text looked up by key is upper-cased.
  EXPECT_EQ(window->Message(), "Searching");
  window->Dispose();
  // The overlay goes away with the next frame, after which the reference tests as empty.
  Step();
  EXPECT_FALSE(window) << "disposing closes the overlay";
  // The template registry outlives the test, and the test for a missing template relies on finding
  // none.
  engine::Resources::Unregister(LoadingWindow::kTemplatePath);
}

TEST_F(LoadingSceneWidgetsTest, TheOverlayWithoutAKeyShowsNoTextAndLogsNoError) {
  LoadingWindow::RegisterTemplate();
  engine::Ref<ILoadingWindow> window = AbstractUIManager::LoadingWindow();
  ASSERT_TRUE(window);
  EXPECT_EQ(window->Message(), "");
  EXPECT_EQ(logs().ErrorCount(), 0) << "no lookup of an empty key";
  window->Dispose();
  engine::Resources::Unregister(LoadingWindow::kTemplatePath);
}

TEST_F(LoadingSceneWidgetsTest, WithoutItsTemplateThereIsNoOverlayAndALine) {
  // The request must come back as an empty reference with a warning that names the path, so
  // callers have to test the result before using it.
  testsupport::LogCapture log;
  EXPECT_FALSE(AbstractUIManager::LoadingWindow("System.Updating"));
  EXPECT_TRUE(log.Has(engine::LogType::Warning, "UI/LoadingWindow"));
}

TEST_F(LoadingSceneWidgetsTest, TheMainSceneButtonOpensTheFirstScene) {
  for (const char* name : {"StartScene", "LVL_BASE"}) engine::SceneManager::RegisterScene(name, [](engine::Scene&) {});
  // Starts away from the first scene, so that a click without effect cannot pass as a success.
  engine::SceneManager::LoadScene("LVL_BASE");
  Step();
  engine::GameObject* object = engine::GameObject::Create("Back");
  auto* button = object->AddComponent<engine::Button>();
  object->AddComponent<LoadMainSceneButton>();
  // The component needs a frame to attach itself to the button on the same object. A click invoked
  // before that would reach no listener.
  Step();
  button->onClick.Invoke();
  Step();
  ASSERT_NE(engine::SceneManager::GetActiveScene(), nullptr);
  EXPECT_EQ(engine::SceneManager::GetActiveScene()->name(), "StartScene");
}

}  // namespace
