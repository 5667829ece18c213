// The tutorial listener kinds, added by name as scene content adds them, and the sources that
// turn engine input into their named events: each listener reports its own event only once
// its step made it active; clicks and trigger volumes reach listeners of the same name only;
// a name field reports a non-empty name.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/GameObject.h"
#include "platform/core/Transform.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsLayers.h"
#include "platform/ui/EventSystem.h"
#include "platform/ui/InputField.h"
#include "tests/tutorial/TutorialFixture.h"
#include "tutorial/TutorialHighlightTargets.h"
#include "tutorial/TutorialListeners.h"
#include "tutorial/TutorialTriggersRegistration.h"

namespace {

using engine::GameObject;
using engine::Vector3;
using tutorial::AbstractEventListener;
using Listeners = tutorial::StepPartKinds<AbstractEventListener>;

// The helpers are public because the case table's lambdas, which are not members of the class,
// call them.
class ListenerTest : public tutorialtest::TutorialTest {
 protected:
  // Listeners are made by kind name, so the kinds must be registered before the first Make.
  ListenerTest() {
    engine::Debug::SetConsoleOutput(false);
    tutorial::RegisterTriggerAndListenerKinds();
  }
  // The kind registries are static and outlive a test, so both are emptied here and the next test
  // registers into clean ones.
  ~ListenerTest() override {
    Listeners::Clear();
    tutorial::StepPartKinds<tutorial::AbstractTrigger>::Clear();
  }

 public:
  // A listener of the kind named `nameId`, counting its reports.
  AbstractEventListener* Make(const std::string& kind, const std::string& nameId) {
    // Each listener gets an object of its own, so a test can destroy or disable one without
    // touching the others. An unknown kind fails the test here and yields null, which callers
    // check before going on.
    AbstractEventListener* listener = Listeners::Add(*GameObject::Create(kind), kind);
    EXPECT_NE(listener, nullptr) << kind;
    if (listener == nullptr) return nullptr;
    listener->objectNameId = nameId;
    // The callback keeps a pointer to its counter. A deque leaves its elements in place when it
    // grows at the end, so the pointer stays valid as more listeners are made; a vector could move
    // them. The first listener made counts in reports[0], the next in reports[1].
    int* count = &reports.emplace_back(0);
    listener->onEventCalled.Add([count] { ++*count; });
    return listener;
  }

  static tutorial::ClickEventSender* Sender(const std::string& nameId) {
    auto* sender = GameObject::Create("button " + nameId)->AddComponent<tutorial::ClickEventSender>();
    sender->objectNameId = nameId;
    return sender;
  }
  // Sends the click through the event system, as real input would go, instead of calling the
  // sender. The system is made on first use, so tests without clicks do not carry one.
  static void Click(tutorial::ClickEventSender* sender) {
    engine::EventSystem* system = engine::EventSystem::current();
    if (system == nullptr) system = GameObject::Create("[EventSystem]")->AddComponent<engine::EventSystem>();
    system->Click(*sender->gameObject());
  }
  // The listener looks for the marker's name id, not the object's name, and needs the input field
  // on the same object as the marker.
  static engine::InputField* NameField(const std::string& nameId) {
    auto* object = GameObject::Create("name field");
    object->AddComponent<tutorial::CanvasObject>()->nameId = nameId;
    return object->AddComponent<engine::InputField>();
  }
  // Runs a whole edit from focus to its end, because the listener waits for a finished name and
  // not for a change of text.
  static void Edit(engine::InputField* field, const std::string& text) {
    field->ActivateInputField();
    field->SetText(text);
    field->DeactivateInputField();
  }

  std::deque<int> reports;  // one counter per listener made, in order
};

// ---- Each kind's event, as a table.

struct ListenerCase {
  // Becomes the test's name suffix, so it may hold only letters, digits and underscores.
  std::string name;
  std::string kind;
  std::function<void(ListenerTest&)> prepare;  // the scene's sources
  std::function<void()> raise;                 // the event the listener waits for
  std::function<void()> raiseOther;            // a near miss that must not report; may be empty
};

class ListenerKinds : public ListenerTest, public ::testing::WithParamInterface<ListenerCase> {};

// The raise functions take no arguments, so the prepare step passes them its sources through these
// globals. They point to objects of the running test and are set afresh by the cases that use
// them.
engine::InputField* g_field = nullptr;
tutorial::ClickEventSender* g_shop = nullptr;
tutorial::ClickEventSender* g_other = nullptr;

// The table is built when the tests are registered, before a fixture exists, so it holds functions
// that create or touch objects later. The near miss differs by kind: another name for clicks and
// volumes, another event for the shop and the respawn, an empty text for the name field.
std::vector<ListenerCase> ListenerCases() {
  return {
      {"Click", "ClickEventListener",
       [](ListenerTest&) {
         g_shop = ListenerTest::Sender("Target");
         g_other = ListenerTest::Sender("Other");
       },
       [] { ListenerTest::Click(g_shop); }, [] { ListenerTest::Click(g_other); }},
      {"PhysicalTrigger", "PhysicalTriggerEventListener", nullptr,
       [] { tutorial::PhysicalTriggerEvent::onAction().Invoke("Target"); },
       [] { tutorial::PhysicalTriggerEvent::onAction().Invoke("Other"); }},
      {"ShopLeft", "ExitTriggerEventListener", nullptr,
       [] { TutorialAPI::Instance()->Events.ExitStoreTrigger.Invoke(); },
       [] { TutorialAPI::Instance()->Events.EnteredWeaponsStoreTrigger.Invoke(); }},
      {"Respawn", "RespawnEventListener", nullptr, [] { TutorialAPI::Instance()->Events.DeathScreenClosed.Invoke(); },
       [] { TutorialAPI::Instance()->Events.DeathScreenActivated.Invoke(); }},
      {"NameEntered", "NameEditCompleteEventListener",
       [](ListenerTest&) { g_field = ListenerTest::NameField("Target"); }, [] { ListenerTest::Edit(g_field, "Bob"); },
       [] { ListenerTest::Edit(g_field, ""); }},
  };
}

// The same event is raised before and after activation and must be counted once in total: an event
// heard too early is neither reported nor kept for later.
TEST_P(ListenerKinds, ReportsItsOwnEventOnlyOnceActive) {
  const ListenerCase& c = GetParam();
  if (c.prepare) c.prepare(*this);
  AbstractEventListener* listener = Make(c.kind, "Target");
  ASSERT_NE(listener, nullptr);
  StepFrames(2);  // the listener starts and finds its source

  c.raise();
  EXPECT_EQ(reports[0], 0) << "not active yet";
  listener->Activate();
  if (c.raiseOther) c.raiseOther();
  EXPECT_EQ(reports[0], 0) << "another event";
  c.raise();
  EXPECT_EQ(reports[0], 1);
}

// Only the listener's object goes away; the source stays alive, so the event is really raised and
// would reach a subscription left behind.
TEST_P(ListenerKinds, ADestroyedListenerIsNotCalled) {
  const ListenerCase& c = GetParam();
  if (c.prepare) c.prepare(*this);
  AbstractEventListener* listener = Make(c.kind, "Target");
  ASSERT_NE(listener, nullptr);
  StepFrames(2);
  listener->Activate();
  engine::Destroy(listener->gameObject());
  // Lets the destruction take effect before the event is raised.
  Step();
  c.raise();  // would touch a dead component under the sanitizer
  EXPECT_EQ(reports[0], 0);
}

// Five kinds run through both tests above, which makes ten tests.
INSTANTIATE_TEST_SUITE_P(Kinds, ListenerKinds, ::testing::ValuesIn(ListenerCases()),
                         [](const auto& info) { return info.param.name; });

// ---- Clicks.

TEST_F(ListenerTest, OneClickReportsEveryActiveListenerOfTheName) {
  // The second listener has the right name but is left inactive, so the expected counts are 1, 0,
  // 1: one click serves several listeners, and activation is judged for each by itself.
  tutorial::ClickEventSender* sender = Sender("Shop");
  AbstractEventListener* first = Make("ClickEventListener", "Shop");
  Make("ClickEventListener", "Shop");
  AbstractEventListener* third = Make("ClickEventListener", "Shop");
  first->Activate();
  third->Activate();
  Step();
  Click(sender);
  EXPECT_EQ(reports, (std::deque<int>{1, 0, 1}));
}

// Disabling mutes the listener without undoing its activation: once enabled again it reports the
// next click with no second Activate.
TEST_F(ListenerTest, ADisabledClickListenerHearsNothing) {
  tutorial::ClickEventSender* sender = Sender("Shop");
  AbstractEventListener* listener = Make("ClickEventListener", "Shop");
  listener->Activate();
  listener->SetEnabled(false);
  Click(sender);
  EXPECT_EQ(reports[0], 0);
  listener->SetEnabled(true);
  Click(sender);
  EXPECT_EQ(reports[0], 1);
}

// Enabling appends to the registry and disabling removes from it. The list goes from A, B to B,
// then to B, A once A is enabled again, and to A when B is disabled.
TEST_F(ListenerTest, TheRegistriesHoldTheEnabledSourcesInTheOrderTheyWereEnabled) {
  tutorial::ClickEventSender* a = Sender("A");
  tutorial::ClickEventSender* b = Sender("B");
  a->SetEnabled(false);
  a->SetEnabled(true);
  EXPECT_EQ(tutorial::ClickEventSender::all(), (std::vector<tutorial::ClickEventSender*>{b, a}));
  b->SetEnabled(false);
  EXPECT_EQ(tutorial::ClickEventSender::all(), (std::vector<tutorial::ClickEventSender*>{a}));

  auto* agent = GameObject::Create("agent")->AddComponent<tutorial::MethodCallAgent>();
  auto* head = GameObject::Create("head")->AddComponent<tutorial::LookingObject>();
  EXPECT_EQ(tutorial::MethodCallAgent::all(), (std::vector<tutorial::MethodCallAgent*>{agent}));
  EXPECT_EQ(tutorial::LookingObject::all(), (std::vector<tutorial::LookingObject*>{head}));
  int calls = 0;
  agent->onMethodCall.Add([&calls] { ++calls; });
  // The callback runs inside the call, so the count can be checked without stepping a frame.
  agent->CallMethod();
  EXPECT_EQ(calls, 1);
  engine::Destroy(agent->gameObject());
  engine::Destroy(head->gameObject());
  Step();
  EXPECT_TRUE(tutorial::MethodCallAgent::all().empty());
  EXPECT_TRUE(tutorial::LookingObject::all().empty());
}

// ---- Name entry.

TEST_F(ListenerTest, NameEntryWaitsForAFieldThatAppearsLater) {
  // The listener keeps looking while its field is absent. Until it finds one, MissingTarget gives
  // the name it waits for; afterwards it gives an empty string.
  AbstractEventListener* listener = Make("NameEditCompleteEventListener", "NameField");
  listener->Activate();
  StepFrames(3);
  EXPECT_EQ(listener->MissingTarget(), "NameField");
  // A marker of the name without a field does not count.
  GameObject::Create("label")->AddComponent<tutorial::CanvasObject>()->nameId = "NameField";
  StepFrames(3);
  EXPECT_EQ(listener->MissingTarget(), "NameField");
  engine::Destroy(tutorial::CanvasObject::all().front()->gameObject());
  Step();

  engine::InputField* field = NameField("NameField");
  Step();
  EXPECT_EQ(listener->MissingTarget(), "");
  // An empty name does not use up the listener: the later edit with a real name still reports.
  Edit(field, "");
  EXPECT_EQ(reports[0], 0) << "an empty name";
  Edit(field, "Bob");
  EXPECT_EQ(reports[0], 1);
}

// ---- Trigger volumes with real bodies.

struct VolumeCase {
  // The two lists are running totals, not separate batches. For an Enter volume the single report
  // made on entering is therefore expected again in the second list.
  std::string name;
  tutorial::PhysicalTriggerEvent::TriggerType type;
  int bodyLayer;
  std::vector<std::string> onEnter;  // what the listener of the volume's name heard by then
  std::vector<std::string> onLeave;
};

class VolumeTest : public ListenerTest, public ::testing::WithParamInterface<VolumeCase> {};

// The box is 2 wide and centred at x = 0, so it spans -1 to 1. The body starts at -10, well
// outside, stops at 0 inside the box, then goes on to 5, well past the far side.
TEST_P(VolumeTest, ReportsTheCrossingOfItsTypeByBodiesOfTheCheckedLayers) {
  auto* volumeObject = GameObject::Create("volume");
  auto* box = volumeObject->AddComponent<engine::BoxCollider>();
  box->SetSize(Vector3(2.f, 4.f, 4.f));
  box->SetIsTrigger(true);
  volumeObject->transform()->SetPosition(Vector3(0.f, 1.f, 0.f));
  auto* volume = volumeObject->AddComponent<tutorial::PhysicalTriggerEvent>();
  volume->objectNameId = "Gate";
  volume->triggerType = GetParam().type;
  // The field is a bit mask of layers, so the layer number is shifted into its bit.
  volume->checkingObjectLayer = 1 << engine::Layers::kPlayer;

  std::vector<std::string> heard;
  // The event is static and the handler refers to a local list, so the handler's id is kept and
  // removed at the end; a handler left behind would write to a dead list. The checks in between
  // are non-fatal, so the removal is still reached when one fails.
  int handler =
      tutorial::PhysicalTriggerEvent::onAction().Add([&heard](const std::string& id) { heard.push_back(id); });
  AbstractEventListener* listener = Make("PhysicalTriggerEventListener", "Gate");
  listener->Activate();

  auto* body = GameObject::Create("body");
  body->SetLayer(GetParam().bodyLayer);
  body->transform()->SetPosition(Vector3(-10.f, 1.f, 0.f));
  auto* walker = body->AddComponent<engine::CharacterController>();
  // Moves 0.1 per step, so the first walk of 10 units takes about 100 steps and the second about
  // 50. The limit of 400 ends the loop if the body gets stuck, and the checks then fail instead of
  // the test hanging.
  auto walkTo = [&](float x) {
    for (int i = 0; i < 400 && walker->transform()->position().x < x; ++i) {
      walker->Move(Vector3(0.1f, 0.f, 0.f));
      Step(0.02f);
    }
    // One more step, so that a crossing made by the last move is reported before the caller
    // checks.
    Step(0.02f);
  };
  walkTo(0.f);
  EXPECT_EQ(heard, GetParam().onEnter) << "entering";
  walkTo(5.f);
  EXPECT_EQ(heard, GetParam().onLeave) << "leaving";
  EXPECT_EQ(reports[0], static_cast<int>(GetParam().onLeave.size()));
  tutorial::PhysicalTriggerEvent::onAction().Remove(handler);
}

using Gate = std::vector<std::string>;
// Both trigger types are paired with a layer inside the mask and one outside it. The Exit volume
// must still be silent when the body has entered, and the layer outside the mask is silent on both
// sides.
INSTANTIATE_TEST_SUITE_P(
    Crossings, VolumeTest,
    ::testing::Values(VolumeCase{"EnterByTheCheckedLayer", tutorial::PhysicalTriggerEvent::TriggerType::Enter,
                                 engine::Layers::kPlayer, Gate{"Gate"}, Gate{"Gate"}},
                      VolumeCase{"ExitByTheCheckedLayer", tutorial::PhysicalTriggerEvent::TriggerType::Exit,
                                 engine::Layers::kPlayer, Gate{}, Gate{"Gate"}},
                      VolumeCase{"EnterByAnotherLayer", tutorial::PhysicalTriggerEvent::TriggerType::Enter,
                                 engine::Layers::kZombies, Gate{}, Gate{}},
                      VolumeCase{"ExitByAnotherLayer", tutorial::PhysicalTriggerEvent::TriggerType::Exit,
                                 engine::Layers::kZombies, Gate{}, Gate{}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
