/*
 * Reads two JSON documents from the streaming assets into static records and tells listeners when
 * a record is complete. A request is either answered at once from a loaded record, or it
 * subscribes and creates a component, of which the first to start becomes the reader. The reader
 * runs one routine per document; each fetches its text and hands it to the matching parser. The
 * parsers write straight into the records and gather failures in a static flag, so the values
 * count only once the loaded flag is set.
 */
#include "config/MParseJsonConfig.h"

#include "platform/core/Application.h"
#include "platform/core/Debug.h"
#include "platform/core/Files.h"
#include "platform/core/GameObject.h"
#include "platform/core/Json.h"
#include "platform/core/Task.h"
#include "platform/io/HttpClient.h"

using engine::Debug;
using nlohmann::json;

namespace {
constexpr const char* kNotFound = "Not found!";
constexpr const char* kWrongType = "Incorrect input type!";
constexpr const char* kEmpty = "Empty field!";
}  // namespace

void MParseJsonConfig::ParseConfigFile(TypeJson type, ParserDelegate callback) {
  bool loaded;
  engine::Event<bool>* event;
  switch (type) {
    case TypeJson::ProjectInfo:
      loaded = MProjectInfo::_loaded;
      event = &onProjectInfoParsed;
      break;
    case TypeJson::BuildParams:
      loaded = MBuildParams::_loaded;
      event = &onBuildParamsParsed;
      break;
    // An unknown type is dropped silently: the callback is neither called nor kept.
    default:
      return;
  }
  if (loaded) {
    // False is also what the parsers pass to their events, so a callback gets the same value on
    // either path.
    if (callback) callback(false);
    return;
  }
  // Subscribed before the component exists, so the reader it may start cannot finish before the
  // callback is in place. Without a callback the reading still starts.
  if (callback) event->Add(std::move(callback));
  // A reader already running serves this request too; the new one stays inert then.
  engine::GameObject::Create("MParseJsonConfig")->AddComponent<MParseJsonConfig>();
}

void MParseJsonConfig::Start() {
  if (_instance) return;
  _instance = this;
  // The routines run on this component, so its object is kept across scene changes to let them
  // finish.
  engine::DontDestroyOnLoad(gameObject());
  // Both documents are read whichever was asked for, so a request for one type also fills the
  // other record.
  StartRoutine(ReadDocument("qv_builds.txt", TypeJson::BuildParams));
  StartRoutine(ReadDocument("qv_project.txt", TypeJson::ProjectInfo));
}

engine::Routine MParseJsonConfig::ReadDocument(std::string fileName, TypeJson type) {
  std::string path = (engine::Application::streamingAssetsPath() / fileName).string();
  std::optional<std::string> text;
  if (path.find("://") != std::string::npos) {
    // Inside a package the streaming assets are only reachable by a web request.
    engine::Task<std::string> request = engine::HttpClient().GetString(path);
    co_await request;
    if (request.IsFaulted()) {
      Debug::LogError(engine::Format("Can't read {0}", path), this);
      request.Exception();
    } else {
      text = request.Result();
    }
  } else {
    text = engine::Files::ReadAllText(path);
    if (!text) Debug::LogError(engine::Format("Can't read {0}", path), this);
  }
  if (!text) co_return;  // the record stays not loaded and nobody is called
  if (type == TypeJson::BuildParams)
    ParseBuildParams(*text);
  else
    ParseProjectInfo(*text);
}

// Marks the failure and returns instead of throwing, so the parser goes on and one run logs each
// bad field. Code after the quit request still runs, which is why the parsers test the flag at
// their end.
void MParseJsonConfig::Report(bool& errorFlag, const std::string& displayName, const char* problem) {
  Debug::LogError(displayName + " = " + problem, this);
  errorFlag = true;
  engine::Application::Quit(1);
}

void MParseJsonConfig::Trace(const std::string& displayName, const std::string& value) {
  if (printDebug) Debug::Log(displayName + " = " + value, this);
}

// A missing key, a value that is not text and an empty text all count as errors, and all return an
// empty string, which the parsers store over the earlier value. For example, "bundle": 5 logs
// "MBuildParams.bundle = Incorrect input type!" and gives "".
std::string MParseJsonConfig::ReadString(const json& object, const char* key, const std::string& displayName,
                                         bool& errorFlag) {
  auto it = object.find(key);
  if (it == object.end()) {
    Report(errorFlag, displayName, kNotFound);
    return {};
  }
  if (!it->is_string()) {
    Report(errorFlag, displayName, kWrongType);
    return {};
  }
  std::string value = it->get<std::string>();
  if (value.empty())
    Report(errorFlag, displayName, kEmpty);
  else
    Trace(displayName, value);
  return value;
}

// Looser than ReadString about content: an empty array is accepted, and so are empty items. The
// list ["en", 7] gives "en" and "7".
std::vector<std::string> MParseJsonConfig::ReadStringArray(const json& object, const char* key,
                                                           const std::string& displayName, bool& errorFlag) {
  auto it = object.find(key);
  if (it == object.end()) {
    Report(errorFlag, displayName, kNotFound);
    return {};
  }
  if (!it->is_array()) {
    Report(errorFlag, displayName, kWrongType);
    return {};
  }
  std::vector<std::string> values;
  for (const json& item : *it) {
    // Items are taken as text whatever their JSON type.
    values.push_back(item.is_string() ? item.get<std::string>() : item.dump());
    // The item is already in the list, so its index is the size less one: the first is traced as
    // [0].
    Trace(displayName + "[" + std::to_string(values.size() - 1) + "]", values.back());
  }
  return values;
}

// The false returned on an error looks like a real false; only the flag tells them apart. There is
// no conversion: 1 or "true" is a wrong type.
bool MParseJsonConfig::ReadBool(const json& object, const char* key, const std::string& displayName, bool& errorFlag) {
  auto it = object.find(key);
  if (it == object.end()) {
    Report(errorFlag, displayName, kNotFound);
    return false;
  }
  if (!it->is_boolean()) {
    Report(errorFlag, displayName, kWrongType);
    return false;
  }
  Trace(displayName, it->get<bool>() ? "True" : "False");
  return it->get<bool>();
}

namespace {
// The document as an object; null, with the reason logged, when it is not one or is refused
// (too large, too deep, not JSON).
json ParseObject(const std::string& text, std::string_view documentName) {
  std::string error;
  std::optional<json> doc = engine::JsonUtility::Parse(text, documentName, &error);
  if (!doc) {
    Debug::LogError(error);
    return json();
  }
  // Valid JSON of another kind, such as [1], also becomes null; the parser then logs its top field
  // as not found.
  return doc->is_object() ? std::move(*doc) : json();
}
}  // namespace

void MParseJsonConfig::ParseBuildParams(const std::string& text) {
  // The flag is static and would otherwise carry the failure of an earlier parse into this one.
  buildParamsError = false;
  json doc = ParseObject(text, "qv_builds.txt");
  // For a non-object the iterator is a mere placeholder: the condition below tests is_object()
  // first and so never looks at it.
  auto params = doc.is_object() ? doc.find("build_params") : doc.end();
  // An empty or non-array list has no first element to read: the same as a missing one.
  if (!doc.is_object() || params == doc.end() || !params->is_array() || params->empty() || !(*params)[0].is_object()) {
    Debug::LogError("build_params field not found!", this);
    buildParamsError = true;
    engine::Application::Quit(1);
  } else {
    if (printDebug) Debug::Log("qv_builds.txt parse:", this);
    // Only the first element counts; further ones are ignored.
    const json& first = (*params)[0];
    bool& e = buildParamsError;
    MBuildParams::language = ReadStringArray(first, "language", "MBuildParams.language", e);
    MBuildParams::bundle = ReadString(first, "bundle", "MBuildParams.bundle", e);
    MBuildParams::innerID = ReadString(first, "innerID", "MBuildParams.innerID", e);
    MBuildParams::platform = ReadString(first, "platform", "MBuildParams.platform", e);
    MBuildParams::payment = ReadString(first, "payment", "MBuildParams.payment", e);
    MBuildParams::unlock = ReadBool(first, "unlock", "MBuildParams.unlock", e);
    MBuildParams::hasBanner = ReadBool(first, "has_banner", "MBuildParams.hasBanner", e);
  }
  // One bad field is enough to reject the record. The fields read before it stay stored, but no
  // event is raised, so waiting callbacks are not called.
  if (buildParamsError) {
    Debug::LogError("MBuildParams parsing was finished with error(s)!", this);
    MBuildParams::_loaded = false;
    return;
  }
  if (printDebug) Debug::Log("MBuildParams was parsed successfully!", this);
  MBuildParams::_loaded = true;
  // Listeners of this component hear first, then those of the static event, where ParseConfigFile
  // puts its callbacks.
  BuildParamsParsed.Invoke(false);
  onBuildParamsParsed.Invoke(false);
}

void MParseJsonConfig::ParseProjectInfo(const std::string& text) {
  projectInfoError = false;
  json doc = ParseObject(text, "qv_project.txt");
  auto info = doc.is_object() ? doc.find("project_info") : doc.end();
  if (!doc.is_object() || info == doc.end() || !info->is_object()) {
    Debug::LogError("project_info field not found!", this);
    projectInfoError = true;
    engine::Application::Quit(1);
  } else {
    if (printDebug) Debug::Log("qv_project.txt parse:", this);
    const json& p = *info;
    bool& e = projectInfoError;
    MProjectInfo::availableLanguages = ReadStringArray(p, "available_languages", "MProjectInfo.availableLanguages", e);
    MProjectInfo::bannerMethod = ReadString(p, "banner_method", "MProjectInfo.bannerMethod", e);
    auto position = p.find("banner_position");
    // A position of the wrong type is reported as not found too. In both cases x and y are not
    // read and keep their former values.
    if (position == p.end() || !position->is_object()) {
      Report(e, "MProjectInfo.bannerPosition", kNotFound);
    } else {
      MProjectInfo::bannerPosition.x = ReadString(*position, "x", "MProjectInfo.bannerPosition.x", e);
      MProjectInfo::bannerPosition.y = ReadString(*position, "y", "MProjectInfo.bannerPosition.y", e);
    }
    MProjectInfo::orientation = ReadString(p, "orientation", "MProjectInfo.orientation", e);
    MProjectInfo::resolutions = ReadStringArray(p, "resolutions", "MProjectInfo.resolutions", e);
  }
  if (projectInfoError) {
    Debug::LogError("MProjectInfo parsing was finished with error(s)!", this);
    MProjectInfo::_loaded = false;
    return;
  }
  // Loaded before the listeners hear of it, so one that asks again is answered at once.
  MProjectInfo::_loaded = true;
  ProjectInfoParsed.Invoke(false);
  onProjectInfoParsed.Invoke(false);
  if (printDebug) Debug::Log("MProjectInfo was parsed successfully!", this);
}
