#pragma once
// UI test fixture: an engine on a manual clock, a known screen, an event system, and helpers that
// make canvases and elements.

#include <string>

#include "platform/core/GameObject.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/RectTransform.h"
#include "tests/support/EngineFixture.h"

namespace uitest {

using engine::GameObject;
using engine::RectTransform;
using engine::Vector2;
using engine::Vector3;

inline const Vector2 kScreen{1920.f, 1080.f};

class UiTest : public testsupport::EngineTest {
 protected:
  UiTest() {
    engine::Canvas::SetScreenSize(kScreen);
    events = GameObject::Create("EventSystem")->AddComponent<engine::EventSystem>();
    events->SetPixelDragThreshold(0);
  }
  ~UiTest() override { engine::Canvas::SetScreenSize(kScreen); }

  static engine::Canvas* MakeCanvas(const std::string& name = "Canvas") {
    return GameObject::Create(name)->AddComponent<engine::Canvas>();
  }
  // An element under `parent` with its anchors collapsed at `anchor`, and its pivot.
  template <class... Components>
  static RectTransform* Element(const std::string& name, engine::Transform* parent, Vector2 anchor, Vector2 pivot,
                                Vector2 position, Vector2 size) {
    GameObject* go = GameObject::Create(name, parent);
    RectTransform* rect = go->AddComponent<RectTransform>();
    rect->SetAnchors(anchor, anchor);
    rect->SetPivot(pivot);
    rect->SetSizeDelta(size);
    rect->SetAnchoredPosition(position);
    (go->AddComponent<Components>(), ...);
    return rect;
  }

  engine::EventSystem* events = nullptr;
};

}  // namespace uitest
