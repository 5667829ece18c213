/*
 * Checks when components receive their callbacks and when objects really disappear. Recorder
 * components append callback names to the log from calls(), Step advances one frame, and each test
 * compares the whole log, so extra, missing or reordered calls all fail. Awake, OnEnable and
 * OnDisable arrive inside the call that causes them, while Start and the update phases wait for a
 * frame. Destroy takes effect at the end of a frame, DestroyImmediate at once. Time steps are
 * chosen to decide whether a frame contains a fixed step.
 */
#include <gtest/gtest.h>

#include "platform/core/Application.h"
#include "platform/core/GameObject.h"
#include "tests/support/EngineFixture.h"
#include "tests/support/Recorder.h"

using engine::Destroy;
using engine::DestroyImmediate;
using engine::GameObject;
using engine::Ref;
using Log = std::vector<std::string>;
using testsupport::Recorder;

namespace {

class LifecycleTest : public testsupport::EngineTest {};

TEST_F(LifecycleTest, OneObjectSeesItsCallbacksInEngineOrder) {
  Log& log = calls();
  engine::Time::SetFixedDeltaTime(0.02f);
  GameObject* go = GameObject::Create("a");
  go->AddComponent<Recorder>(&log);
  Step(0.02f);  // one fixed step in this frame
  // Both switches log at once, without a frame between them. Start is not repeated afterwards,
  // because the component has already started.
  go->SetActive(false);
  go->SetActive(true);
  Step(0.01f);  // no fixed step: half of one accumulated
  Destroy(go);
  log.push_back("-- destroy requested");
  // The object is still alive during this frame, so it gets Update and LateUpdate before OnDisable
  // and OnDestroy. With no time added, the 0.01 s left over stays below the 0.02 s step and no
  // FixedUpdate runs.
  Step(0.0f);

  EXPECT_EQ(log,
            (Log{"Awake", "OnEnable", "Start", "FixedUpdate", "Update", "LateUpdate", "OnDisable", "OnEnable", "Update",
                 "LateUpdate", "-- destroy requested", "Update", "LateUpdate", "OnDisable", "OnDestroy"}));
}

TEST_F(LifecycleTest, PhasesRunForAllObjectsBeforeTheNextPhase) {
  Log& log = calls();
  engine::Time::SetFixedDeltaTime(0.1f);
  GameObject::Create("a")->AddComponent<Recorder>(&log, "a");
  GameObject::Create("b")->AddComponent<Recorder>(&log, "b");
  // Adding the components has already logged Awake and OnEnable; clearing leaves only what the
  // frame itself produces.
  log.clear();
  Step(0.1f);
  EXPECT_EQ(log, (Log{"a.Start", "b.Start", "a.FixedUpdate", "b.FixedUpdate", "a.Update", "b.Update", "a.LateUpdate",
                      "b.LateUpdate"}));
}

TEST_F(LifecycleTest, InactiveObjectWakesOnlyWhenActivatedAndDisabledComponentStillAwakes) {
  Log& log = calls();
  GameObject* go = GameObject::Create("a");
  go->SetActive(false);
  auto* r = go->AddComponent<Recorder>(&log);
  // Disabled before its object is ever active: activation then gives Awake without OnEnable, and
  // OnEnable waits until the component is enabled.
  r->SetEnabled(false);
  Step();
  EXPECT_TRUE(log.empty());
  go->SetActive(true);
  EXPECT_EQ(log, (Log{"Awake"}));
  r->SetEnabled(true);
  Step();  // the second frame of 1/60 s holds the first fixed step of 0.02 s
  EXPECT_EQ(log, (Log{"Awake", "OnEnable", "Start", "FixedUpdate", "Update", "LateUpdate"}));
}

TEST_F(LifecycleTest, NeverAwokenComponentGetsNoOnDestroy) {
  Log& log = calls();
  GameObject* go = GameObject::Create("a");
  go->SetActive(false);
  go->AddComponent<Recorder>(&log);
  // OnDisable and OnDestroy answer an earlier OnEnable and Awake. This component had neither, so
  // destroying it logs nothing.
  DestroyImmediate(go);
  EXPECT_TRUE(log.empty());
}

TEST_F(LifecycleTest, DeactivatingAParentDisablesChildrenAndReactivatingEnablesThem) {
  Log& log = calls();
  GameObject* parent = GameObject::Create("p");
  GameObject* child = GameObject::Create("c", parent->transform());
  child->AddComponent<Recorder>(&log, "c");
  parent->SetActive(false);
  // The child's own flag is untouched by its parent; only the combined state changes, and that is
  // what drives the callbacks.
  EXPECT_TRUE(child->activeSelf());
  EXPECT_FALSE(child->activeInHierarchy());
  parent->SetActive(true);
  // Start is absent because no frame is stepped.
  EXPECT_EQ(log, (Log{"c.Awake", "c.OnEnable", "c.OnDisable", "c.OnEnable"}));
}

// Destroys other components from inside its Update.
class Destroyer : public engine::Component {
 public:
  void Update() override {
    if (immediate)
      DestroyImmediate(victim.get());
    else
      Destroy(victim.get());
  }
  // A Ref rather than a raw pointer, so a test can see it read null once the victim is gone.
  Ref<GameObject> victim;
  bool immediate = false;
};

TEST_F(LifecycleTest, DestroyDuringUpdateWaitsForTheEndOfTheFrame) {
  Log& log = calls();
  // Created before the victim, so its Update comes first. The victim nevertheless gets its own
  // Update and LateUpdate, since destruction waits for the frame to end.
  auto* d = GameObject::Create("killer")->AddComponent<Destroyer>();
  GameObject* victim = GameObject::Create("victim");
  victim->AddComponent<Recorder>(&log);
  d->victim = victim;
  Step();
  EXPECT_EQ(log, (Log{"Awake", "OnEnable", "Start", "Update", "LateUpdate", "OnDisable", "OnDestroy"}));
  EXPECT_FALSE(d->victim);
}

TEST_F(LifecycleTest, DestroyImmediateDuringUpdateSkipsTheVictimsLaterCallbacks) {
  Log& log = calls();
  auto* d = GameObject::Create("killer")->AddComponent<Destroyer>();
  d->immediate = true;
  GameObject* victim = GameObject::Create("victim");
  victim->AddComponent<Recorder>(&log);
  // Created after the victim, so its Update comes later in the same pass. It shows that removing
  // an object in the middle of the pass does not skip the ones behind it.
  GameObject* survivor = GameObject::Create("survivor");
  survivor->AddComponent<Recorder>(&log, "s");
  d->victim = victim;
  log.clear();
  Step();
  // The victim started (Start runs before Update) but is gone before its Update.
  EXPECT_EQ(log, (Log{"Start", "s.Start", "OnDisable", "OnDestroy", "s.Update", "s.LateUpdate"}));
}

// Destroys itself and adds a new component while being updated.
class SelfReplacer : public engine::Component {
 public:
  void Update() override {
    if (done) return;
    // Set before anything else so that a further Update could not add a second Recorder.
    done = true;
    // Awake and OnEnable of the new component run inside this call, while Update of this one is
    // still in progress.
    gameObject()->AddComponent<Recorder>(log, "new");
    // Destroys this component only; the object and its new Recorder live on.
    Destroy(this);
  }
  Log* log = nullptr;
  bool done = false;
};

TEST_F(LifecycleTest, ComponentsAddedDuringUpdateStartNextFrame) {
  Log& log = calls();
  GameObject* go = GameObject::Create("a");
  go->AddComponent<SelfReplacer>()->log = &log;
  Step();
  // The component added during the update phase is left out of the rest of this frame: no Start,
  // Update or LateUpdate yet.
  EXPECT_EQ(log, (Log{"new.Awake", "new.OnEnable"}));
  EXPECT_EQ(go->GetComponent<SelfReplacer>(), nullptr);
  Step();
  // The FixedUpdate comes from accumulated time: two frames of 1/60 s pass the 0.02 s step, one
  // does not.
  EXPECT_EQ(log, (Log{"new.Awake", "new.OnEnable", "new.Start", "new.FixedUpdate", "new.Update", "new.LateUpdate"}));
}

TEST_F(LifecycleTest, RefsReadNullOnceTheirObjectIsDestroyed) {
  GameObject* parent = GameObject::Create("p");
  GameObject* child = GameObject::Create("c", parent->transform());
  Ref<GameObject> parentRef = parent;
  Ref<GameObject> childRef = child;
  Ref<Recorder> componentRef = child->AddComponent<Recorder>();
  Ref<engine::Transform> transformRef = child->transform();

  // Destroying the parent takes its child, the child's components and its transform along, so all
  // four refs must read null afterwards.
  Destroy(parent);
  EXPECT_TRUE(parentRef && childRef && componentRef);  // still there until the frame ends
  Step();
  EXPECT_FALSE(parentRef);
  EXPECT_FALSE(childRef);
  EXPECT_FALSE(componentRef);
  EXPECT_FALSE(transformRef);
  EXPECT_EQ(engine::FindObjectOfType<Recorder>(), nullptr);

  Ref<GameObject> other = GameObject::Create("x");
  DestroyImmediate(other.get());
  EXPECT_FALSE(other);
  // These refs pointed to different objects, yet compare equal because each now reads as null.
  EXPECT_TRUE(parentRef == other);  // both dead
}

TEST_F(LifecycleTest, DestroyWithDelayUsesGameTime) {
  Ref<GameObject> go = GameObject::Create("a");
  Destroy(go, 1.f);
  // Game time reaches 0.5 s here. The four frames at time scale 0 add nothing, and the last two
  // bring it to 0.75 s and then 1.0 s, where the delay is met. Steps of 0.25 are exact in binary,
  // so no rounding blurs the boundary.
  StepFrames(2, 0.25f);
  EXPECT_TRUE(go);
  engine::Time::SetTimeScale(0.f);
  StepFrames(4, 0.25f);
  EXPECT_TRUE(go);
  engine::Time::SetTimeScale(1.f);
  Step(0.25f);
  EXPECT_TRUE(go);
  Step(0.25f);
  EXPECT_FALSE(go);
}

TEST_F(LifecycleTest, DestroyHappensAtTheEndOfAFrameEvenWhenTimeStandsStill) {
  // 0.1 + 0.2 of game time: its float is above its double.
  Step(0.1f);
  Step(0.2f);
  Ref<GameObject> go = GameObject::Create("a");
  Destroy(go);
  // A frame of no length cannot make up a rounding error: a due time rounded up to float would
  // stay ahead of a clock kept in double, and the object would survive.
  Step(0.f);
  EXPECT_FALSE(go);
}

TEST_F(LifecycleTest, ExceptionInUpdateIsLoggedAndOtherComponentsStillRun) {
  struct Thrower : engine::Component {
    void Update() override { throw std::runtime_error("boom in update"); }
  };
  Log& log = calls();
  // Created before the recorder, so the exception comes first and the recorder's Update shows that
  // the pass went on.
  GameObject::Create("t")->AddComponent<Thrower>();
  GameObject::Create("r")->AddComponent<Recorder>(&log);
  log.clear();
  Step();
  EXPECT_TRUE(HasLog(engine::LogType::Exception, "boom in update"));
  EXPECT_EQ(log, (Log{"Start", "Update", "LateUpdate"}));
}

TEST_F(LifecycleTest, ApplicationNoticesReachLiveEnabledComponentsOnly) {
  Log& log = calls();
  GameObject::Create("on")->AddComponent<Recorder>(&log, "on");
  GameObject* off = GameObject::Create("off");
  off->AddComponent<Recorder>(&log, "off");
  off->SetActive(false);
  // Drops the start-up callbacks and the OnDisable of "off", so any entry from that object below
  // would be a notice it should not get.
  log.clear();
  engine::Application::RaisePause(true);
  engine::Application::RaisePause(false);
  engine::Application::RaiseFocus(false);
  EXPECT_EQ(log, (Log{"on.Pause", "on.Resume", "on.Blur"}));
}

}  // namespace
