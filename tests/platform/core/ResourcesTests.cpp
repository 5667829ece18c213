/*
 * Exercises path lookup over two sources: objects registered in memory and files under a Resources
 * folder on disk. Each test runs against its own temporary folder set as the data path, and the
 * static Resources state is cleared on both sides of it, so registrations and loaded files don't
 * leak into the next test. Tests register objects or write files first, then load by path and
 * type, and compare pointers, names or captured log lines. The asset types form a chain with one
 * type beside it, so a lookup that ignores the requested type shows up.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/core/Application.h"
#include "platform/core/Debug.h"
#include "platform/core/Files.h"
#include "platform/core/Resources.h"
#include "platform/core/TextAsset.h"
#include "tests/support/EngineFixture.h"

namespace engine {
namespace {

namespace fs = std::filesystem;

// The middle link between Object and Prefab, so a Prefab can also be asked for by an intermediate
// base.
struct Asset : Object {
  using Object::Object;
};
struct Prefab : Asset {
  using Asset::Asset;
};
// Outside the Asset branch: a request for Prefab must skip it, while a request for Object must
// include it.
struct Sound : Object {
  using Object::Object;
};

// Keeps the order of the input, so comparing the result also checks how LoadAll sorted it. Each
// pointer is dereferenced, so the list must hold no nulls.
template <class T>
std::vector<std::string> Names(const std::vector<T*>& assets) {
  std::vector<std::string> names;
  for (T* asset : assets) names.push_back(asset->name());
  return names;
}

class ResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random suffix keeps test processes running at the same time out of each other's folders.
    _root = fs::temp_directory_path() / ("tarnby-resources-" + std::to_string(std::random_device{}()));
    fs::create_directories(_root / "assets" / "Resources");
    Application::SetDataPath(_root / "assets");
    Resources::Clear();
  }
  void TearDown() override {
    Resources::Clear();
    Application::SetDataPath({});
    std::error_code ignored;
    // The error_code overload reports a failed removal instead of throwing out of the teardown.
    fs::remove_all(_root, ignored);
  }

  // Takes a path relative to the Resources folder. It makes no subfolders itself, so paths such as
  // Zombies/Boss/Lines.json rely on WriteFileAtomic to create them. A failed ASSERT here leaves
  // only this helper; the calling test carries on.
  void WriteAsset(const std::string& relative, const std::string& text) {
    ASSERT_TRUE(Files::WriteFileAtomic(_root / "assets" / "Resources" / relative, text));
  }

  fs::path _root;
};

TEST_F(ResourcesTest, RegisteredAssetLoadsAsItsTypeOrItsBases) {
  auto prefab = std::make_shared<Prefab>("Window");
  Resources::Register("UI/Window", prefab);
  testsupport::LogCapture log;  // every line: missing assets must not log

  EXPECT_EQ(Resources::Load<Prefab>("UI/Window"), prefab.get());
  EXPECT_EQ(Resources::Load<Asset>("UI/Window"), prefab.get());
  EXPECT_EQ(Resources::Load<Object>("UI/Window"), prefab.get());
  // Slashes at either end don't count as part of the path.
  EXPECT_EQ(Resources::Load<Prefab>("/UI/Window/"), prefab.get());
  EXPECT_EQ(Resources::Load<Sound>("UI/Window"), nullptr);
  EXPECT_EQ(Resources::Load<Prefab>("UI/Missing"), nullptr);
  // A folder on the way to an asset is not an asset, and neither is a path that continues below
  // one.
  EXPECT_EQ(Resources::Load<Prefab>("UI"), nullptr);
  EXPECT_EQ(Resources::Load<Prefab>("UI/Window/Child"), nullptr);
  EXPECT_EQ(Resources::Load<Prefab>(""), nullptr);
  EXPECT_TRUE(log.messages().empty());

  // Resources owns a registered asset; a new registration replaces it.
  std::weak_ptr<Prefab> first = prefab;
  // Drops the test's own reference, so the next load succeeds only if Resources holds one. After
  // the second registration, the expired weak pointer shows that this last reference was released.
  prefab.reset();
  ASSERT_NE(Resources::Load<Prefab>("UI/Window"), nullptr);
  auto second = std::make_shared<Prefab>("Window 2");
  Resources::Register("UI/Window", second);
  EXPECT_TRUE(first.expired());
  EXPECT_EQ(Resources::Load<Prefab>("UI/Window"), second.get());

  Resources::Unregister("UI/Window");
  EXPECT_EQ(Resources::Load<Prefab>("UI/Window"), nullptr);
}

TEST_F(ResourcesTest, DestroyedUnownedObjectReadsAsMissing) {
  // Registered by raw pointer, so the test remains the owner and may delete the object while its
  // path is still registered.
  auto walker = std::make_unique<Prefab>("Walker");
  Resources::RegisterObject("Zombies/Walker", walker.get());
  EXPECT_EQ(Resources::Load<Prefab>("Zombies/Walker"), walker.get());

  walker.reset();
  EXPECT_EQ(Resources::Load<Prefab>("Zombies/Walker"), nullptr);
  EXPECT_TRUE(Resources::LoadAll<Object>("Zombies").empty());
}

TEST_F(ResourcesTest, LoadAllGivesTheFolderAtAnyDepthSortedByPath) {
  // "Zombies" and "ZombiesExtra/Crawler" both begin with the folder's name but don't lie inside
  // it, so a plain prefix match would wrongly return them. Each asset is named after its path,
  // which makes the sort order visible.
  for (const char* path :
       {"Zombies/Walker", "Zombies/Boss/King", "Zombies/Runner", "Zombies", "ZombiesExtra/Crawler", "Other/Runner"}) {
    Resources::Register(path, std::make_shared<Prefab>(path));
  }
  Resources::Register("Zombies/Groan", std::make_shared<Sound>("Zombies/Groan"));
  WriteAsset("Zombies/Notes.txt", "notes");
  WriteAsset("Zombies/Boss/Lines.json", "{}");
  WriteAsset("Zombies/Ignored.bin", "no loader");

  EXPECT_EQ(Names(Resources::LoadAll<Prefab>("Zombies")),
            (std::vector<std::string>{"Zombies/Boss/King", "Zombies/Runner", "Zombies/Walker"}));
  // A text asset is named after its file without folder or extension, yet sorts by its full path:
  // "Lines" follows Zombies/Boss/King, and "Notes" falls between Groan and Runner. Ignored.bin has
  // no loader and is left out.
  EXPECT_EQ(Names(Resources::LoadAll<Object>("Zombies/")),
            (std::vector<std::string>{"Zombies/Boss/King", "Lines", "Zombies/Groan", "Notes", "Zombies/Runner",
                                      "Zombies/Walker"}));
  EXPECT_EQ(Names(Resources::LoadAll<TextAsset>("Zombies/Boss")), (std::vector<std::string>{"Lines"}));
  // The empty path covers the whole tree: the six prefabs registered in the loop, without the
  // sound and the text files.
  EXPECT_EQ(Resources::LoadAll<Prefab>("").size(), 6u);
  EXPECT_TRUE(Resources::LoadAll<Prefab>("Nowhere").empty());

  // The same file object as Load gives.
  EXPECT_EQ(Resources::LoadAll<TextAsset>("Zombies").back(), Resources::Load<TextAsset>("Zombies/Notes"));
}

TEST_F(ResourcesTest, FilesLoadOnceThroughTheLoaderOfTheirExtension) {
  WriteAsset("Text/Hello.txt", "hello\nworld");
  WriteAsset("Config/Game.json", R"({"lives": 3})");
  // Only the last extension is removed, so this file loads as Config/My.Level.
  WriteAsset("Config/My.Level.txt", "dots");

  TextAsset* hello = Resources::Load<TextAsset>("Text/Hello");
  ASSERT_NE(hello, nullptr);
  EXPECT_EQ(hello->text(), "hello\nworld");
  EXPECT_EQ(hello->name(), "Hello");
  ASSERT_NE(Resources::Load<TextAsset>("Config/Game"), nullptr);
  EXPECT_EQ(Resources::Load<TextAsset>("Config/Game")->text(), R"({"lives": 3})");
  ASSERT_NE(Resources::Load<TextAsset>("Config/My.Level"), nullptr);
  EXPECT_EQ(Resources::Load<TextAsset>("Config/My.Level")->text(), "dots");
  EXPECT_EQ(Resources::Load<TextAsset>("Text/Hello.txt"), nullptr);
  EXPECT_EQ(Resources::Load<Prefab>("Text/Hello"), nullptr);

  // Loaded once: a later change on disk is not seen, and the pointer stays the same.
  WriteAsset("Text/Hello.txt", "changed");
  EXPECT_EQ(Resources::Load<TextAsset>("Text/Hello"), hello);
  EXPECT_EQ(hello->text(), "hello\nworld");

  // A registered asset of another type does not hide the file; one of the asked type wins.
  Resources::Register("Text/Hello", std::make_shared<Prefab>("registered"));
  EXPECT_EQ(Resources::Load<TextAsset>("Text/Hello"), hello);
  // Both the prefab and the file fit Object here, and the registered one is preferred.
  EXPECT_EQ(Resources::Load<Object>("Text/Hello")->name(), "registered");

  // Counts runs of both loaders below. Groan is loaded three times and Broken twice, but each file
  // should reach its loader once, giving 2 at the end.
  int calls = 0;
  // The extension may be given with or without its dot, as the two registrations show.
  Resources::RegisterFileLoader("wav", [&calls](const fs::path& file) {
    ++calls;
    return std::make_shared<Sound>(file.stem().string());
  });
  // The return type is spelled out because a body that only throws would deduce void.
  Resources::RegisterFileLoader(".bad", [&calls](const fs::path&) -> std::shared_ptr<Object> {
    ++calls;
    throw std::runtime_error("bad header");
  });
  WriteAsset("Sounds/Groan.wav", "RIFF");
  WriteAsset("Sounds/Broken.bad", "???");
  ASSERT_NE(Resources::Load<Sound>("Sounds/Groan"), nullptr);
  EXPECT_EQ(Resources::Load<Sound>("Sounds/Groan"), Resources::Load<Sound>("Sounds/Groan"));
  {
    testsupport::LogCapture log;  // every line: missing assets must not log
    // A throwing loader gives null and one log line with the file name and the error. The second
    // load must neither retry nor log again.
    EXPECT_EQ(Resources::Load<Object>("Sounds/Broken"), nullptr);
    EXPECT_EQ(Resources::Load<Object>("Sounds/Broken"), nullptr);
    ASSERT_EQ(log.messages().size(), 1u);
    EXPECT_NE(log.messages()[0].find("Broken.bad"), std::string::npos) << log.messages()[0];
    EXPECT_NE(log.messages()[0].find("bad header"), std::string::npos) << log.messages()[0];
  }
  EXPECT_EQ(calls, 2);
}

TEST_F(ResourcesTest, PathsCannotLeaveTheResourcesFolder) {
  // Both targets really exist, so a null result below can't be put down to a missing file.
  ASSERT_TRUE(Files::WriteFileAtomic(_root / "assets" / "Secret.txt", "secret"));
  ASSERT_TRUE(Files::WriteFileAtomic(_root / "Outside" / "Secret.txt", "secret"));
  WriteAsset("UI/Window.txt", "window");
  testsupport::LogCapture log;  // every line: missing assets must not log

  const fs::path absolute = _root / "assets" / "Secret";
  // The UI folder exists, so these steps resolve on disk: from Resources/UI, two ".." lead to
  // assets and three lead to the root, where Outside lies.
  for (const std::string& path : std::vector<std::string>{"../Secret", "UI/../../Secret", "/../Secret",
                                                          "UI/../../../Outside/Secret", absolute.string()}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(Resources::Load<TextAsset>(path), nullptr);
  }
  EXPECT_TRUE(Resources::LoadAll<TextAsset>("..").empty());
  EXPECT_TRUE(Resources::LoadAll<TextAsset>("UI/../..").empty());
  EXPECT_TRUE(log.messages().empty());

  // Registered paths are only names: ".." in one is not a way out.
  auto named = std::make_shared<Prefab>("dots");
  Resources::Register("../Secret", named);
  EXPECT_EQ(Resources::Load<Prefab>("../Secret"), named.get());
  EXPECT_EQ(Resources::Load<TextAsset>("UI/Window")->text(), "window");
}

}  // namespace
}  // namespace engine
