/*
 * Checks which footstep clip is chosen for a surface tag and in what order clips follow each
 * other. The tests fill the list of records, set a tag, then call either the plain step or the
 * reset, and read the chosen clip back from the audio source. Both calls share the order of the
 * clips inside the current record, which each step changes. Missing records, clips or sources must
 * end in silence without an error.
 */
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/audio/AudioClip.h"
#include "platform/audio/AudioSource.h"
#include "platform/core/GameObject.h"
#include "player/FootSteps.h"
#include "tests/support/EngineFixture.h"

namespace {

class FootStepsTest : public testsupport::EngineTest {
 protected:
  FootStepsTest() {
    GameObject* go = engine::GameObject::Create("Player");
    steps = go->AddComponent<FootSteps>();
    source = go->AddComponent<engine::AudioSource>();
    // Without this the source could start by itself, and the isPlaying checks would no longer
    // speak for the footsteps.
    source->SetPlayOnAwake(false);
  }
  using GameObject = engine::GameObject;

  // The fixture owns the clips through unique_ptr, so the returned pointers stay valid while the
  // vector grows and until the test ends.
  engine::AudioClip* Clip(const std::string& name) {
    _clips.push_back(std::make_unique<engine::AudioClip>(name, 0.3f));
    return _clips.back().get();
  }
  FootSteps::Footsteps Record(const std::string& tag, std::vector<std::string> clips) {
    FootSteps::Footsteps record{tag, {}};
    for (const std::string& name : clips) record.StepSounds.push_back(Clip(name));
    return record;
  }
  std::string Played() const { return source->clip() != nullptr ? source->clip()->name() : ""; }
  // The clips of `plays` steps, in order.
  std::vector<std::string> Walk(int plays) {
    std::vector<std::string> names;
    for (int i = 0; i < plays; ++i) {
      // Clearing the clip first makes a step that sets none show up as an empty name instead of
      // the previous step's clip.
      source->SetClip(nullptr);
      steps->PlayFootstepSounds(source);
      names.push_back(Played());
    }
    return names;
  }

  FootSteps* steps = nullptr;
  engine::AudioSource* source = nullptr;

 private:
  std::vector<std::unique_ptr<engine::AudioClip>> _clips;
};

TEST_F(FootStepsTest, ATagSelectsItsFirstRecordOrElseTheFirstOfTheList) {
  steps->footsteps = {Record("Untagged", {"u"}), Record("Metal", {"m1"}), Record("Grass", {"g"}),
                      Record("Metal", {"m2"})};
  struct Case {
    const char* tag;
    const char* clip;
  };
  // Two records share the tag Metal and the earlier one wins, giving m1. Wood and the empty tag
  // match no record and fall back to u. Metal comes again at the end to show that a fallback
  // leaves nothing behind.
  const Case cases[] = {{"Metal", "m1"}, {"Grass", "g"}, {"Wood", "u"}, {"", "u"}, {"Metal", "m1"}};
  for (const Case& c : cases) {
    steps->SetSurfaceTag(c.tag);
    EXPECT_EQ(steps->SurfaceTag(), c.tag);
    steps->ResetFootstepSounds(source);
    EXPECT_EQ(Played(), c.clip) << c.tag;
  }
}

TEST_F(FootStepsTest, BeforeAnySurfaceTheFirstRecordPlays) {
  steps->footsteps = {Record("Grass", {"g1", "g2"}), Record("Metal", {"m1", "m2"})};
  // rfind with position 0 can match only at the start, so this asks whether the name begins with
  // g.
  for (const std::string& name : Walk(6)) EXPECT_EQ(name.rfind('g', 0), 0u) << name;
}

TEST_F(FootStepsTest, NoClipIsPlayedTwiceInARowAndEveryOtherOneComesUp) {
  // With two clips the rule forces strict alternation, the tightest case. With more, 300 steps
  // leave ample room for each clip to turn up.
  for (int count : {2, 3, 5}) {
    SCOPED_TRACE(testing::Message() << count << " clips");
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back("c" + std::to_string(i));
    steps->footsteps = {Record("Metal", names)};
    steps->SetSurfaceTag("Metal");
    std::vector<std::string> played = Walk(300);
    for (std::size_t i = 1; i < played.size(); ++i) ASSERT_NE(played[i], played[i - 1]) << "step " << i;
    std::set<std::string> distinct(played.begin(), played.end());
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(count));
    // The record still holds each clip once.
    std::set<std::string> held;
    for (const auto& clip : steps->CurrentFootsteps()->StepSounds) held.insert(clip->name());
    EXPECT_EQ(held.size(), static_cast<std::size_t>(count));
  }
}

TEST_F(FootStepsTest, ASingleClipPlaysEveryStep) {
  steps->footsteps = {Record("Metal", {"only"})};
  for (const std::string& name : Walk(4)) EXPECT_EQ(name, "only");
}

TEST_F(FootStepsTest, AResetPlaysTheFirstClipOfTheCurrentOrder) {
  steps->footsteps = {Record("Metal", {"a", "b", "c"})};
  steps->SetSurfaceTag("Metal");
  Walk(1);
  // Walk leaves its last clip on the source, so it must be read before the reset overwrites it.
  std::string last = Played();
  steps->ResetFootstepSounds(source);
  // The step just played was moved to the front.
  EXPECT_EQ(Played(), last);
  EXPECT_EQ(steps->CurrentFootsteps()->StepSounds[0]->name(), last);
}

TEST_F(FootStepsTest, NothingToPlayPlaysNothing) {
  // No records, an empty record, a missing clip, no source.
  steps->PlayFootstepSounds(source);
  steps->ResetFootstepSounds(source);
  EXPECT_FALSE(source->isPlaying());
  steps->footsteps = {Record("Metal", {})};
  steps->SetSurfaceTag("Metal");
  steps->PlayFootstepSounds(source);
  steps->ResetFootstepSounds(source);
  EXPECT_FALSE(source->isPlaying());
  // The tag is still Metal from above, so this record is found and the null clips themselves are
  // put to the test.
  steps->footsteps = {FootSteps::Footsteps{"Metal", {nullptr, nullptr}}};
  steps->PlayFootstepSounds(source);
  steps->ResetFootstepSounds(source);
  EXPECT_FALSE(source->isPlaying());
  steps->PlayFootstepSounds(nullptr);
  EXPECT_EQ(logs().ErrorCount(), 0);
}

}  // namespace
