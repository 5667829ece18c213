/*
 * Checks how a unit's sounds get their packs and cool-downs from a JSON document, and when
 * breathing, pain and anger may be heard. The fixture builds a scripts root with hit points and a
 * controller; a test first adds its sounds as children, then Init stores the document and hands
 * its name to the controller. From then on time moves in fixed steps, and the expected starts
 * follow from the breathing loop's one pass a second, the clip length and the cool-down. The
 * server and client roles are static, so the constructor sets them and the destructor clears them
 * for whatever runs next.
 */
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/GameObject.h"
#include "platform/core/Random.h"
#include "tests/support/EngineFixture.h"
#include "tests/units/framework/UnitAnimationSoundDocument.h"
#include "units/AbstractHitPoints.h"
#include "units/framework/Unit.h"
#include "units/framework/UnitCommonData.h"
#include "units/framework/UnitSound.h"
#include "units/framework/UnitSoundController.h"
#include "units/framework/UnitSoundPack.h"

namespace {

using Json = nlohmann::json;
using UniUnit::UnitSound;
using UniUnit::UnitSoundController;
using UniUnit::UnitSoundPack;

// Twenty steps make a second, so a clip of 0.5 s lasts ten of them.
constexpr float kFrame = 0.05f;

// A unit's scripts root with a sound controller and hit points, and one child object per sound.
class UnitSoundTest : public testsupport::EngineTest {
 protected:
  // These two vectors own the clips and packs, while the list and the packs' entries merely point
  // at them. Growing a vector moves the unique_ptr and not the object, so those pointers stay
  // valid.
  std::vector<std::unique_ptr<engine::AudioClip>> clips;
  std::vector<std::unique_ptr<UnitSoundPack>> packs;
  UniUnit::UnitSoundPackList list;
  // Must be declared before the two components below, since members are initialised in order and
  // both are added to this object.
  engine::GameObject* scripts = engine::GameObject::Create("scripts");
  SimpleHitPoints* hitPoints = scripts->AddComponent<SimpleHitPoints>();
  UnitSoundController* controller = scripts->AddComponent<UnitSoundController>();

  UnitSoundTest() {
    // A client unless a test says otherwise; the roles are shared by every unit.
    UniUnit::Unit::isServerMode = false;
    UniUnit::Unit::isClientMode = true;
    // The order matters: tests reach packs by index, with breath at 0, anger at 2, steps at 3 and
    // the empty pack at 4.
    AddPack("breath_pack", {"breath_a", "breath_b"}, 0.5f);
    AddPack("pain_pack", {"pain"}, 0.5f);
    AddPack("anger_pack", {"anger"}, 0.5f);
    AddPack("steps_pack", {"step"}, 0.2f);
    AddPack("empty_pack", {}, 0.f);
  }
  ~UnitSoundTest() override {
    UniUnit::Unit::isServerMode = false;
    UniUnit::Unit::isClientMode = false;
  }

  void AddPack(const char* name, std::vector<const char*> clipNames, float length) {
    auto pack = std::make_unique<UnitSoundPack>(name);
    for (const char* clipName : clipNames) {
      clips.push_back(std::make_unique<engine::AudioClip>(clipName, length));
      pack->sounds.emplace_back(clips.back().get());
    }
    list.packs.emplace_back(pack.get());
    packs.push_back(std::move(pack));
  }
  UnitSound* AddSound(const char* kind, bool playOnAwake = false) {
    engine::GameObject* object = engine::GameObject::Create(kind, scripts->transform());
    // The source's own start is switched off so that playback comes from UnitSound or from an
    // explicit call in a test.
    object->AddComponent<engine::AudioSource>()->SetPlayOnAwake(false);
    auto* sound = object->AddComponent<UnitSound>();
    sound->soundType = kind;
    sound->playOnAwake = playOnAwake;
    return sound;
  }
  static Json Kind(const char* pack, float cdMin, float cdMax) {
    return Json{{"pack_name", pack}, {"cd_min", cdMin}, {"cd_max", cdMax}};
  }
  static Json AllKinds() {
    // Only anger has a cool-down here; the other kinds may play again as soon as the remaining
    // rules allow.
    return Json{{"FOOTSTEPS", Kind("steps_pack", 0.f, 0.f)},
                {"BREATH", Kind("breath_pack", 0.f, 0.f)},
                {"PAIN", Kind("pain_pack", 0.f, 0.f)},
                {"ANGER", Kind("anger_pack", 3.f, 3.f)}};
  }
  // The name contains the suite and the test, so a document stored by one test is not picked up by
  // another.
  static std::string UnitName() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return std::string("Sound_") + info->test_suite_name() + "." + info->name();
  }
  void Init(const Json& sound) {
    // The document has to be stored first, because the controller looks it up by name during its
    // Init.
    testsupport::StoreUnitDocument(UnitName(), Json{{"type", "GENERIC"}, {"may_fall", false}, {"packs", {}}}, sound);
    controller->Init(UnitName(), &list, hitPoints);
  }
  // Steps `seconds` and counts, per sound, how often its source started playing.
  std::vector<int> CountStarts(const std::vector<UnitSound*>& sounds, float seconds,
                               const std::function<void()>& eachFrame = {}) {
    // Counts changes from silent to playing as seen once per step. A sound that ends and restarts
    // between two looks is therefore not counted again.
    std::vector<int> starts(sounds.size(), 0);
    std::vector<bool> was(sounds.size(), false);
    // A sound already playing on entry is not counted as a start.
    for (std::size_t i = 0; i < sounds.size(); ++i) was[i] = sounds[i]->audioSource()->isPlaying();
    // Adding 0.5 rounds to the nearest step count, so that 0.8 s gives 16 steps even if the
    // division lands just below 16.
    for (int frame = 0; frame < static_cast<int>(seconds / kFrame + 0.5f); ++frame) {
      // Runs before the step, so a sound it starts is noticed in the same round.
      if (eachFrame) eachFrame();
      Step(kFrame);
      for (std::size_t i = 0; i < sounds.size(); ++i) {
        bool now = sounds[i]->audioSource()->isPlaying();
        if (now && !was[i]) ++starts[i];
        was[i] = now;
      }
    }
    return starts;
  }
};

TEST_F(UnitSoundTest, EverySoundOfAKindTakesItsPackAndCoolDownAndTheFirstIsAddressedByKind) {
  UnitSound* breathA = AddSound("BREATH");
  UnitSound* breathB = AddSound("BREATH");
  UnitSound* pain = AddSound("PAIN");
  UnitSound* anger = AddSound("ANGER");
  UnitSound* steps = AddSound("FOOTSTEPS");
  UnitSound* other = AddSound("GROWL");
  Json sound = AllKinds();
  // Both BREATH sounds must receive these bounds, PAIN names a pack that is not in the list, and
  // ANGER loses its entry altogether.
  sound["BREATH"] = Kind("breath_pack", 1.f, 2.f);
  sound["PAIN"] = Kind("no_such_pack", 0.5f, 0.5f);
  sound.erase("ANGER");
  Init(sound);

  EXPECT_EQ(breathA->unitSoundPack.get(), list.packs[0].get());
  EXPECT_EQ(breathB->unitSoundPack.get(), list.packs[0].get());
  EXPECT_EQ(breathB->culldownTimeMin(), 1.f);
  EXPECT_EQ(breathB->culldownTimeMax(), 2.f);
  EXPECT_EQ(steps->unitSoundPack.get(), list.packs[3].get());
  // A pack no asset bears, or a kind the document lacks, leaves the sound silent.
  EXPECT_EQ(pain->unitSoundPack.get(), nullptr);
  EXPECT_EQ(anger->unitSoundPack.get(), nullptr);
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "no sound pack \"no_such_pack\" for \"PAIN\""));
  EXPECT_TRUE(HasLog(engine::LogType::Warning, "no \"ANGER\" entry"));
  EXPECT_EQ(other->unitSoundPack.get(), nullptr);
  // Sounds left without a pack still count among the controller's sounds.
  EXPECT_EQ(controller->GetAllSounds().size(), 6u);
  EXPECT_EQ(controller->GetUnitSounds({"BREATH", "PAIN"}), (std::vector<UnitSound*>{breathA, breathB, pain}));

  // The first BREATH answers for the kind.
  StepFrames(2, kFrame);
  // Silences the vital sounds first, so that what is heard next comes from the call by kind.
  controller->StopVitalSounds(true);
  controller->PlaySound("BREATH");
  EXPECT_TRUE(breathA->audioSource()->isPlaying());
  EXPECT_FALSE(breathB->audioSource()->isPlaying());
  EXPECT_TRUE(controller->IsSoundPlaying("BREATH"));
  controller->StopSound("BREATH");
  EXPECT_FALSE(controller->IsSoundPlaying("BREATH"));
  // Kinds nobody configured do nothing and say nothing.
  logs().Clear();
  // Init left warnings about PAIN and ANGER, so the log was emptied for the count of 0 below to
  // speak for these calls alone.
  controller->PlaySound("GROWL");
  controller->StopSound("NOPE");
  EXPECT_FALSE(controller->IsSoundPlaying("GROWL"));
  EXPECT_FALSE(other->audioSource()->isPlaying());
  EXPECT_EQ(logs().entries().size(), 0u);
}

TEST_F(UnitSoundTest, BreathingWaitsForItsCoolDownCountedOnlyWhileSilent) {
  UnitSound* breath = AddSound("BREATH");
  Json sound = AllKinds();
  sound["BREATH"] = Kind("breath_pack", 2.f, 2.f);
  Init(sound);
  // The loop's first pass comes before a silent frame: nothing. At 1 s it breathes for 0.5 s,
  // then 2 s of silence: the passes at 2 s and 3 s wait, the one at 4 s breathes.
  std::vector<float> startedAt;
  float now = 0.f;
  bool was = false;
  // 100 steps cover 5 s. After the breath at 4 s the next could come no earlier than 6.5 s, so
  // exactly two starts fit.
  for (int frame = 0; frame < 100; ++frame) {
    Step(kFrame);
    now += kFrame;
    bool playing = breath->audioSource()->isPlaying();
    if (playing && !was) startedAt.push_back(now);
    was = playing;
  }
  ASSERT_EQ(startedAt.size(), 2u);
  // The tolerance is slightly more than one step of 0.05 s, as a start is noticed only at the end
  // of a step.
  EXPECT_NEAR(startedAt[0], 1.f, 0.06f);
  // At the 3 s pass the sound has been silent for just 1.5 s. Had the cool-down run from the start
  // of the breath at 1 s, it would already have been over.
  EXPECT_NEAR(startedAt[1], 4.f, 0.06f);
}

TEST_F(UnitSoundTest, AnEmptyPackPlaysNothingButStillStartsTheCoolDown) {
  UnitSound* anger = AddSound("ANGER");
  Json sound = AllKinds();
  sound["ANGER"] = Kind("empty_pack", 1.f, 1.f);
  Init(sound);
  // A fresh sound cannot play until a silent frame has passed; without this step the request would
  // be refused before it reached the empty pack.
  Step(kFrame);
  controller->PlayAnger();
  Step(kFrame);
  EXPECT_FALSE(anger->audioSource()->isPlaying());
  EXPECT_FALSE(anger->CanPlay());
  // Clips arrive: the cool-down of 1 s must first run out.
  packs[4]->sounds.emplace_back(clips[0].get());
  auto playAnger = [&] { controller->PlayAnger(); };
  // These 16 steps end about 0.85 s after the request, still inside the cool-down of 1 s.
  EXPECT_EQ(CountStarts({anger}, 0.8f, playAnger)[0], 0);
  // The cool-down ends during this half second, and the 0.5 s clip outlasts what remains of it, so
  // there is one start and no second.
  EXPECT_EQ(CountStarts({anger}, 0.5f, playAnger)[0], 1);
}

TEST_F(UnitSoundTest, PainSilencesAngerAndTheNextBreathingPass) {
  UnitSound* breath = AddSound("BREATH");
  UnitSound* pain = AddSound("PAIN");
  UnitSound* anger = AddSound("ANGER");
  Json sound = AllKinds();
  sound["PAIN"] = Kind("pain_pack", 0.f, 0.f);
  // No cool-down holds the anger back: only the pain does.
  sound["ANGER"] = Kind("anger_pack", 0.f, 0.f);
  Init(sound);
  StepFrames(21, kFrame);  // the pass at 1 s breathes
  ASSERT_TRUE(breath->audioSource()->isPlaying());
  controller->PlayAnger();
  EXPECT_TRUE(anger->audioSource()->isPlaying());
  controller->PlayPain();
  // No step lies between the request and this check: pain has to stop anger within the call
  // itself.
  EXPECT_FALSE(anger->audioSource()->isPlaying());
  EXPECT_TRUE(pain->audioSource()->isPlaying());
  // Anger cannot start over pain.
  StepFrames(1, kFrame);
  // CanPlay is true, so the sound itself is ready and the refusal below can come only from the
  // pain still playing.
  ASSERT_TRUE(anger->CanPlay());
  controller->PlayAnger();
  EXPECT_FALSE(anger->audioSource()->isPlaying());

  // Breathing and pain both last 0.5 s: restart both just before the pass at 2 s.
  StepFrames(16, kFrame);
  ASSERT_FALSE(breath->audioSource()->isPlaying());
  // Started on the sources directly, past the controller's rules. It is now about 1.9 s, so both
  // clips would run to about 2.4 s if left alone.
  breath->audioSource()->Play();
  pain->audioSource()->Play();
  // Four steps lead to about 2.1 s, past the pass at 2 s but well before either clip ends by
  // itself.
  StepFrames(4, kFrame);
  EXPECT_TRUE(pain->audioSource()->isPlaying());
  EXPECT_FALSE(breath->audioSource()->isPlaying()) << "the pass during pain stops the breathing";
}

TEST_F(UnitSoundTest, TwoBreathingSoundsTakeTurnsAtRandomAndNeverSoundTogether) {
  UnitSound* first = AddSound("BREATH");
  UnitSound* second = AddSound("BREATH");
  // A fixed seed makes the random choice between the two sounds repeat from run to run.
  engine::Random::Generator().seed(11);
  Init(AllKinds());
  auto starts = CountStarts({first, second}, 40.f, [&] {
    EXPECT_FALSE(first->audioSource()->isPlaying() && second->audioSource()->isPlaying());
  });
  // A loose bound: an even split of some 40 breaths would give each sound about 20.
  EXPECT_GT(starts[0], 5);
  EXPECT_GT(starts[1], 5);
  // A breath each pass once the first silent frame has passed: 39 or 40 in 40 s.
  EXPECT_GE(starts[0] + starts[1], 38);
  EXPECT_LE(starts[0] + starts[1], 40);
}

TEST_F(UnitSoundTest, EachActivationRunsExactlyOneBreathingLoopAndADeathStopsIt) {
  UnitSound* breath = AddSound("BREATH");
  Init(AllKinds());
  StepFrames(10, kFrame);  // half a second: a second loop would breathe half-way between passes
  controller->DisableSound();
  EXPECT_FALSE(controller->initialized());
  // Three seconds would hold several passes of a loop that had survived the deactivation.
  EXPECT_EQ(CountStarts({breath}, 3.f)[0], 0);

  controller->Init(UnitName(), &list, hitPoints);
  StepFrames(10, kFrame);
  controller->Init(UnitName(), &list, hitPoints);  // twice, without a deactivation between
  // One loop breathes once a second (0.5 s on, 0.5 s off); two would start twice as often.
  EXPECT_EQ(CountStarts({breath}, 4.f)[0], 4);

  hitPoints->OnDead.Invoke(DamageImpact{});
  StepFrames(1, kFrame);
  EXPECT_FALSE(breath->audioSource()->isPlaying());
  EXPECT_EQ(CountStarts({breath}, 3.f)[0], 0);

  // Deactivated after death, then active again: breathing comes back, at once as the sound has
  // long been silent.
  controller->DisableSound();
  controller->Init(UnitName(), &list, hitPoints);
  // Checked before any step, so the first pass must run within Init and not a second later.
  EXPECT_TRUE(breath->audioSource()->isPlaying());
  // The breath begun in Init is already playing and is not counted, which leaves the passes at 1 s
  // and 2 s.
  EXPECT_EQ(CountStarts({breath}, 2.5f)[0], 2);
  EXPECT_EQ(logs().ErrorCount(), 0);
}

TEST_F(UnitSoundTest, HitPointsThatOutliveTheControllerDoNotCallIntoIt) {
  AddSound("BREATH");
  Init(AllKinds());
  // Removes the controller at once but leaves the hit points on the same object, so a subscription
  // that was not withdrawn would call into a destroyed component.
  engine::DestroyImmediate(controller);
  hitPoints->OnDead.Invoke(DamageImpact{});
  StepFrames(2, kFrame);
  EXPECT_EQ(logs().ErrorCount(), 0);
}

// The expected result follows the client flag: a host is a server as well, yet it plays.
struct RoleCase {
  const char* name;
  bool server;
  bool client;
  bool plays;
};

class UnitSoundRoles : public UnitSoundTest, public ::testing::WithParamInterface<RoleCase> {};

TEST_P(UnitSoundRoles, ADedicatedServerPlaysNothingAndKeepsNoSoundTicking) {
  const RoleCase& c = GetParam();
  // Replaces the fixture's client default before the sounds are added and the controller is
  // initialised.
  UniUnit::Unit::isServerMode = c.server;
  UniUnit::Unit::isClientMode = c.client;
  std::vector<UnitSound*> sounds = {AddSound("BREATH"), AddSound("PAIN"), AddSound("ANGER"),
                                    AddSound("FOOTSTEPS", true)};
  Init(AllKinds());
  auto starts = CountStarts(sounds, 3.f, [&] {
    controller->PlayAnger();
    controller->PlaySound("FOOTSTEPS");
  });
  // Kept out of the counted stretch because pain would silence the anger and breathing being
  // counted there.
  controller->PlayPain();
  int total = 0;
  for (int n : starts) total += n;
  total += controller->IsSoundPlaying("PAIN") ? 1 : 0;
  EXPECT_EQ(total > 0, c.plays);
  // A sound that plays when enabled stays quiet too.
  scripts->SetActive(false);
  // Switching the root off and on enables the sounds anew, which is the moment a play-on-awake
  // sound starts.
  scripts->SetActive(true);
  // Index 3 is FOOTSTEPS, the one sound added with playOnAwake. Its start shows up as a one-shot
  // and not as a playing clip.
  EXPECT_EQ(sounds[3]->audioSource()->oneShotCount() > 0, c.plays);
  for (UnitSound* sound : sounds) EXPECT_EQ(sound->enabled(), c.plays) << sound->soundType;
  // Where sound is played, the breathing loop must also have come through the root being switched
  // off and on.
  EXPECT_EQ(controller->vitalLoopRunning(), c.plays);
}

INSTANTIATE_TEST_SUITE_P(Peers, UnitSoundRoles,
                         ::testing::Values(RoleCase{"DedicatedServer", true, false, false},
                                           RoleCase{"Host", true, true, true}, RoleCase{"Client", false, true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(UnitSoundTest, AOneShotSoundsOverThePlayingClipWithoutACoolDown) {
  UnitSound* steps = AddSound("FOOTSTEPS");
  Init(AllKinds());
  steps->PlayOneShot();
  steps->PlayOneShot();
  EXPECT_EQ(steps->audioSource()->oneShotCount(), 2);
  // The source's playing state covers its main clip, so one-shots leave it false.
  EXPECT_FALSE(steps->audioSource()->isPlaying());
  EXPECT_EQ(steps->CanPlay(), false);  // untouched: still the fresh 0
}

TEST_F(UnitSoundTest, ASoundWithoutASourceNeverPlays) {
  engine::GameObject* bare = engine::GameObject::Create("bare", scripts->transform());
  auto* sound = bare->AddComponent<UnitSound>();
  sound->soundType = "ANGER";
  // The pack is assigned by hand because Init is not called here; the missing audio source is then
  // the only thing the sound lacks.
  sound->unitSoundPack = list.packs[2].get();
  StepFrames(3, kFrame);
  // Without a source the sound reports that it is playing, so code that waits for silence never
  // tries to start it.
  EXPECT_TRUE(sound->IsPlaying());
  sound->Play();
  sound->PlayOneShot();
  sound->Stop();
  EXPECT_EQ(logs().ErrorCount(), 0);
}

TEST_F(UnitSoundTest, CoolDownBoundsThatAreNoNumberOrOutOfOrderAreMadeUsable) {
  constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
  constexpr float kInf = std::numeric_limits<float>::infinity();
  struct Case {
    float min, max, wantMin, wantMax;
  };
  UnitSound* sound = AddSound("ANGER");
  // NaN as the lower bound becomes 0 and as the upper bound becomes the lower one. For -1 and
  // infinity the lower is raised to 0 and the upper follows it to 0; for 3 and 1 the upper is
  // lifted to 3.
  for (const Case& c : {Case{1.f, 2.f, 1.f, 2.f}, Case{kNaN, 2.f, 0.f, 2.f}, Case{1.f, kNaN, 1.f, 1.f},
                        Case{-1.f, kInf, 0.f, 0.f}, Case{3.f, 1.f, 3.f, 3.f}}) {
    // One sound serves all cases, so each call must overwrite both bounds left by the previous
    // one.
    sound->SetCulldownTime(c.min, c.max);
    EXPECT_EQ(sound->culldownTimeMin(), c.wantMin) << c.min << " " << c.max;
    EXPECT_EQ(sound->culldownTimeMax(), c.wantMax) << c.min << " " << c.max;
  }
}

TEST_F(UnitSoundTest, AUnitWithoutADocumentSetsNothingUp) {
  UnitSound* breath = AddSound("BREATH");
  // Calls the controller directly, as the fixture's own Init would store a document under this
  // name first.
  controller->Init(UnitName(), &list, hitPoints);
  EXPECT_FALSE(controller->initialized());
  EXPECT_TRUE(HasLog(engine::LogType::Error, "no \"sound\" section"));
  EXPECT_EQ(CountStarts({breath}, 2.f)[0], 0);
}

}  // namespace
