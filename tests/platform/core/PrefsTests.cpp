/*
 * Tests the preferences store and the atomic file writing beneath it, using real files in a
 * temporary folder. Preferences live in memory, are read from prefs.json on first use, and go back
 * to disk on Save or when a run ends. FreshLoad drops the memory to imitate a new run, so what is
 * read after it must have come from the file. A replaceable rename step, shared by the whole
 * process, simulates failed writes and counts successful ones; the fixtures restore it after each
 * test.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <random>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Application.h"
#include "platform/core/Debug.h"
#include "platform/core/Engine.h"
#include "platform/core/Files.h"
#include "platform/core/GameObject.h"
#include "platform/core/PlayerPrefs.h"
#include "tests/support/EngineFixture.h"

namespace engine {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Owns a folder for the length of one test and deletes it with everything inside. The random
// suffix keeps test processes running at the same time apart.
class TempDir {
 public:
  TempDir() {
    _path = fs::temp_directory_path() / ("tarnby-prefs-" + std::to_string(std::random_device{}()));
    fs::create_directories(_path);
  }
  ~TempDir() {
    std::error_code ignored;
    // The overload with an error code does not throw; an exception leaving a destructor would end
    // the test program.
    fs::remove_all(_path, ignored);
  }
  const fs::path& path() const { return _path; }

 private:
  fs::path _path;
};

// Puts exact bytes on disk behind the store's back. It goes through WriteFileAtomic, so it must
// run before a failing rename hook is installed. The assertion leaves only this helper, not the
// calling test.
void WriteRaw(const fs::path& file, const std::string& bytes) {
  fs::create_directories(file.parent_path());
  ASSERT_TRUE(Files::WriteFileAtomic(file, bytes));
}

// Lists everything below the root but not the root itself, so comparing the whole set reveals
// stray files as well as missing ones.
std::set<fs::path> Tree(const fs::path& root) {
  std::set<fs::path> paths;
  for (const auto& entry : fs::recursive_directory_iterator(root)) paths.insert(entry.path());
  return paths;
}

class PrefsTest : public ::testing::Test {
 protected:
  void SetUp() override { UseFolder(_root.path() / "data"); }
  void TearDown() override {
    Files::SetRenameHookForTests(nullptr);
    // Drops unsaved changes before the folder is cleared, because a change of folder alone keeps
    // them, as ChangingTheDataFolderReadsThatFoldersPrefs shows.
    PlayerPrefs::ReloadForTests();
    Application::SetPersistentDataPath({});
  }

  // Points the store at another folder and forgets what it holds. The folder is not created here,
  // and nothing is read until a preference is first used, so a test can still plant files after
  // this call.
  void UseFolder(const fs::path& folder) {
    _folder = folder;
    Application::SetPersistentDataPath(folder);
    PlayerPrefs::ReloadForTests();
  }
  // What the next run would see: memory dropped, the file read again.
  static void FreshLoad() { PlayerPrefs::ReloadForTests(); }

  fs::path file() const { return _folder / "prefs.json"; }
  // Where a write is staged before the rename puts it in place; it should be gone after a save,
  // whether that worked or not.
  fs::path temp() const { return _folder / "prefs.json.tmp"; }
  // Where an unreadable preferences file is moved, so its content is kept when the store starts
  // again empty.
  fs::path aside() const { return _folder / "prefs.json.corrupt"; }

  TempDir _root;
  fs::path _folder;
};

using Stored = std::variant<int, float, std::string>;

TEST_F(PrefsTest, EachTypeRoundTripsExactlyThroughAFreshLoad) {
  using F = std::numeric_limits<float>;
  // Extremes and values that text formats tend to lose: signed zero, the smallest denormal, NaN,
  // infinities, and strings with quotes, control characters or an embedded nul. The s suffix
  // builds those strings by length, so the nul does not end them.
  const std::vector<std::pair<std::string, Stored>> cases = {
      {"int zero", 0},
      {"int negative", -42},
      {"int min", std::numeric_limits<int>::min()},
      {"int max", std::numeric_limits<int>::max()},
      {"float whole", 3.f},
      {"float tenth", 0.1f},
      {"float negative zero", -0.f},
      {"float smallest", F::denorm_min()},
      {"float max", F::max()},
      {"float lowest", F::lowest()},
      {"float nan", F::quiet_NaN()},
      {"float infinity", F::infinity()},
      {"float minus infinity", -F::infinity()},
      {"string empty", ""s},
      {"string unicode", "h\u00e9llo \u2603 \U0001F3AE"s},
      {"string json-like", R"({"int": 5} "quoted" \ back)"s},
      {"string control", "line\nbreak\ttab\0nul"s},
  };
  for (const auto& [key, value] : cases) {
    std::visit(
        [&key](const auto& v) {
          using T = std::decay_t<decltype(v)>;
          // T has const and the reference stripped, so each stored type matches exactly one
          // branch, and only that setter is compiled for it.
          if constexpr (std::is_same_v<T, int>) PlayerPrefs::SetInt(key, v);
          if constexpr (std::is_same_v<T, float>) PlayerPrefs::SetFloat(key, v);
          if constexpr (std::is_same_v<T, std::string>) PlayerPrefs::SetString(key, v);
        },
        value);
  }
  ASSERT_TRUE(PlayerPrefs::Save());
  FreshLoad();

  for (const auto& [key, value] : cases) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(PlayerPrefs::HasKey(key));
    if (const int* i = std::get_if<int>(&value)) {
      EXPECT_EQ(PlayerPrefs::GetInt(key, 7), *i);
      // Reading with the wrong getter gives the default, not a converted number: the int 0 read as
      // a float returns 7.
      EXPECT_EQ(PlayerPrefs::GetFloat(key, 7.f), 7.f);
    } else if (const float* f = std::get_if<float>(&value)) {
      // Compares bits, because == would call -0 and 0 equal and would never match NaN with itself.
      EXPECT_EQ(std::bit_cast<std::uint32_t>(PlayerPrefs::GetFloat(key, 7.f)), std::bit_cast<std::uint32_t>(*f));
      EXPECT_EQ(PlayerPrefs::GetInt(key, 7), 7);
    } else {
      EXPECT_EQ(PlayerPrefs::GetString(key, "default"), std::get<std::string>(value));
      EXPECT_EQ(PlayerPrefs::GetInt(key, 7), 7);
    }
  }

  // The file spells the type out, so other tools read ints as ints.
  auto json = nlohmann::json::parse(*Files::ReadAllText(file()));
  // Each value is stored as an object with one member whose name is the type, here {"int":
  // 2147483647}.
  EXPECT_EQ(json["int max"], nlohmann::json({{"int", std::numeric_limits<int>::max()}}));
  // The whole number 3 must still be written as a floating-point number, or other readers would
  // take it for an integer.
  EXPECT_TRUE(json["float whole"]["float"].is_number_float());
}

TEST_F(PrefsTest, MissingKeysAndOtherTypesGiveTheDefault) {
  EXPECT_EQ(PlayerPrefs::GetInt("missing"), 0);
  EXPECT_EQ(PlayerPrefs::GetInt("missing", 5), 5);
  EXPECT_EQ(PlayerPrefs::GetFloat("missing"), 0.f);
  EXPECT_EQ(PlayerPrefs::GetFloat("missing", 2.5f), 2.5f);
  EXPECT_EQ(PlayerPrefs::GetString("missing"), "");
  EXPECT_EQ(PlayerPrefs::GetString("missing", "d"), "d");
  EXPECT_FALSE(PlayerPrefs::HasKey("missing"));

  PlayerPrefs::SetInt("k", 5);
  // A key holds one value of one type: setting a float replaces the int, so GetInt now falls back
  // to its default.
  PlayerPrefs::SetFloat("k", 1.5f);
  EXPECT_EQ(PlayerPrefs::GetInt("k", -1), -1);
  EXPECT_EQ(PlayerPrefs::GetFloat("k"), 1.5f);
  PlayerPrefs::SetString("k", "x");
  EXPECT_EQ(PlayerPrefs::GetFloat("k", -1.f), -1.f);

  // -0 compares equal to 0 but is another value.
  PlayerPrefs::SetFloat("zero", 0.f);
  ASSERT_TRUE(PlayerPrefs::Save());
  // If changes were detected with ==, this would look like no change, the save would be skipped,
  // and the sign check after the reload would fail.
  PlayerPrefs::SetFloat("zero", -0.f);
  ASSERT_TRUE(PlayerPrefs::Save());

  FreshLoad();
  EXPECT_EQ(PlayerPrefs::GetString("k"), "x");
  EXPECT_EQ(PlayerPrefs::GetInt("k", -1), -1);
  EXPECT_EQ(PlayerPrefs::GetFloat("k", -1.f), -1.f);
  EXPECT_TRUE(std::signbit(PlayerPrefs::GetFloat("zero", 1.f)));
  // Only "k" and "zero" are stored: asking for "missing" with a default did not create it.
  EXPECT_EQ(nlohmann::json::parse(*Files::ReadAllText(file())).size(), 2u);
}

TEST_F(PrefsTest, DeleteKeyAndDeleteAllPersist) {
  PlayerPrefs::SetInt("a", 1);
  PlayerPrefs::SetFloat("b", 2.f);
  PlayerPrefs::SetString("c", "3");
  PlayerPrefs::DeleteKey("b");
  // Deleting an absent key is allowed and does nothing.
  PlayerPrefs::DeleteKey("never there");
  EXPECT_TRUE(PlayerPrefs::HasKey("a"));
  EXPECT_FALSE(PlayerPrefs::HasKey("b"));
  ASSERT_TRUE(PlayerPrefs::Save());

  FreshLoad();
  EXPECT_EQ(PlayerPrefs::GetInt("a"), 1);
  EXPECT_FALSE(PlayerPrefs::HasKey("b"));
  EXPECT_EQ(PlayerPrefs::GetString("c"), "3");

  PlayerPrefs::DeleteAll();
  EXPECT_FALSE(PlayerPrefs::HasKey("a"));
  ASSERT_TRUE(PlayerPrefs::Save());
  // The reload shows that the deletion reached the file and did not just clear memory.
  FreshLoad();
  EXPECT_FALSE(PlayerPrefs::HasKey("a"));
  EXPECT_FALSE(PlayerPrefs::HasKey("c"));
}

TEST_F(PrefsTest, SaveWritesOnlyWhenSomethingChanged) {
  int writes = 0;
  // Counts renames, one for each file written, and still performs them so that saving really
  // succeeds.
  Files::SetRenameHookForTests([&writes](const fs::path& from, const fs::path& to) {
    ++writes;
    std::error_code error;
    fs::rename(from, to, error);
    return error;
  });
  // NaN differs from itself under ==, so storing it twice shows whether the change check compares
  // the stored bits.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<std::pair<std::string, std::function<void()>>> steps = {
      {"nothing yet", [] {}},
      {"new key", [] { PlayerPrefs::SetInt("a", 1); }},
      {"same value", [] { PlayerPrefs::SetInt("a", 1); }},
      {"delete of a missing key", [] { PlayerPrefs::DeleteKey("missing"); }},
      {"nan", [nan] { PlayerPrefs::SetFloat("f", nan); }},
      {"the same nan", [nan] { PlayerPrefs::SetFloat("f", nan); }},
      {"delete all", [] { PlayerPrefs::DeleteAll(); }},
      {"delete all of nothing", [] { PlayerPrefs::DeleteAll(); }},
  };
  // Running totals after each step, not counts per step. The new key, the first NaN and the first
  // delete-all each add one write, giving 3; repeats and deletions of nothing add none, yet Save
  // still returns true.
  const std::vector<int> expectedWrites = {0, 1, 1, 1, 2, 2, 3, 3};
  for (std::size_t i = 0; i < steps.size(); ++i) {
    SCOPED_TRACE(steps[i].first);
    steps[i].second();
    EXPECT_TRUE(PlayerPrefs::Save());
    EXPECT_EQ(writes, expectedWrites[i]);
  }
}

TEST_F(PrefsTest, FailedWriteKeepsTheOldFileAndRetriesOnTheNextSave) {
  PlayerPrefs::SetInt("coins", 10);
  PlayerPrefs::SetString("name", "old");
  ASSERT_TRUE(PlayerPrefs::Save());
  const std::string before = *Files::ReadAllText(file());

  // The new content can be staged but never moved into place, which is the point where an atomic
  // write can fail with the old file intact.
  Files::SetRenameHookForTests(
      [](const fs::path&, const fs::path&) { return std::make_error_code(std::errc::io_error); });
  PlayerPrefs::SetInt("coins", 99);
  PlayerPrefs::SetString("name", "new");
  {
    testsupport::LogCapture log(LogType::Error);
    EXPECT_FALSE(PlayerPrefs::Save());
    // One failure gives one message, holding both the path and the system's reason.
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_NE(log.messages()[0].find(file().string()), std::string::npos) << log.messages()[0];
    EXPECT_NE(log.messages()[0].find(std::make_error_code(std::errc::io_error).message()), std::string::npos)
        << log.messages()[0];
  }
  EXPECT_EQ(Files::ReadAllText(file()), before);
  EXPECT_FALSE(fs::exists(temp()));

  // The changes are still pending: the next working save writes them.
  Files::SetRenameHookForTests(nullptr);
  // No value is set again before this save: the failed one must have left the changes marked as
  // unsaved.
  EXPECT_TRUE(PlayerPrefs::Save());
  FreshLoad();
  EXPECT_EQ(PlayerPrefs::GetInt("coins"), 99);

  // A run that dies before the rename leaves the last saved values.
  Files::SetRenameHookForTests(
      [](const fs::path&, const fs::path&) { return std::make_error_code(std::errc::io_error); });
  PlayerPrefs::SetInt("coins", 5);
  EXPECT_FALSE(PlayerPrefs::Save());
  // Drops the unsaved 5, as the end of the process would. The file still holds 99 and "new" from
  // the last save that worked.
  FreshLoad();
  EXPECT_EQ(PlayerPrefs::GetInt("coins"), 99);
  EXPECT_EQ(PlayerPrefs::GetString("name"), "new");
}

TEST_F(PrefsTest, LeftoverTempFileFromACrashIsIgnoredAndRemoved) {
  // Stays open for the whole test: a leftover temp file is an expected trace of a crash and must
  // not be logged as an error.
  testsupport::LogCapture log(LogType::Error);
  // Only a temp file: the first save never finished.
  WriteRaw(temp(), R"({"coins": {"int": 9)");
  FreshLoad();
  // This first use triggers the load, which ignores the half-written temp file and removes it.
  EXPECT_FALSE(PlayerPrefs::HasKey("coins"));
  EXPECT_FALSE(fs::exists(temp()));

  PlayerPrefs::SetInt("coins", 10);
  ASSERT_TRUE(PlayerPrefs::Save());
  // The same leftover, now beside a good file: the saved 10 must win over the 9 in the temp file.
  WriteRaw(temp(), R"({"coins": {"int": 9)");
  FreshLoad();
  EXPECT_EQ(PlayerPrefs::GetInt("coins"), 10);
  EXPECT_FALSE(fs::exists(temp()));
  EXPECT_FALSE(fs::exists(aside()));
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(PrefsTest, CorruptFileIsLoggedMovedAsideAndPrefsStartEmpty) {
  // Broken syntax, wrong outer shape, and entries whose tag does not fit their value. 4294967296
  // is 2 to the power 32, which would become 0 if cut to 32 bits. In the last row "coins" is valid
  // by itself, but one bad entry rejects the whole file.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"garbage", "this is not json"},
      {"empty", ""},
      {"binary", "\xff\xfe\x00\x01"s},
      {"truncated", R"({"coins": {"int": 5)"},
      {"array", R"([{"coins": {"int": 5}}])"},
      {"bare value", R"({"coins": 5})"},
      {"tagged value of the wrong type", R"({"coins": {"int": "five"}})"},
      {"two tags", R"({"coins": {"int": 5, "float": 5.0}})"},
      {"unknown tag", R"({"coins": {"bool": true}})"},
      {"int out of range", R"({"coins": {"int": 4294967296}})"},
      {"fractional int", R"({"coins": {"int": 1.5}})"},
      {"float out of range", R"({"coins": {"float": 1e300}})"},
      {"one good key, one bad", R"({"coins": {"int": 5}, "name": {"string": 7}})"},
  };
  int n = 0;
  for (const auto& [label, content] : cases) {
    SCOPED_TRACE(label);
    // A new folder for each case, so no file from an earlier case can influence the next.
    UseFolder(_root.path() / ("case" + std::to_string(n++)));
    // An earlier corrupt file already holds the name; the newer one must replace it.
    WriteRaw(aside(), "an older corrupt file");
    WriteRaw(file(), content);

    testsupport::LogCapture log(LogType::Error);
    EXPECT_FALSE(PlayerPrefs::HasKey("coins"));
    EXPECT_EQ(PlayerPrefs::GetInt("coins", -1), -1);
    // Two reads have happened but there is one message: the load, and with it the complaint,
    // happens once.
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_NE(log.messages()[0].find(file().string()), std::string::npos) << log.messages()[0];
    EXPECT_NE(log.messages()[0].find("corrupt"), std::string::npos) << log.messages()[0];
    EXPECT_FALSE(fs::exists(file()));
    // The file is moved as it was, byte for byte, so its content can still be recovered by hand.
    EXPECT_EQ(Files::ReadAllText(aside()), content);

    PlayerPrefs::SetInt("coins", 7);
    ASSERT_TRUE(PlayerPrefs::Save());
    FreshLoad();
    EXPECT_EQ(PlayerPrefs::GetInt("coins"), 7);
    EXPECT_EQ(Files::ReadAllText(aside()), content);
    // After the save the file is valid again, so the second load neither logs nor touches the copy
    // set aside.
    EXPECT_EQ(log.messages().size(), 1u);
  }
}

TEST_F(PrefsTest, CorruptFileThatCannotBeMovedAsideIsNeverOverwritten) {
  // Writing a file beneath that name turns it into a folder with something in it, which a rename
  // cannot replace.
  WriteRaw(aside() / "in the way", "");
  WriteRaw(file(), "not json");
  FreshLoad();
  {
    testsupport::LogCapture log(LogType::Error);
    EXPECT_FALSE(PlayerPrefs::HasKey("coins"));
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_NE(log.messages()[0].find(file().string()), std::string::npos) << log.messages()[0];
  }
  PlayerPrefs::SetInt("coins", 7);
  testsupport::LogCapture log(LogType::Error);
  // The unreadable file could not be preserved elsewhere, so saving refuses and logs instead of
  // destroying the only copy.
  EXPECT_FALSE(PlayerPrefs::Save());
  EXPECT_EQ(log.messages().size(), 1u);
  EXPECT_EQ(Files::ReadAllText(file()), "not json");
}

TEST_F(PrefsTest, OddKeysArePlainKeys) {
  // Names that would matter if keys were used as paths, plus the empty key and one with an
  // embedded nul, which a C string would cut short.
  const std::vector<std::string> keys = {
      "../../etc/passwd", "", "a/b", "..", "/abs", "prefs.json", "C:\\x", "\u043a\u043b\u044e\u0447 \u2713",
      "nul\0inside"s,
  };
  for (std::size_t i = 0; i < keys.size(); ++i) PlayerPrefs::SetString(keys[i], "value " + std::to_string(i));
  ASSERT_TRUE(PlayerPrefs::Save());
  FreshLoad();
  for (std::size_t i = 0; i < keys.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(PlayerPrefs::GetString(keys[i]), "value " + std::to_string(i));
  }
  // All the keys live inside one file: no folder or file was created from a key's name, and no
  // temp file remains.
  EXPECT_EQ(Tree(_root.path()), (std::set<fs::path>{_folder, file()}));
}

TEST_F(PrefsTest, ChangingTheDataFolderReadsThatFoldersPrefs) {
  const fs::path a = _root.path() / "a", b = _root.path() / "b";
  // Only the path changes here, without a forced reload, so the store has to notice the new folder
  // by itself.
  Application::SetPersistentDataPath(a);
  PlayerPrefs::SetInt("x", 1);
  ASSERT_TRUE(PlayerPrefs::Save());

  Application::SetPersistentDataPath(b);
  EXPECT_FALSE(PlayerPrefs::HasKey("x"));
  // Deliberately left unsaved, to see where the value goes when the folder changes next.
  PlayerPrefs::SetInt("x", 2);

  // Unsaved changes go to the folder they were made in, not the next one.
  Application::SetPersistentDataPath(a);
  EXPECT_EQ(PlayerPrefs::GetInt("x"), 1);
  Application::SetPersistentDataPath(b);
  EXPECT_EQ(PlayerPrefs::GetInt("x"), 2);
}

// Ends the run the way the program's own paths do.
struct QuitPath {
  const char* label;
  // Each case sets one of these two and leaves the other empty: beforeRun asks for the quit ahead
  // of the loop, inFrame from inside an Update.
  std::function<void()> beforeRun;
  std::function<void()> inFrame;
};

// Quits on its first frame when asked to, and sets a key when the quit notice comes.
struct QuitSetter : Component {
  std::function<void()> inFrame;
  void Update() override {
    // Calling an empty std::function throws, and cases that quit before the loop leave it empty.
    if (inFrame) inFrame();
  }
  void OnApplicationQuit() override { PlayerPrefs::SetString("set at quit", "notice"); }
};

TEST_F(PrefsTest, KeysNeverSavedExplicitlyAreSavedWhenTheRunEnds) {
  const std::vector<QuitPath> paths = {
      {"Application::Quit during a frame", nullptr, [] { Application::Quit(0); }},
      {"Application::Quit before the loop", [] { Application::Quit(3); }, nullptr},
      {"quit signal", [] { Engine::QuitFromSignal(); }, nullptr},
  };
  int n = 0;
  for (const auto& path : paths) {
    SCOPED_TRACE(path.label);
    UseFolder(_root.path() / ("run" + std::to_string(n++)));
    {
      // Lives in an inner block so the engine is gone before the file is read again, as between
      // two real runs.
      Engine engine(std::make_unique<ManualClock>());
      PlayerPrefs::SetInt("coins", 12);
      GameObject::Create("quitter")->AddComponent<QuitSetter>()->inFrame = path.inFrame;
      // Together with OnApplicationQuit this sets values while the run is ending, so the final
      // save has to come after both notices.
      Application::quitting.Add([] { PlayerPrefs::SetFloat("set by a quitting handler", 0.5f); });
      // Nothing has been written so far, so whatever is found afterwards comes from the save at
      // the end of the run.
      EXPECT_FALSE(fs::exists(file()));
      if (path.beforeRun) path.beforeRun();
      engine.Run();
    }
    FreshLoad();
    EXPECT_EQ(PlayerPrefs::GetInt("coins"), 12);
    EXPECT_EQ(PlayerPrefs::GetString("set at quit"), "notice");
    EXPECT_EQ(PlayerPrefs::GetFloat("set by a quitting handler"), 0.5f);
  }
}

TEST_F(PrefsTest, ARunThatNeverUsedThePreferencesLeavesTheirFileAlone) {
  // Both files would be disturbed by a load: this one would be moved aside and the temp file
  // deleted. Finding them unchanged proves that the save at the end does not load preferences
  // nobody asked for.
  WriteRaw(file(), "not json");
  WriteRaw(temp(), "an unfinished write");
  {
    Engine engine(std::make_unique<ManualClock>());
    Application::Quit(0);
    engine.Run();
  }
  EXPECT_EQ(Files::ReadAllText(file()), "not json");
  EXPECT_EQ(Files::ReadAllText(temp()), "an unfinished write");
  EXPECT_FALSE(fs::exists(aside()));
}

class FilesTest : public ::testing::Test {
 protected:
  // The hook is static and outlives the test object, so one left in place would break writes in
  // later tests.
  void TearDown() override { Files::SetRenameHookForTests(nullptr); }
  TempDir _root;
};

TEST_F(FilesTest, WriteReplacesTheWholeFileAndCreatesFolders) {
  const fs::path target = _root.path() / "new" / "deeper" / "a.bin";
  ASSERT_TRUE(Files::WriteFileAtomic(target, "a much longer first version"));
  // Shorter than the first version, so bytes left from it would show, and it starts with a nul, so
  // the length must come from the string and not from a terminator.
  ASSERT_TRUE(Files::WriteFileAtomic(target, "\0short"s));
  EXPECT_EQ(Files::ReadAllText(target), "\0short"s);
  // The missing folders were created, and no temp file remains next to the target.
  EXPECT_EQ(Tree(_root.path() / "new"), (std::set<fs::path>{target.parent_path(), target}));
  // A missing file gives no value at all, which keeps it distinct from an empty one.
  EXPECT_EQ(Files::ReadAllText(_root.path() / "missing"), std::nullopt);
}

TEST_F(FilesTest, FailedWriteNamesTheFileAndLeavesWhatWasThere) {
  struct Case {
    std::string label;
    fs::path target;
    std::function<void()> arrange;
    fs::path untouched;  // a file whose content must survive
  };
  const fs::path root = _root.path();
  // Three ways to fail: the rename itself is refused, a parent folder cannot be created because a
  // plain file has its name, and the target is a folder with content that a file cannot replace.
  const std::vector<Case> cases = {
      {"rename fails", root / "r" / "a.txt",
       [&] {
         // Written before the hook goes in, because WriteRaw would fail under it as well.
         WriteRaw(root / "r" / "a.txt", "old");
         Files::SetRenameHookForTests(
             [](const fs::path&, const fs::path&) { return std::make_error_code(std::errc::no_space_on_device); });
       },
       root / "r" / "a.txt"},
      {"folder is a file", root / "blocker" / "a.txt", [&] { WriteRaw(root / "blocker", "old"); }, root / "blocker"},
      {"target is a folder", root / "d" / "a.txt", [&] { WriteRaw(root / "d" / "a.txt" / "child", "old"); },
       root / "d" / "a.txt" / "child"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    c.arrange();
    // Starts after the arrangement, so it counts only messages from the write under test.
    testsupport::LogCapture log(LogType::Error);
    EXPECT_FALSE(Files::WriteFileAtomic(c.target, "new"));
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_NE(log.messages()[0].find(c.target.string()), std::string::npos) << log.messages()[0];
    EXPECT_EQ(Files::ReadAllText(c.untouched), "old");
    fs::path temp = c.target;
    // Appends to the file name, giving a.txt.tmp in the same folder; the / operator would have
    // made a child path.
    temp += ".tmp";
    EXPECT_FALSE(fs::exists(temp));
    // Restored inside the loop, because the next case has to write its own files first.
    Files::SetRenameHookForTests(nullptr);
  }
}

}  // namespace
}  // namespace engine
