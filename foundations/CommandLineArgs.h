#pragma once
// The command line of the process as a scene-wide service. A scene may place a holder with its
// own arguments (a test or a tool scene); otherwise the process arguments are used.
//
//   int port = CommandLineArgs::Instanse()->GetIntOption("-port", 7777);

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Component.h"

class CommandLineArgs : public engine::Component {
 public:
  // Element 0 is the program path.
  std::vector<std::string> CommandLine;

  // The holder in the loaded scenes, or a new one on "[CommandLineArgs]"; an empty CommandLine
  // is filled from the process arguments.
  static CommandLineArgs* Instanse();

  // The process arguments, set once by main(); empty until then.
  static void SetProcessArguments(int argc, char** argv);
  static void SetProcessArguments(std::vector<std::string> args);
  static const std::vector<std::string>& ProcessArguments();

  // True when some element equals `name` exactly.
  bool HasSwitch(std::string_view name) const;
  // The element right after the first one equal to `name`; none when absent or last.
  std::optional<std::string> GetOption(std::string_view name) const;
  // The option as a whole decimal number. Absent gives `fallback`; present without a value, or
  // with one that is not a number in range, logs an error and gives `fallback`.
  int GetIntOption(std::string_view name, int fallback) const;

 private:
  static void FillFromProcess(CommandLineArgs& holder);
};
