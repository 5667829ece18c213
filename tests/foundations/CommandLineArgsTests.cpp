/*
 * Covers how the program's arguments are kept and read. A static copy of the process arguments is
 * set first; Instanse then returns the component that holds a command line, making one if the
 * scene has none, and fills it from that copy if it is empty. The readers work on the component's
 * own list, so tests may replace that list freely. Only the integer reader is checked for error
 * logs, which it writes when an option is there but its value cannot be used.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundations/CommandLineArgs.h"
#include "platform/core/GameObject.h"
#include "tests/support/EngineFixture.h"

namespace {

using Args = std::vector<std::string>;

class CommandLineArgsTest : public testsupport::EngineTest {
 protected:
  // The arguments are static, so they are set before each test and emptied after it.
  CommandLineArgsTest() { CommandLineArgs::SetProcessArguments(Args{"/opt/tarnby/game", "-server", "-port", "7777"}); }
  ~CommandLineArgsTest() override { CommandLineArgs::SetProcessArguments(Args{}); }
};

TEST_F(CommandLineArgsTest, WithoutHolderOneIsMadeWithTheProcessArguments) {
  // Proves that no holder is there yet, so the one found below was made by Instanse.
  ASSERT_EQ(engine::GameObject::Find("[CommandLineArgs]"), nullptr);
  CommandLineArgs* args = CommandLineArgs::Instanse();
  ASSERT_NE(args, nullptr);
  EXPECT_EQ(args->gameObject(), engine::GameObject::Find("[CommandLineArgs]"));
  EXPECT_EQ(args->CommandLine, (Args{"/opt/tarnby/game", "-server", "-port", "7777"}));
  // A second call finds the holder made by the first instead of making another.
  EXPECT_EQ(CommandLineArgs::Instanse(), args);
}

TEST_F(CommandLineArgsTest, ArgvIsCopiedUpToArgcOrTheFirstNull) {
  char program[] = "/opt/tarnby/game";
  char flag[] = "-batchmode";
  char extra[] = "-ignored";
  struct Case {
    const char* name;
    int argc;
    std::vector<char*> argv;
    Args expected;
  };
  // Whichever limit comes first ends the copy. In "null before argc" the count says 3, but the
  // null at position 1 stops it, so "-ignored" is not taken.
  const Case cases[] = {
      {"whole list", 2, {program, flag, nullptr}, {"/opt/tarnby/game", "-batchmode"}},
      {"argc shorter", 1, {program, flag, nullptr}, {"/opt/tarnby/game"}},
      {"null before argc", 3, {program, nullptr, extra}, {"/opt/tarnby/game"}},
      {"nothing", 0, {nullptr}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The case is const, so its data() would give pointers that may not be changed; a copy
    // supplies a plain char**.
    std::vector<char*> argv = c.argv;
    CommandLineArgs::SetProcessArguments(c.argc, argv.data());
    EXPECT_EQ(CommandLineArgs::ProcessArguments(), c.expected);
  }
  // A negative count must be turned away before the list is touched, as the pointer here is null.
  CommandLineArgs::SetProcessArguments(-1, nullptr);
  EXPECT_TRUE(CommandLineArgs::ProcessArguments().empty());
}

TEST_F(CommandLineArgsTest, HolderInTheSceneIsUsedAndKeepsItsOwnArguments) {
  struct Case {
    const char* name;
    Args preset;
    Args expected;
  };
  const Case cases[] = {
      {"preset", {"tool", "-port", "9000"}, {"tool", "-port", "9000"}},
      {"left empty", {}, {"/opt/tarnby/game", "-server", "-port", "7777"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The object has an unrelated name, so Instanse must find the holder by its component, not by
    // "[CommandLineArgs]".
    auto* holder = engine::GameObject::Create("Settings")->AddComponent<CommandLineArgs>();
    // The list is set before Instanse is called, which fills it from the process arguments only if
    // it is empty.
    holder->CommandLine = c.preset;
    EXPECT_EQ(CommandLineArgs::Instanse(), holder);
    EXPECT_EQ(holder->CommandLine, c.expected);
    EXPECT_EQ(engine::GameObject::Find("[CommandLineArgs]"), nullptr);
    // Each round needs the old holder gone at once, or the next Instanse could return it instead
    // of the new one.
    engine::DestroyImmediate(holder->gameObject());
  }
}

TEST_F(CommandLineArgsTest, ReadersScanTheCommandLine) {
  CommandLineArgs* args = CommandLineArgs::Instanse();
  args->CommandLine = {"game", "-server", "-port", "7777", "-map", "-name", "Tarnby", "-port", "1", "-last"};
  EXPECT_TRUE(args->HasSwitch("-server"));
  EXPECT_TRUE(args->HasSwitch("-last"));
  // A switch has to match a whole argument, so neither a shortened name nor one without its dash
  // counts.
  EXPECT_FALSE(args->HasSwitch("-serv"));
  EXPECT_FALSE(args->HasSwitch("server"));

  struct Case {
    const char* name;
    std::optional<std::string> expected;
  };
  // "-last" ends the line and has nothing after it, so it reads the same as an option that is
  // absent.
  const Case cases[] = {
      {"-port", "7777"},                           // the first occurrence wins
      {"-name", "Tarnby"},     {"-map", "-name"},  // whatever follows, even another switch
      {"-last", std::nullopt}, {"-absent", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(args->GetOption(c.name), c.expected) << c.name;
}

TEST_F(CommandLineArgsTest, IntOptionFallsBackOnMissingOrBadValues) {
  CommandLineArgs* args = CommandLineArgs::Instanse();
  struct Case {
    const char* name;
    Args line;
    int expected;
    const char* error;  // expected error line, or null for none
  };
  // A missing option gives the default of 1234 silently; one that is present with a bad value
  // gives the default and logs an error. The whole value must be a number, so "77x" is not cut to
  // 77, and 99999999999 is refused because it does not fit an int. A leading dash is no obstacle:
  // "-5" is read as a value.
  const Case cases[] = {
      {"present", {"game", "-port", "7777"}, 7777, nullptr},
      {"negative", {"game", "-port", "-5"}, -5, nullptr},
      {"absent", {"game", "-server"}, 1234, nullptr},
      {"value missing at end", {"game", "-port"}, 1234, "has no value"},
      {"not a number", {"game", "-port", "abc"}, 1234, "expects a whole number, got 'abc'"},
      {"trailing text", {"game", "-port", "77x"}, 1234, "expects a whole number, got '77x'"},
      {"empty", {"game", "-port", ""}, 1234, "expects a whole number"},
      {"out of range", {"game", "-port", "99999999999"}, 1234, "expects a whole number"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Errors from the previous case would otherwise satisfy or spoil the log checks of this one.
    logs().Clear();
    args->CommandLine = c.line;
    EXPECT_EQ(args->GetIntOption("-port", 1234), c.expected);
    if (c.error != nullptr) {
      EXPECT_TRUE(HasLog(engine::LogType::Error, c.error));
    } else {
      EXPECT_EQ(logs().ErrorCount(), 0);
    }
  }
}

}  // namespace
