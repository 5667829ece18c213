/*
 * Checks that a view switches its target's object on and off, that overrides run through a base
 * pointer, and that a missing target brings only warnings.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/GameObject.h"
#include "tests/ui/UiKitFixture.h"
#include "ui/AbstractViewController.h"

namespace {

using engine::GameObject;
using ViewTest = uikit::KitTest;

// A view that animates its target instead: it still goes through the virtual Show and Hide.
class CountingView : public AbstractViewController {
 public:
  // Not owned; must be set before Show or Hide, which dereference it unchecked.
  std::vector<std::string>* calls = nullptr;
  void Show() override {
    calls->push_back("show");
    AbstractViewController::Show();
  }
  // Skips the base Hide, so the target stays active.
  void Hide() override { calls->push_back("hide"); }
};

TEST_F(ViewTest, ShowAndHideSwitchTheTargetsObject) {
  GameObject* target = GameObject::Create("Bubble");
  // Starts inactive, so the first expectation can't pass unless Show works.
  target->SetActive(false);
  auto* view = GameObject::Create("View")->AddComponent<AbstractViewController>();
  view->target = target->transform();
  view->Show();
  EXPECT_TRUE(target->activeSelf());
  view->Hide();
  EXPECT_FALSE(target->activeSelf());
}

TEST_F(ViewTest, DerivedViewsAreCalledThroughTheBase) {
  GameObject* target = GameObject::Create("Arrow");
  auto* view = GameObject::Create("View")->AddComponent<CountingView>();
  view->calls = &calls();
  view->target = target->transform();
  AbstractViewController* base = view;
  base->Hide();
  // Still active: the override ran, not the base Hide that would have switched it off.
  EXPECT_TRUE(target->activeSelf());
  base->Show();
  EXPECT_EQ(calls(), (std::vector<std::string>{"hide", "show"}));
}

TEST_F(ViewTest, AViewWithoutItsTargetWarnsAndDoesNothing) {
  auto* view = GameObject::Create("Lonely")->AddComponent<AbstractViewController>();
  view->Show();
  view->Hide();
  // One warning from Show plus one from Hide makes 2.
  EXPECT_EQ(logs().Count(engine::LogType::Warning, "Lonely has no target"), 2);
  EXPECT_EQ(logs().ErrorCount(), 0);
}

}  // namespace
