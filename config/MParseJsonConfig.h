#pragma once
// Build information shipped in the streaming assets: "qv_builds.txt" (the build's parameters)
// and "qv_project.txt" (project-wide presentation settings), read once and checked strictly; a
// malformed or missing field asks the application to quit.

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/core/Routine.h"

struct MBuildParams {
  static inline std::string bundle;
  static inline std::string innerID;
  static inline std::string platform;
  static inline std::vector<std::string> language;
  static inline std::string payment;
  static inline bool unlock = false;
  static inline bool hasBanner = false;
  static inline bool _loaded = false;
};

struct MProjectInfo {
  struct banPos {
    std::string x;
    std::string y;
  };
  static inline std::vector<std::string> availableLanguages;
  static inline std::vector<std::string> resolutions;
  static inline std::string bannerMethod;
  static inline banPos bannerPosition;
  static inline std::string orientation;
  static inline bool _loaded = false;
};

enum class TypeJson { ProjectInfo = 0, BuildParams = 1 };

class MParseJsonConfig : public engine::Component {
 public:
  using ParserDelegate = std::function<void(bool)>;

  bool printDebug = false;  // log every value read

  static inline bool projectInfoError = false;
  static inline bool buildParamsError = false;
  static MParseJsonConfig* instance() { return _instance.get(); }

  engine::Event<bool> ProjectInfoParsed;
  engine::Event<bool> BuildParamsParsed;
  static inline engine::Event<bool> onProjectInfoParsed;
  static inline engine::Event<bool> onBuildParamsParsed;

  // Calls back at once (with false) when the record is loaded; otherwise when a reader has read it.
  static void ParseConfigFile(TypeJson type, ParserDelegate callback);

  // The parse of one document's text, as the reading routines run it.
  void ParseBuildParams(const std::string& text);
  void ParseProjectInfo(const std::string& text);

  void Start() override;

 private:
  engine::Routine ReadDocument(std::string fileName, TypeJson type);
  void Report(bool& errorFlag, const std::string& displayName, const char* problem);
  std::string ReadString(const nlohmann::json& object, const char* key, const std::string& displayName,
                         bool& errorFlag);
  std::vector<std::string> ReadStringArray(const nlohmann::json& object, const char* key,
                                           const std::string& displayName, bool& errorFlag);
  bool ReadBool(const nlohmann::json& object, const char* key, const std::string& displayName, bool& errorFlag);
  void Trace(const std::string& displayName, const std::string& value);

  static inline engine::Ref<MParseJsonConfig> _instance;
};
