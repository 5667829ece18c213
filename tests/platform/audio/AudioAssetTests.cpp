/*
 * Loads audio clips and mixers from fixture files through Resources, builds a few in code, and
 * checks both the values read back and the log lines left behind. A clip file that can be read but
 * has an unusable length still gives a clip, of length 0, with a warning; a file that cannot be
 * used as a document gives null. The table tests that count log lines clear the log before each
 * row, so a count belongs to that row alone. The mixer tests share one fixture mixer by path, and
 * rely on the AudioTest fixture clearing Resources around each test.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "platform/audio/AudioMixer.h"
#include "tests/platform/audio/AudioFixture.h"

namespace audiotest {
namespace {

using engine::AudioClip;
using engine::AudioMixer;
using engine::LogType;
using engine::Resources;

// One clip file and what loading it must give. A null warning is strict: the load must leave no
// log line of any type.
struct ClipCase {
  const char* path;
  const char* name;
  float length;
  const char* warning;  // a line expected, or null
};

TEST_F(AudioTest, ClipFilesGiveTheirLengthAndAnUnusableLengthPlaysAsZero) {
  const ClipCase cases[] = {
      {"Audio/Click", "Click", 0.25f, nullptr},
      {"Audio/Unnamed", "Unnamed", 3.f, nullptr},
      {"Audio/NoLength", "NoLength", 0.f, "AudioClip \"NoLength\": no length in seconds"},
      {"Audio/Negative", "Negative", 0.f, "AudioClip \"Negative\": length -2 is not a length"},
      {"Audio/TooLong", "TooLong", 0.f, "AudioClip \"TooLong\": length 1000000000000 is not a length"},
      {"Audio/TextLength", "TextLength", 0.f, "AudioClip \"TextLength\": no length in seconds"},
  };
  for (const ClipCase& c : cases) {
    SCOPED_TRACE(c.path);
    // Without this a line from an earlier row would break the empty-log check of a later one.
    logs().Clear();
    AudioClip* clip = Resources::Load<AudioClip>(c.path);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->name(), c.name);
    EXPECT_FLOAT_EQ(clip->length(), c.length);
    // The warning must come exactly once, so a length reported both while reading and while
    // building the clip would fail here.
    if (c.warning != nullptr) {
      EXPECT_EQ(logs().Count(LogType::Warning, c.warning), 1) << ::testing::PrintToString(logs().messages());
    } else {
      EXPECT_TRUE(logs().messages().empty()) << ::testing::PrintToString(logs().messages());
    }
  }
  // The loop has already asserted that this path loads, so the pointer is used unchecked. Channels
  // and frequency have no column in the table and are read for this clip only.
  AudioClip* click = Resources::Load<AudioClip>("Audio/Click");
  EXPECT_EQ(click->channels(), 2);
  EXPECT_EQ(click->frequency(), 48000);
}

TEST_F(AudioTest, ClipFilesThatAreNoClipDocumentLoadNothingWithALine) {
  for (const char* path : {"Audio/Broken", "Audio/NotAnObject", "Audio/BadChannels", "Audio/Missing"}) {
    SCOPED_TRACE(path);
    logs().Clear();
    EXPECT_EQ(Resources::Load<AudioClip>(path), nullptr);
    // The absent file only has to give null; its log lines are left open. The std::string makes
    // this a comparison of text rather than of pointers.
    if (std::string(path) != "Audio/Missing") {
      EXPECT_EQ(logs().ErrorCount(), 1) << ::testing::PrintToString(logs().messages());
    }
  }
}

TEST_F(AudioTest, AClipMadeInCodeIsCheckedLikeAFile) {
  // NaN fails every ordered comparison, so a test such as "less than 0" alone would let it
  // through. The result must be exactly 0.
  AudioClip nan("Nan", std::numeric_limits<float>::quiet_NaN());
  EXPECT_EQ(nan.length(), 0.f);
  EXPECT_TRUE(HasLog(LogType::Warning, "AudioClip \"Nan\": length nan is not a length"));
}

TEST_F(AudioTest, MixerParametersAreSetReadAndClearedInDecibelsWithinTheirRange) {
  auto* mixer = Resources::Load<AudioMixer>("Audio/TestMixer");
  ASSERT_NE(mixer, nullptr);
  EXPECT_EQ(mixer->name(), "TestMixer");

  struct Case {
    const char* parameter;
    float set;
    float read;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // The rows run in order on one mixer. Volumes are held to -80 to 20 and the pitch to 0.5 to 2:
  // 35 reads back as 20, a pitch of 0 as 0.5, and -13.862944 comes back as it went in. SetFloat
  // returns true even when it had to clamp.
  const Case cases[] = {
      {"music_volume", -13.862944f, -13.862944f},
      {"music_volume", -inf, -80.f},  // the floor, never minus infinity
      {"music_volume", -92.1034f, -80.f},
      {"music_volume", 35.f, 20.f},
      {"music_volume", inf, 20.f},
      {"sfx_volume", 0.f, 0.f},
      {"pitch_shift", 3.f, 2.f},
      {"pitch_shift", 0.f, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.parameter << " " << c.set);
    EXPECT_TRUE(mixer->SetFloat(c.parameter, c.set));
    // 123 lies outside both ranges, so a GetFloat that returned true without writing would show.
    float value = 123.f;
    EXPECT_TRUE(mixer->GetFloat(c.parameter, value));
    EXPECT_FLOAT_EQ(value, c.read);
  }

  float value = 0.f;
  // The table left this parameter at 0, so reading -10 proves that clearing goes back to the
  // default and does not keep the last value set.
  EXPECT_TRUE(mixer->ClearFloat("sfx_volume"));
  ASSERT_TRUE(mixer->GetFloat("sfx_volume", value));
  EXPECT_FLOAT_EQ(value, -10.f);  // its default
  // NaN is refused, not clamped: the call returns false and the value stays at -10.
  EXPECT_FALSE(mixer->SetFloat("sfx_volume", std::numeric_limits<float>::quiet_NaN()));
  ASSERT_TRUE(mixer->GetFloat("sfx_volume", value));
  EXPECT_FLOAT_EQ(value, -10.f);
  EXPECT_TRUE(HasLog(LogType::Warning, "\"sfx_volume\" set to NaN"));
  EXPECT_EQ(logs().ErrorCount(), 0);
}

TEST_F(AudioTest, AnUnknownParameterIsRefusedWithOneLinePerName) {
  auto* mixer = Resources::Load<AudioMixer>("Audio/TestMixer");
  ASSERT_NE(mixer, nullptr);
  // 7 is a marker: a failed GetFloat must leave the caller's variable alone.
  float value = 7.f;
  // Nine refused calls, through three methods, may log one line between them, so the record of
  // names already reported has to be shared by all three.
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(mixer->SetFloat("master_volume", -3.f));
    EXPECT_FALSE(mixer->GetFloat("master_volume", value));
    EXPECT_FALSE(mixer->ClearFloat("master_volume"));
  }
  EXPECT_EQ(value, 7.f);
  EXPECT_EQ(logs().Count(LogType::Warning, "AudioMixer \"TestMixer\": no exposed parameter \"master_volume\""), 1);
  EXPECT_FALSE(mixer->GetFloat("other", value));
  EXPECT_EQ(logs().Count(LogType::Warning, "no exposed parameter \"other\""), 1);
}

TEST_F(AudioTest, GroupsAreFoundByAnyPartOfTheirPathInTreeOrder) {
  auto* mixer = Resources::Load<AudioMixer>("Audio/TestMixer");
  ASSERT_NE(mixer, nullptr);
  struct Case {
    const char* subPath;
    std::vector<std::string> paths;
  };
  // The text is matched against the whole path, so "SFX" also finds Master/SFX/Steps, "Master/Mu"
  // may cross a separator and stop inside a name, and the empty text finds every group. A parent
  // comes before its children.
  const Case cases[] = {
      {"SFX", {"Master/SFX", "Master/SFX/Steps"}},
      {"UI", {"Master/UI"}},
      {"Steps", {"Master/SFX/Steps"}},
      {"Master/Mu", {"Master/Music"}},
      {"", {"Master", "Master/Music", "Master/SFX", "Master/SFX/Steps", "Master/UI"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.subPath);
    std::vector<std::string> paths;
    for (auto* group : mixer->FindMatchingGroups(c.subPath)) {
      paths.push_back(group->path());
      EXPECT_EQ(group->audioMixer(), mixer);
    }
    EXPECT_EQ(paths, c.paths);
  }
  EXPECT_EQ(mixer->FindMatchingGroups("SFX").front()->name(), "SFX");
  EXPECT_TRUE(logs().messages().empty());

  // Asked twice on purpose: the second miss must not add a second line.
  EXPECT_TRUE(mixer->FindMatchingGroups("Voice").empty());
  EXPECT_TRUE(mixer->FindMatchingGroups("Voice").empty());
  EXPECT_EQ(logs().Count(LogType::Warning, "AudioMixer \"TestMixer\": no group \"Voice\""), 1);
}

TEST_F(AudioTest, AGroupAddedInCodeGoesAfterItsParentsDescendants) {
  AudioMixer mixer("Code");
  auto* master = mixer.AddGroup("Master");
  auto* music = mixer.AddGroup("Music", master);
  mixer.AddGroup("Ambient", music);
  mixer.AddGroup("UI", master);
  // Menu is added last but listed before UI. The list is then Master, Music, Ambient, UI, and a
  // new child of Music goes in after Ambient, the last descendant of Music.
  mixer.AddGroup("Menu", music);
  std::vector<std::string> paths;
  for (const auto& group : mixer.groups()) paths.push_back(group->path());
  EXPECT_EQ(paths, (std::vector<std::string>{"Master", "Master/Music", "Master/Music/Ambient", "Master/Music/Menu",
                                             "Master/UI"}));
}

TEST_F(AudioTest, MixerFilesThatAreNoMixerDocumentLoadNothingWithALine) {
  // One file has a bad group and the other a bad range; either one rejects the whole mixer instead
  // of loading it in part.
  for (const char* path : {"Audio/NamelessGroup", "Audio/BadRange"}) {
    SCOPED_TRACE(path);
    logs().Clear();
    EXPECT_EQ(Resources::Load<AudioMixer>(path), nullptr);
    EXPECT_EQ(logs().ErrorCount(), 1) << ::testing::PrintToString(logs().messages());
  }
}

}  // namespace
}  // namespace audiotest
