// Idle UI elements, touch controls and input questions allocate nothing per frame. The program's
// global operator new counts allocations; the engine's own per-frame allocations are measured
// first and taken away.

#include <atomic>
#include <cstdlib>
#include <new>

#include <gtest/gtest.h>

#include "platform/core/GameObject.h"
#include "platform/input/Input.h"
#include "platform/input/TouchButton.h"
#include "platform/input/TouchLookPad.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CanvasGroup.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/GridLayoutGroup.h"
#include "platform/ui/Image.h"
#include "platform/ui/RectTransform.h"
#include "platform/ui/ScrollRect.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"
#include "tests/support/EngineFixture.h"

namespace {
// Atomic because the operators below serve every thread of the program. The running total covers
// start-up too, so only the difference between two readings says anything.
std::atomic<long> allocations{0};
}  // namespace

// The standard array forms call these, so new[] is counted as well. malloc(0) may return null,
// which would look like exhausted memory here, so an empty request asks for one byte.
void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
// Counts like the throwing form but reports failure as null, which noexcept requires.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  ++allocations;
  return std::malloc(size == 0 ? 1 : size);
}
// Memory from the forms above comes from malloc, so each matching delete has to end in free, which
// accepts null; the sized form simply drops the size.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using engine::GameObject;
using engine::Input;
using engine::KeyCode;

// Asks the input layer its usual questions every frame, as the game's controller will.
class Asker : public engine::Component {
 public:
  // Both pointers must be set before the first frame steps, since Update follows them unchecked.
  engine::TouchLookPad* pad = nullptr;
  engine::TouchButton* button = nullptr;
  float sink = 0.f;
  void Update() override {
    sink +=
        Input::GetAxis("Horizontal") + Input::GetAxisRaw("Mouse X") + Input::GetAxis(engine::InputAxis::RightTrigger);
    // With nothing pressed each operand is false, so all three questions get asked; a held Space
    // would cut the other two short.
    sink += Input::GetKey(KeyCode::Space) || Input::GetKeyDown(KeyCode::E) || Input::GetMouseButton(0) ? 1.f : 0.f;
    sink += pad->lookInput().x + button->dragDelta().y + (button->isPressed() ? 1.f : 0.f);
  }
};

class IdleFrameTest : public testsupport::EngineTest {
 protected:
  // Counts calls to new, not live blocks, so memory freed within the same frame still shows.
  long AllocationsIn(int frames) {
    long before = allocations;
    StepFrames(frames);
    return allocations - before;
  }
};

engine::RectTransform* Rect(const char* name, engine::Transform* parent) {
  auto* rect = GameObject::Create(name, parent)->AddComponent<engine::RectTransform>();
  rect->SetSizeDelta({200.f, 200.f});
  return rect;
}

TEST_F(IdleFrameTest, AnIdleInterfaceAndItsInputAllocateNothingPerFrame) {
  Input::Reset();
  // One-time allocations of the first frames are spent here, so they do not inflate the baseline.
  StepFrames(2);
  // Must be measured before the scene is built, and over as many frames as the final reading, so
  // that the two totals compare directly.
  long engineAlone = AllocationsIn(10);

  GameObject::Create("EventSystem")->AddComponent<engine::EventSystem>();
  auto* canvas = GameObject::Create("Canvas")->AddComponent<engine::Canvas>();
  auto* scaler = canvas->gameObject()->AddComponent<engine::CanvasScaler>();
  scaler->SetUiScaleMode(engine::CanvasScaler::ScaleMode::ScaleWithScreenSize);
  auto* grid = Rect("grid", canvas->transform());
  grid->gameObject()->AddComponent<engine::GridLayoutGroup>();
  grid->gameObject()->AddComponent<engine::CanvasGroup>();
  for (const char* name : {"a", "b", "c", "d"}) {
    auto* cell = Rect(name, grid->transform());
    cell->gameObject()->AddComponent<engine::Image>()->SetFillAmount(0.5f);
    cell->gameObject()->AddComponent<engine::Button>()->onClick.AddListener([] {});
  }
  Rect("label", canvas->transform())->gameObject()->AddComponent<engine::Text>()->text = "<b>idle</b>";
  Rect("slider", canvas->transform())->gameObject()->AddComponent<engine::Slider>();
  Rect("toggle", canvas->transform())->gameObject()->AddComponent<engine::Toggle>();
  auto* view = Rect("view", canvas->transform());
  view->gameObject()->AddComponent<engine::ScrollRect>()->SetContent(Rect("content", view->transform()));
  auto* asker = GameObject::Create("asker")->AddComponent<Asker>();
  auto* pad = Rect("pad", canvas->transform());
  pad->gameObject()->AddComponent<engine::Image>();
  asker->pad = pad->gameObject()->AddComponent<engine::TouchLookPad>();
  auto* button = Rect("fire", canvas->transform());
  button->gameObject()->AddComponent<engine::Image>();
  asker->button = button->gameObject()->AddComponent<engine::TouchButton>();
  // The new elements get two frames for their first-time work before counting starts.
  StepFrames(2);

  // One extra allocation per frame would read engineAlone + 10.
  EXPECT_EQ(AllocationsIn(10), engineAlone);
}

}  // namespace
