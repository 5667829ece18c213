/*
 * Drives a PersonObserver from a scripted person and checks which commands reach the attached
 * views, and in what order. The fixture puts both components on one object; a test writes plain
 * fields of the person, steps the engine, then drains the text lines that the views have appended
 * to one shared log. Draining before a change matters, because lines left from an earlier frame
 * would land in the next comparison. Step lengths matter too: changed values such as health arrive
 * in the next frame, while position and target are pushed at intervals and may need a second frame
 * of 0.05 s.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/core/GameObject.h"
#include "player/PersonObserver.h"
#include "tests/player/fixtures/ScriptedPerson.h"
#include "tests/support/EngineFixture.h"

namespace {

using engine::GameObject;
using engine::Vector3;
using Lines = std::vector<std::string>;

using playertest::ScriptedPerson;

std::string Text(const Vector3& v) { return engine::Format("({0},{1},{2})", v.x, v.y, v.z); }

// Writes every call as "<label> <member> <argument>".
class RecordingView : public engine::Component, public IPersonView {
 public:
  // Borrowed from the fixture, not owned. It has to be set before the first command arrives,
  // because Write dereferences it; View does so right after creating the component.
  Lines* out = nullptr;
  std::string label;

  void CmdWeaponChanged(int weaponIndex) override { Write("Weapon " + std::to_string(weaponIndex)); }
  void CmdAutoShooting(bool state) override { Write(std::string("AutoShooting ") + (state ? "on" : "off")); }
  void CmdSpin(bool state) override { Write(std::string("Spin ") + (state ? "on" : "off")); }
  void CmdAtack() override { Write("Atack"); }
  void CmdReload() override { Write("Reload"); }
  void CmdSetPosition(Vector3 position) override { Write("Position " + Text(position)); }
  void CmdSetTarget(Vector3 target) override { Write("Target " + Text(target)); }
  void CmdSetCrouching(bool state) override { Write(std::string("Crouching ") + (state ? "on" : "off")); }
  void CmdSetHealth(int state) override { Write("Health " + std::to_string(state)); }
  void CmdSetArmor(int state) override { Write("Armor " + std::to_string(state)); }
  // The quotes keep an empty name apart from a missing one: an empty string gives "Name ''",
  // nullopt gives "Name none".
  void CmdDisplayName(const std::optional<std::string>& name) override {
    Write("Name " + (name ? "'" + *name + "'" : std::string("none")));
  }

 private:
  void Write(const std::string& line) { out->push_back(label + " " + line); }
};

class PersonObserverTest : public testsupport::EngineTest {
 protected:
  // The person is handed over by code and no view is attached yet, so a test can set the person's
  // fields first and choose the moment when the views join.
  PersonObserverTest() {
    GameObject* go = GameObject::Create("Person");
    person = go->AddComponent<ScriptedPerson>();
    observer = go->AddComponent<PersonObserver>();
    observer->SetPersonState(person);
  }

  // Every view writes to the same log, which lets a test compare the order of calls across views
  // and not just within one.
  RecordingView* View(const std::string& label) {
    auto* view = GameObject::Create("View " + label)->AddComponent<RecordingView>();
    view->out = &calls();
    view->label = label;
    return view;
  }
  // Both views attached by code, as the avatar and the soldiers race do it.
  void AttachTwoViews() {
    a = View("A");
    b = View("B");
    observer->AddPersonView(a);
    observer->AddPersonView(b);
  }
  // Copies the log and then empties it, so each call returns just the lines written since the one
  // before.
  Lines Take() {
    Lines lines = calls();
    calls().clear();
    return lines;
  }
  // Lines of view A only.
  Lines TakeA() {
    // Take empties the whole log, so the lines of other views are dropped here and cannot be
    // examined afterwards. The two-character prefix is cut off: "A Weapon 7" becomes "Weapon 7".
    Lines lines;
    for (const auto& line : Take()) {
      if (line.rfind("A ", 0) == 0) lines.push_back(line.substr(2));
    }
    return lines;
  }

  ScriptedPerson* person = nullptr;
  PersonObserver* observer = nullptr;
  RecordingView* a = nullptr;
  RecordingView* b = nullptr;
};

TEST_F(PersonObserverTest, AViewAddedToAStandingArmedPersonHearsItsValuesThenItsTransformWithinAnInterval) {
  person->weapon = 7;
  person->health = 80;
  person->armor = 40;
  person->displayName = "Ann";
  person->position = Vector3(1.f, 0.f, 2.f);
  person->target = Vector3(1.f, 1.f, 12.f);
  AttachTwoViews();

  // Values come through in the first frame, one kind after another, with both views served before
  // the next kind. The transform waits for the second frame, when 0.1 s have passed.
  Step(0.05f);
  EXPECT_EQ(Take(), (Lines{"A Weapon 7", "B Weapon 7", "A Health 80", "B Health 80", "A Armor 40", "B Armor 40",
                           "A Name 'Ann'", "B Name 'Ann'"}));
  Step(0.05f);
  EXPECT_EQ(Take(), (Lines{"A Position (1,0,2)", "B Position (1,0,2)", "A Target (1,1,12)", "B Target (1,1,12)"}));
  StepFrames(10, 0.05f);
  EXPECT_EQ(Take(), Lines{}) << "nothing changed, so nothing is reported again";
}

TEST_F(PersonObserverTest, AttacksAfterTheFirstAreReportedEachAimingAtTheAttackedPointFirst) {
  person->weapon = 3;
  AttachTwoViews();
  Step();
  Take();

  // Three attacks with three different points: the first, at (10,0,0), leaves no trace in the
  // expected lines, the other two give a target and an attack each.
  const Vector3 hits[] = {{10.f, 0.f, 0.f}, {0.f, 0.f, 10.f}, {-10.f, 0.f, 0.f}};
  for (int i = 0; i < 3; ++i) {
    person->atack = i + 1;
    // Both fields move together, so the view is told the attacked point before the attack and the
    // later pushes find no other target to report.
    person->lastTarget = person->target = hits[i];
    Step();
  }
  EXPECT_EQ(TakeA(), (Lines{"Target (0,0,10)", "Atack", "Target (-10,0,0)", "Atack"}))
      << "the first index only sets the baseline";

  // The new weapon has its own counter, never used yet.
  person->weapon = 4;
  // The counter falls from 3 to 0 together with the weapon change. Neither that drop nor the
  // following step to 1 is an attack to report; 1 becomes the baseline and 2 is the first reported
  // one.
  person->atack = 0;
  Step();
  person->atack = 1;
  Step();
  EXPECT_EQ(TakeA(), (Lines{"Weapon 4"})) << "after a weapon change the next attack is again only stored";
  person->atack = 2;
  Step();
  EXPECT_EQ(TakeA(), (Lines{"Atack"})) << "the target was already at the attacked point";
}

TEST_F(PersonObserverTest, ReloadsAfterTheFirstAreReportedAndAViewAddedLaterRestartsTheBaseline) {
  person->weapon = 3;
  AttachTwoViews();
  Step();
  Take();
  // Reload 1 sets the baseline silently and reload 2 is the one reported.
  person->reload = 1;
  Step();
  person->reload = 2;
  Step();
  EXPECT_EQ(TakeA(), (Lines{"Reload"}));

  // Adding a view raises the current values again for all views, so A hears its weapon a second
  // time. Counting single lines leaves the order and the rest of the log out of the check.
  observer->AddPersonView(View("C"));
  person->reload = 3;
  Step();
  Lines lines = Take();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "A Reload"), 0) << "only stored after the new view";
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "A Weapon 3"), 1) << "every non-default value is raised again";
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "C Weapon 3"), 1);
}

TEST_F(PersonObserverTest, UnderAutomaticFireSingleAttacksAreNotReported) {
  person->weapon = 3;
  person->atack = 1;
  AttachTwoViews();
  Step();
  Take();
  person->shooting = true;
  // The counter runs from 1 to 4 during automatic fire without a single attack line. Once the fire
  // ends, the whole jump yields one "Atack", not three.
  for (int i = 2; i < 5; ++i) {
    person->atack = i;
    Step();
  }
  EXPECT_EQ(TakeA(), (Lines{"AutoShooting on"}));
  person->shooting = false;
  Step();
  EXPECT_EQ(TakeA(), (Lines{"AutoShooting off", "Atack"})) << "the counter moved on under the automatic fire";
  person->atack = 5;
  Step();
  EXPECT_EQ(TakeA(), (Lines{"Atack"}));
}

TEST_F(PersonObserverTest, SwitchingWeaponsUnderAutomaticFireReportsTheWeaponThenFireAndSpinAgain) {
  person->weapon = 3;
  person->shooting = true;
  person->spin = true;
  AttachTwoViews();
  Step();
  EXPECT_EQ(TakeA(), (Lines{"Weapon 3", "AutoShooting on", "Spin on"}));
  // The shooting and spin flags stay true throughout. They are reported again because a weapon
  // change restarts them for the views, which would otherwise keep the new weapon idle.
  person->weapon = 9;
  Step();
  EXPECT_EQ(TakeA(), (Lines{"Weapon 9", "AutoShooting on", "Spin on"}));
}

TEST_F(PersonObserverTest, WithoutAWeaponOnlyPositionCrouchHealthArmourAndNameAreReported) {
  // Everything that depends on a weapon gets a non-default value here, so its absence from the
  // result is due to the missing weapon. Armour and name keep their defaults and are therefore
  // absent as well.
  person->shooting = true;
  person->spin = true;
  person->atack = 1;
  person->reload = 1;
  person->target = Vector3(0.f, 0.f, 50.f);
  person->position = Vector3(5.f, 0.f, 0.f);
  person->crouching = true;
  person->health = 10;
  AttachTwoViews();
  Step(0.05f);
  person->atack = 2;
  person->reload = 2;
  StepFrames(3, 0.05f);
  EXPECT_EQ(TakeA(), (Lines{"Health 10", "Position (5,0,0)", "Crouching on"}));
}

TEST_F(PersonObserverTest, APersonCreepingBelowTheThresholdIsReportedEverySecondPush) {
  AttachTwoViews();
  Step(0.05f);
  Take();
  Lines expected;
  for (int push = 1; push <= 6; ++push) {
    // Each push moves 0.2 further. At 0.2 the distance to the last reported point, 0, is too
    // small; at 0.4 it is enough, and 0.4 becomes the new reference, so 0.6 is silent and 0.8 is
    // reported.
    person->position = Vector3(0.2f * push, 0.f, 0.f);
    StepFrames(2, 0.05f);
    if (push % 2 == 0) expected.push_back("Position " + Text(person->position));
  }
  EXPECT_EQ(TakeA(), expected) << "each push compares with the last reported point";
}

TEST_F(PersonObserverTest, ValueEventsFireOnlyOnARealChange) {
  person->health = 50;
  AttachTwoViews();
  Step();
  Take();
  struct Case {
    const char* what;
    void (*change)(ScriptedPerson&);
    Lines expected;
  };
  // The rows run in order on one person and build on each other: health goes 50, 50, 49, and the
  // name goes none, empty, empty, none. Moving a row changes what counts as a change.
  const Case cases[] = {
      {"the same health", [](ScriptedPerson& p) { p.health = 50; }, {}},
      {"another health", [](ScriptedPerson& p) { p.health = 49; }, {"Health 49"}},
      {"from no name to the empty name", [](ScriptedPerson& p) { p.displayName = ""; }, {"Name ''"}},
      {"the empty name again", [](ScriptedPerson& p) { p.displayName = ""; }, {}},
      {"back to no name", [](ScriptedPerson& p) { p.displayName.reset(); }, {"Name none"}},
      {"armour", [](ScriptedPerson& p) { p.armor = 5; }, {"Armor 5"}},
  };
  for (const Case& c : cases) {
    c.change(*person);
    Step();
    EXPECT_EQ(TakeA(), c.expected) << c.what;
  }
}

TEST_F(PersonObserverTest, ARemovedViewHearsNothingMoreWhileTheOtherStillDoes) {
  AttachTwoViews();
  // The log is not drained after this frame: the person still has its default values and does not
  // move, so nothing is written that could disturb the later comparison.
  Step();
  observer->RemovePersonView(a);
  person->health = 30;
  Step();
  EXPECT_EQ(Take(), (Lines{"B Health 30"}));
  ASSERT_EQ(observer->Views.size(), 2u) << "a removed view stays listed";
}

TEST_F(PersonObserverTest, ADestroyedViewThatWasNeverRemovedIsSkipped) {
  AttachTwoViews();
  Step();
  engine::Destroy(a->gameObject());
  // This frame lets the destruction take effect before the health changes, so the event meets a
  // view that is already gone. The pointer a must not be used from here on.
  Step();
  person->health = 30;
  Step();
  EXPECT_EQ(Take(), (Lines{"B Health 30"}));
}

TEST_F(PersonObserverTest, ADestroyedPersonStopsThePollAndThePushes) {
  AttachTwoViews();
  Step();
  Take();
  // The second person lives on its own object, so it can be destroyed without taking the observer
  // along.
  GameObject* other = GameObject::Create("Gone");
  auto* gone = other->AddComponent<ScriptedPerson>();
  observer->SetPersonState(gone);
  engine::Destroy(other);
  StepFrames(5, 0.05f);
  EXPECT_EQ(observer->PersonState(), nullptr);
  EXPECT_EQ(Take(), Lines{});
}

TEST_F(PersonObserverTest, OwnAndOtherListenersAreClearedTogether) {
  person->weapon = 3;
  person->shooting = true;
  AttachTwoViews();
  // Counts calls to a listener added straight to the event, not through a view. Health keeps its
  // default in the first frame, and the clearing comes before it changes, so the count stays at
  // zero.
  int hud = 0;
  observer->Events().Health.Add([&](int) { ++hud; });
  Step();
  Take();
  observer->PersonViewClear();
  person->weapon = 4;
  person->health = 1;
  Step();
  EXPECT_EQ(Take(), Lines{});
  EXPECT_EQ(hud, 0);
  // With listeners attached, a weapon change restarts the fire report. After the clearing, the
  // change from 3 to 4 no longer touches the stored value, which stays true.
  EXPECT_TRUE(observer->Events().AutoShooting.Value()) << "the weapon step went with the listeners";
}

TEST_F(PersonObserverTest, APlacedObserverTakesItsPersonAndViewsFromItsFields) {
  GameObject* go = GameObject::Create("Placed");
  auto* placedPerson = go->AddComponent<ScriptedPerson>();
  placedPerson->health = 77;
  auto* placed = go->AddComponent<PersonObserver>();
  // Neither SetPersonState nor AddPersonView is called in this test. The fields have to be filled
  // before the first frame, in which the observer picks them up.
  placed->Person = engine::Ref<engine::Component>(placedPerson);
  RecordingView* listed = View("L");
  placed->Views.emplace_back(listed);
  Step();
  EXPECT_EQ(placed->PersonState(), placedPerson);
  Lines lines = Take();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "L Health 77"), 1);
  EXPECT_EQ(placed->Views.size(), 1u) << "a listed view is not listed twice";
}

TEST_F(PersonObserverTest, ABadPlacedPersonOrViewIsLoggedAndSkipped) {
  GameObject* go = GameObject::Create("Placed");
  auto* placed = go->AddComponent<PersonObserver>();
  // The view is a component, so it fits the type of the Person field, but it does not supply a
  // person's state. The transform below is likewise a component that is no view.
  RecordingView* notAPerson = View("X");
  placed->Person = engine::Ref<engine::Component>(notAPerson);
  placed->Views.emplace_back(notAPerson->gameObject()->transform());
  StepFrames(5, 0.05f);
  EXPECT_TRUE(HasLog(engine::LogType::Error, "is not a person state"));
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "is not a person view"));
  EXPECT_EQ(placed->PersonState(), nullptr);
}

TEST_F(PersonObserverTest, PushesStopWhileTheObjectIsInactiveAndResumeAfterwards) {
  AttachTwoViews();
  Step(0.05f);
  observer->gameObject()->SetActive(false);
  person->position = Vector3(3.f, 0.f, 0.f);
  // Four frames of 0.05 s are longer than the 0.1 s after which an active observer has pushed in
  // the first test, so the silence comes from the inactive object.
  StepFrames(4, 0.05f);
  EXPECT_EQ(Take(), Lines{});
  observer->gameObject()->SetActive(true);
  // The move made during the pause is not lost: the next push compares with the last reported
  // point and finds the person 3 away from it.
  StepFrames(3, 0.05f);
  EXPECT_EQ(TakeA(), (Lines{"Position (3,0,0)"}));
}

}  // namespace
