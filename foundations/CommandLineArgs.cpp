/*
 * Keeps the process arguments in one shared list and answers lookups from a component that takes
 * its own copy of that list when it is acquired empty. SetProcessArguments therefore has to run
 * before the holder is first filled: a later call changes the list but not a holder that already
 * has arguments. The number lookup is built on the two text lookups.
 */
#include "foundations/CommandLineArgs.h"

#include <algorithm>
#include <charconv>
#include <system_error>

#include "platform/core/Debug.h"
#include "platform/core/Singleton.h"

namespace {
std::vector<std::string>& StoredArguments() {
  // Built on the first call, so the list exists even for a caller that runs during static
  // initialisation.
  static std::vector<std::string> arguments;
  return arguments;
}
}  // namespace

CommandLineArgs* CommandLineArgs::Instanse() {
  engine::SingletonOptions<CommandLineArgs> options;
  options.onAcquired = &CommandLineArgs::FillFromProcess;
  return engine::Singleton<CommandLineArgs>::Get(options);
}

void CommandLineArgs::FillFromProcess(CommandLineArgs& holder) {
  if (holder.CommandLine.empty()) holder.CommandLine = StoredArguments();
}

void CommandLineArgs::SetProcessArguments(int argc, char** argv) {
  std::vector<std::string> args;
  if (argc > 0 && argv != nullptr) {
    args.reserve(static_cast<std::size_t>(argc));
    // The list ends at argc or at the first null entry, whichever comes first.
    for (int i = 0; i < argc && argv[i] != nullptr; ++i) args.emplace_back(argv[i]);
  }
  SetProcessArguments(std::move(args));
}

void CommandLineArgs::SetProcessArguments(std::vector<std::string> args) { StoredArguments() = std::move(args); }

const std::vector<std::string>& CommandLineArgs::ProcessArguments() { return StoredArguments(); }

bool CommandLineArgs::HasSwitch(std::string_view name) const {
  return std::find(CommandLine.begin(), CommandLine.end(), name) != CommandLine.end();
}

std::optional<std::string> CommandLineArgs::GetOption(std::string_view name) const {
  auto it = std::find(CommandLine.begin(), CommandLine.end(), name);
  // The following element is returned whatever it looks like: with "-port -log", asking for
  // "-port" gives "-log".
  if (it == CommandLine.end() || std::next(it) == CommandLine.end()) return std::nullopt;
  return *std::next(it);
}

int CommandLineArgs::GetIntOption(std::string_view name, int fallback) const {
  // GetOption gives none both for an absent name and for one in last place; this check first keeps
  // the absent case silent, so only the missing value is logged.
  if (!HasSwitch(name)) return fallback;
  std::optional<std::string> text = GetOption(name);
  if (!text) {
    engine::Debug::LogError(engine::Format("Command line option {0} has no value; using {1}", name, fallback), this);
    return fallback;
  }
  int value = 0;
  const char* begin = text->data();
  const char* end = begin + text->size();
  auto [stop, error] = std::from_chars(begin, end, value);
  // Parsing stops at the first character that does not fit without reporting an error, so "77x"
  // yields 77 and only the end check rejects it. A number too large for int sets the error
  // instead.
  if (error != std::errc{} || stop != end) {
    engine::Debug::LogError(
        engine::Format("Command line option {0} expects a whole number, got '{1}'; using {2}", name, *text, fallback),
        this);
    return fallback;
  }
  return value;
}
