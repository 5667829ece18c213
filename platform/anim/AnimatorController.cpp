/*
 * Turns an animator controller's JSON document into a ControllerDefinition and lets a second
 * controller swap that definition's clips. Parameters are read first, then clips, then layers,
 * because states look up clips by name and conditions look up parameters by name, and both are
 * stored as indexes into the lists already read. A bad part is logged and left out, usually alone,
 * and loading fails only when the document can't be read or no layer with a state remains. The
 * finished definition is shared as const, so an override controller uses the same states and
 * indexes and keeps only its own list of clips.
 */
#include "platform/anim/AnimatorController.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/core/Debug.h"
#include "platform/core/DocumentLog.h"
#include "platform/core/Json.h"
#include "platform/core/Resources.h"

namespace engine {

// The 32-bit result is returned as an int, so about half of all names hash to a negative number: a
// sign test can't stand for "no hash".
int AnimatorStringToHash(std::string_view name) {
  // FNV-1a: stable across runs, so hashes may be kept in data.
  std::uint32_t hash = 2166136261u;
  for (char c : name) {
    // The cast matters for bytes above 127: where char is signed, 0xC3 would widen to 0xFFFFFFC3
    // and change the upper bits too, giving other hashes than on platforms where char is unsigned.
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return static_cast<int>(hash);
}

// Takes any values as they are and only sorts the events; CanPlay is what judges the length and
// the events.
AnimationClip::AnimationClip(std::string name, float length, bool loop, std::vector<AnimationEvent> events)
    : Object(std::move(name)), _length(length), _loop(loop), _events(std::move(events)) {
  // Stable, so events at the same time stay in the order they were given: 0.5 "A", 0.2 "B", 0.5
  // "C" becomes B, A, C.
  std::stable_sort(_events.begin(), _events.end(),
                   [](const AnimationEvent& a, const AnimationEvent& b) { return a.time < b.time; });
}

// Stops at the first reason found and writes it to `why`, which may be null and is left untouched
// when the clip can play.
bool AnimationClip::CanPlay(std::string* why) const {
  auto fail = [why](std::string reason) {
    if (why != nullptr) *why = std::move(reason);
    return false;
  };
  // Both tests are needed: infinity is above 0, and NaN is neither above 0 nor at or below it, so
  // the comparison alone would let both through.
  if (!std::isfinite(_length) || _length <= 0.f) return fail(Format("its length {0} is not above 0", _length));
  for (const AnimationEvent& event : _events) {
    // Written as "not inside the range" so that NaN, for which each comparison is false, is
    // refused as well. Exactly 0 and exactly 1 are allowed.
    if (!(event.time >= 0.f && event.time <= 1.f)) {
      return fail(Format("its event \"{0}\" is at {1}, outside 0 to 1", event.functionName, event.time));
    }
    if (event.functionName.empty()) return fail("an event names no function");
  }
  return true;
}

namespace anim_detail {

// The index found here also addresses an override controller's clip list, which keeps the same
// order. -1 means no such clip.
int ControllerDefinition::FindClip(std::string_view name) const {
  for (std::size_t i = 0; i < clips.size(); ++i) {
    if (clips[i]->name() == name) return static_cast<int>(i);
  }
  return -1;
}

}  // namespace anim_detail

namespace {

using anim_detail::Condition;
using anim_detail::ControllerDefinition;
using anim_detail::Transition;
using nlohmann::json;

// Reads one document part by part into a definition. Entries are added to the definition only once
// they have passed their checks, so the indexes stored in it count the parts kept, not the
// positions in the document.
class Reader {
 public:
  explicit Reader(std::string_view document) : _document(document), _log(Format("Animator controller {0}", document)) {}

  // For a part that is left out or replaced by a default while loading goes on; Fail is for what
  // ends the loading.
  void Warn(std::string_view what) const { _log.Warning(what); }
  void Fail(std::string_view what) const { Debug::LogError(Format("Animator controller {0}: {1}", _document, what)); }

  // The array under `key`; null when absent, logged when it is not an array.
  const json* Array(const json& object, const char* key, std::string_view where) const {
    auto it = object.find(key);
    if (it == object.end()) return nullptr;
    if (!it->is_array()) {
      Warn(Format("{0}: \"{1}\" is not an array and is ignored", where, key));
      return nullptr;
    }
    return &*it;
  }

  // A missing field and one that is not a string give the same empty result. Callers that must
  // tell them apart ask contains() first, as the "clip" and "defaultState" fields do.
  static std::optional<std::string> String(const json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  }

  // The number under `key` (`fallback` when absent); none when present but not a finite number
  // in [min, max].
  static std::optional<float> Number(const json& object, const char* key, float fallback, float min, float max) {
    auto it = object.find(key);
    // The fallback is returned without a range check, so it is up to the caller to pass one that
    // fits.
    if (it == object.end()) return fallback;
    return JsonUtility::NumberInRange<float>(*it, min, max);
  }

  // The name of entry `index` of a list of `kind`s; none (logged) when the entry is no object,
  // has no name, or repeats a name that `taken` knows. `where` then names the entry for later lines.
  template <class Taken>
  std::optional<std::string> EntryName(const json& entry, std::string_view kind, std::size_t index, std::string& where,
                                       Taken taken) const {
    where = Format("{0} {1}", kind, index);
    if (!entry.is_object()) {
      Warn(where + " is not an object and is left out");
      return std::nullopt;
    }
    std::optional<std::string> name = String(entry, "name");
    if (!name || name->empty()) {
      Warn(where + " has no name and is left out");
      return std::nullopt;
    }
    where = Format("{0} \"{1}\"", kind, *name);
    // `taken` looks among the entries kept so far. If the first "Run" was left out for a bad
    // field, a later "Run" is therefore still accepted.
    if (taken(*name)) {
      Warn(where + " is named twice; the second is left out");
      return std::nullopt;
    }
    return name;
  }

  // Conditions refer to parameters by their position in `out.parameters`, so this must be finished
  // before the layers are read, and the list must not be reordered afterwards.
  void ReadParameters(const json& root, ControllerDefinition& out) const {
    const json* list = Array(root, "parameters", "the document");
    if (list == nullptr) return;
    for (std::size_t i = 0; i < list->size(); ++i) {
      const json& entry = (*list)[i];
      std::string where;
      std::optional<std::string> name = EntryName(entry, "parameter", i, where, [&](const std::string& n) {
        return std::any_of(out.parameters.begin(), out.parameters.end(), [&](auto& p) { return p.name == n; });
      });
      if (!name) continue;
      AnimatorControllerParameter parameter;
      parameter.name = *name;
      parameter.nameHash = AnimatorStringToHash(*name);
      // A missing type becomes an empty string, which matches no branch below and ends in the same
      // warning as an unknown type.
      std::string type = String(entry, "type").value_or("");
      auto value = entry.find("default");
      bool hasDefault = value != entry.end();
      // Stays true when there is no "default" field, so only a default that is present and unfit
      // costs the parameter.
      bool defaultOk = true;
      if (type == "float") {
        parameter.type = AnimatorControllerParameterType::Float;
        if (hasDefault) {
          auto number = JsonUtility::NumberInRange<float>(*value);
          defaultOk = number.has_value();
          parameter.defaultFloat = number.value_or(0.f);
        }
      } else if (type == "int") {
        parameter.type = AnimatorControllerParameterType::Int;
        if (hasDefault) {
          // The integer test comes first so that a fraction is refused instead of cut: 3 is
          // accepted, while 3.5 and even 3.0, which the parser keeps as a floating-point number,
          // are not.
          auto number = value->is_number_integer() ? JsonUtility::NumberInRange<int>(*value) : std::nullopt;
          defaultOk = number.has_value();
          parameter.defaultInt = number.value_or(0);
        }
      } else if (type == "bool" || type == "trigger") {
        parameter.type =
            type == "bool" ? AnimatorControllerParameterType::Bool : AnimatorControllerParameterType::Trigger;
        if (hasDefault) {
          defaultOk = value->is_boolean();
          // The && keeps get<bool>() from running on a value that is no boolean, which would
          // throw.
          parameter.defaultBool = defaultOk && value->get<bool>();
        }
      } else {
        Warn(Format("{0} has the type \"{1}\", not float, int, bool or trigger, and is left out", where, type));
        continue;
      }
      if (!defaultOk) {
        Warn(Format("{0} has a default its type can't hold, and is left out", where));
        continue;
      }
      out.parameters.push_back(std::move(parameter));
    }
  }

  // A clip left out here takes its states with it: ReadLayer finds no clip of that name and drops
  // each state that plays it.
  void ReadClips(const json& root, ControllerDefinition& out) const {
    const json* list = Array(root, "clips", "the document");
    if (list == nullptr) return;
    for (std::size_t i = 0; i < list->size(); ++i) {
      const json& entry = (*list)[i];
      std::string where;
      std::optional<std::string> name =
          EntryName(entry, "clip", i, where, [&](const std::string& n) { return out.FindClip(n) >= 0; });
      if (!name) continue;
      auto lengthField = entry.find("length");
      std::optional<float> length =
          lengthField == entry.end() ? std::nullopt : JsonUtility::NumberInRange<float>(*lengthField);
      if (!length || !(*length > 0.f)) {
        Warn(where + " has no length above 0 and is left out, with the states that play it");
        continue;
      }
      auto loopField = entry.find("loop");
      if (loopField != entry.end() && !loopField->is_boolean()) {
        Warn(where + ": \"loop\" is not true or false and is left out, with the states that play it");
        continue;
      }
      // A clip without a "loop" field plays once. The type was checked above, so get<bool>() can't
      // throw.
      bool loop = loopField != entry.end() && loopField->get<bool>();
      std::vector<AnimationEvent> events;
      if (const json* eventList = Array(entry, "events", where)) {
        for (std::size_t e = 0; e < eventList->size(); ++e) {
          // A bad event costs only itself, and the clip keeps the others. The number in the log is
          // the position in the document, before the clip's constructor sorts the events by time.
          if (auto event = ReadEvent((*eventList)[e], Format("{0}, event {1}", where, e))) {
            events.push_back(std::move(*event));
          }
        }
      }
      out.clips.push_back(std::make_shared<AnimationClip>(*name, *length, loop, std::move(events)));
    }
  }

  // "function" and "time" are required; the arguments are optional. An argument that is present
  // with the wrong type drops the whole event, so that the function isn't called with a made-up
  // value.
  std::optional<AnimationEvent> ReadEvent(const json& entry, const std::string& where) const {
    if (!entry.is_object()) {
      Warn(where + " is not an object and is left out");
      return std::nullopt;
    }
    AnimationEvent event;
    std::optional<std::string> function = String(entry, "function");
    auto timeField = entry.find("time");
    std::optional<float> time =
        timeField == entry.end() ? std::nullopt : JsonUtility::NumberInRange<float>(*timeField, 0.f, 1.f);
    if (!function || function->empty() || !time) {
      Warn(where + " needs a \"function\" name and a \"time\" from 0 to 1; it is left out");
      return std::nullopt;
    }
    event.functionName = *function;
    event.time = *time;
    auto intField = entry.find("int");
    auto stringField = entry.find("string");
    // Only a field that is present can clear this. `"int": null` counts as present and drops the
    // event, while no "int" at all leaves the argument 0.
    bool intOk = true;
    if (intField != entry.end()) {
      std::optional<int> value =
          intField->is_number_integer() ? JsonUtility::NumberInRange<int>(*intField) : std::nullopt;
      intOk = value.has_value();
      event.intParameter = value.value_or(0);
    }
    // The limits span every finite float, so this fails only for a value that is not a number or
    // does not fit a float.
    std::optional<float> floatValue =
        Number(entry, "float", 0.f, std::numeric_limits<float>::lowest(), std::numeric_limits<float>::max());
    if (!intOk || !floatValue || (stringField != entry.end() && !stringField->is_string())) {
      Warn(where + " has an argument of the wrong type; it is left out");
      return std::nullopt;
    }
    event.floatParameter = *floatValue;
    if (stringField != entry.end()) event.stringParameter = stringField->get<std::string>();
    return event;
  }

  // False (logged) when the document has no layers to read.
  bool ReadLayers(const json& root, ControllerDefinition& out) const {
    // Looked up directly instead of through Array, since a missing or wrong "layers" is an error
    // that ends the loading, not a warning. An empty array passes here and is refused by FromJson,
    // as is one whose layers are all left out.
    auto layersField = root.find("layers");
    if (layersField == root.end() || !layersField->is_array()) {
      Fail("has no \"layers\" array; no controller");
      return false;
    }
    for (std::size_t i = 0; i < layersField->size(); ++i) ReadLayer((*layersField)[i], i, out);
    return true;
  }

  // The layer's states go to `out.states`; transitions are read once every state of the layer
  // is known.
  void ReadLayer(const json& entry, std::size_t index, ControllerDefinition& out) const {
    std::string where = Format("layer {0}", index);
    if (!entry.is_object()) {
      Warn(where + " is not an object and is left out");
      return;
    }
    anim_detail::Layer layer;
    layer.name = String(entry, "name").value_or("");
    // The default name uses the position in the document. If layer 0 is left out, an unnamed
    // second entry is still called "Layer 1", although it becomes layer 0 of the definition.
    if (layer.name.empty()) layer.name = index == 0 ? "Base Layer" : Format("Layer {0}", index);
    where = Format("layer \"{0}\"", layer.name);
    for (const auto& other : out.layers) {
      if (other.name == layer.name) {
        Warn(where + " is named twice; the second is left out");
        return;
      }
    }
    std::optional<float> weight = Number(entry, "weight", 1.f, 0.f, 1.f);
    // The one layer field whose bad value is replaced and not punished by leaving something out;
    // the states are still of use at weight 1.
    if (!weight) Warn(where + ": \"weight\" is not a number from 0 to 1; it is 1");
    layer.weight = weight.value_or(1.f);
    // The states of all layers share one list, each layer owning a run of it. With 3 states in the
    // first layer and 2 in the second, the second has firstState 3 and stateCount 2, so its states
    // are 3 and 4.
    layer.firstState = static_cast<int>(out.states.size());
    int layerIndex = static_cast<int>(out.layers.size());

    // States first, so that transitions may name any state of the layer.
    const json* states = Array(entry, "states", where);
    // Runs in step with the kept states: entry k belongs to `out.states[layer.firstState + k]`.
    // The pointers lead into the parsed document, which must stay alive and unchanged until the
    // transitions are read.
    std::vector<const json*> stateEntries;  // the document entry of each state kept
    if (states != nullptr) {
      for (std::size_t s = 0; s < states->size(); ++s) {
        const json& stateEntry = (*states)[s];
        std::string stateWhere;
        std::optional<std::string> name =
            EntryName(stateEntry, where + ", state", s, stateWhere, [&](const std::string& n) {
              // Starts at this layer's first state, so a name has to be unique within its layer
              // only; two layers may each have an "Idle".
              for (std::size_t k = layer.firstState; k < out.states.size(); ++k) {
                if (out.states[k].name == n) return true;
              }
              return false;
            });
        if (!name) continue;
        anim_detail::State state;
        state.name = std::move(*name);
        // A state may do without a clip. When the field is there it must name a clip that was
        // kept, and a value that is no string counts as not found.
        if (stateEntry.contains("clip")) {
          std::optional<std::string> clip = String(stateEntry, "clip");
          state.clip = clip ? out.FindClip(*clip) : -1;
          if (state.clip < 0) {
            Warn(Format("{0} plays the clip \"{1}\", which the document lacks or left out; the state is left out",
                        stateWhere, clip.value_or("?")));
            continue;
          }
        }
        // 0 is a valid speed; a negative one is not, as nothing plays in reverse.
        std::optional<float> speed = Number(stateEntry, "speed", 1.f, 0.f, std::numeric_limits<float>::max());
        if (!speed) {
          Warn(stateWhere + " has a speed that is not a number of 0 or more; the state is left out");
          continue;
        }
        state.speed = *speed;
        state.layer = layerIndex;
        state.nameHash = AnimatorStringToHash(state.name);
        // Hashes the form "Base Layer.Reload", the path that AnimatorStateInfo::IsName compares
        // with besides the plain name.
        state.fullPathHash = AnimatorStringToHash(layer.name + "." + state.name);
        if (const json* behaviours = Array(stateEntry, "behaviours", stateWhere)) {
          for (const json& behaviour : *behaviours) {
            // Only the names are kept here, in document order. A bad entry is dropped alone, and
            // the state stays.
            if (behaviour.is_string() && !behaviour.get<std::string>().empty()) {
              state.behaviours.push_back(behaviour.get<std::string>());
            } else {
              Warn(stateWhere + ": a behaviour that is no name is left out");
            }
          }
        }
        // This and the next line must stay together, after the last `continue`: adding to one list
        // without the other would give the later states the transitions of their neighbours.
        out.states.push_back(std::move(state));
        stateEntries.push_back(&stateEntry);
      }
    }
    layer.stateCount = static_cast<int>(out.states.size()) - layer.firstState;
    // Leaving here is clean for the next layer: no state was added, so it gets the same firstState
    // and the same layer index this one would have had.
    if (layer.stateCount == 0) {
      Warn(where + " keeps no state and is left out");
      return;
    }

    // An index into the whole state list, not into the layer: for a layer whose first state is 3,
    // the default is 3, not 0.
    layer.defaultState = layer.firstState;
    if (entry.contains("defaultState")) {
      std::optional<std::string> name = String(entry, "defaultState");
      int found = name ? FindState(out, layer, *name) : -1;
      if (found < 0) {
        Warn(Format("{0}: the default state \"{1}\" is not among its states; it starts in \"{2}\"", where,
                    name.value_or("?"), out.states[layer.firstState].name));
      } else {
        layer.defaultState = found;
      }
    }

    // No state is added from here on, so the reference to the state stays valid while its
    // transitions are appended, and stateCount is final, which FindState relies on.
    for (std::size_t k = 0; k < stateEntries.size(); ++k) {
      anim_detail::State& state = out.states[layer.firstState + k];
      std::string stateWhere = Format("{0}, state \"{1}\"", where, state.name);
      if (const json* transitions = Array(*stateEntries[k], "transitions", stateWhere)) {
        for (std::size_t t = 0; t < transitions->size(); ++t) {
          if (auto transition =
                  ReadTransition((*transitions)[t], Format("{0}, transition {1}", stateWhere, t), out, layer, false)) {
            state.transitions.push_back(std::move(*transition));
          }
        }
      }
    }
    if (const json* any = Array(entry, "anyState", where)) {
      for (std::size_t t = 0; t < any->size(); ++t) {
        if (auto transition =
                ReadTransition((*any)[t], Format("{0}, any-state transition {1}", where, t), out, layer, true)) {
          layer.anyState.push_back(std::move(*transition));
        }
      }
    }
    out.layers.push_back(std::move(layer));
  }

  // Searches one layer's run of states and returns an index into the whole list, or -1.
  // `layer.stateCount` must be set before the call; until then the run may look empty.
  static int FindState(const ControllerDefinition& out, const anim_detail::Layer& layer, std::string_view name) {
    for (int k = layer.firstState; k < layer.firstState + layer.stateCount; ++k) {
      if (out.states[k].name == name) return k;
    }
    return -1;
  }

  std::optional<Transition> ReadTransition(const json& entry, const std::string& where, const ControllerDefinition& out,
                                           const anim_detail::Layer& layer, bool anyState) const {
    if (!entry.is_object()) {
      Warn(where + " is not an object and is left out");
      return std::nullopt;
    }
    Transition transition;
    std::optional<std::string> to = String(entry, "to");
    int destination = to ? FindState(out, layer, *to) : -1;
    // A state of another layer is not found either, so a transition can't leave its layer.
    if (destination < 0) {
      Warn(Format("{0} leads to \"{1}\", which is not a state of the layer; it is left out", where, to.value_or("?")));
      return std::nullopt;
    }
    transition.destination = destination;
    if (entry.contains("exitTime")) {
      std::optional<float> exitTime =
          JsonUtility::NumberInRange<float>(entry["exitTime"], 0.f, std::numeric_limits<float>::max());
      if (!exitTime) {
        Warn(where + " has an exit time that is not a number of 0 or more; it is left out");
        return std::nullopt;
      }
      transition.hasExitTime = true;
      transition.exitTime = *exitTime;
    }
    // Read for any-state transitions only. On a state's own transition the field is passed over
    // without a warning.
    if (anyState && entry.contains("canTransitionToSelf")) {
      if (!entry["canTransitionToSelf"].is_boolean()) {
        Warn(where + ": \"canTransitionToSelf\" is not true or false; it is left out");
        return std::nullopt;
      }
      transition.canTransitionToSelf = entry["canTransitionToSelf"].get<bool>();
    }
    if (const json* conditions = Array(entry, "conditions", where)) {
      for (std::size_t c = 0; c < conditions->size(); ++c) {
        std::string reason;
        auto condition = ReadCondition((*conditions)[c], out, reason);
        // One unreadable condition drops the whole transition. Dropping just the condition would
        // leave a transition with fewer demands, which could fire when it was not meant to.
        if (!condition) {
          Warn(Format("{0}, condition {1}: {2}; the transition is left out", where, c, reason));
          return std::nullopt;
        }
        transition.conditions.push_back(*condition);
      }
    }
    // With neither, nothing would say when the transition is to fire. An exit time of 0 counts as
    // one, as hasExitTime is set apart from its value.
    if (!transition.hasExitTime && transition.conditions.empty()) {
      Warn(where + " has neither an exit time nor a condition; it is ignored");
      return std::nullopt;
    }
    return transition;
  }

  // Fills `reason` on failure and leaves the logging to the caller, which knows the place in the
  // document. It needs the finished parameter list, since the type found there decides which modes
  // are allowed.
  static std::optional<Condition> ReadCondition(const json& entry, const ControllerDefinition& out,
                                                std::string& reason) {
    if (!entry.is_object()) {
      reason = "not an object";
      return std::nullopt;
    }
    std::optional<std::string> name = String(entry, "parameter");
    Condition condition;
    condition.parameter = -1;
    // Without a name the loop does not run and the index stays -1. Names are unique among the
    // parameters kept, so going on after a match can't find another.
    for (std::size_t p = 0; name && p < out.parameters.size(); ++p) {
      if (out.parameters[p].name == *name) condition.parameter = static_cast<int>(p);
    }
    if (condition.parameter < 0) {
      reason = Format("the parameter \"{0}\" is not among the parameters kept", name.value_or("?"));
      return std::nullopt;
    }
    AnimatorControllerParameterType type = out.parameters[condition.parameter].type;
    std::string mode = String(entry, "mode").value_or("");
    bool numeric = type == AnimatorControllerParameterType::Float || type == AnimatorControllerParameterType::Int;
    // The modes by type: a bool takes "if" and "ifNot", a trigger only "if", a float or int
    // "greater", "less" and "equals". Any other pairing ends in the last branch, also a missing
    // mode, which is read as an empty string.
    if (mode == "if" && !numeric) {
      condition.mode = AnimatorConditionMode::If;
    } else if (mode == "ifNot" && type == AnimatorControllerParameterType::Bool) {
      condition.mode = AnimatorConditionMode::IfNot;
    } else if (numeric && (mode == "greater" || mode == "less" || mode == "equals")) {
      condition.mode = mode == "greater" ? AnimatorConditionMode::Greater
                       : mode == "less"  ? AnimatorConditionMode::Less
                                         : AnimatorConditionMode::Equals;
      auto value = entry.find("value");
      std::optional<float> threshold = value == entry.end() ? std::nullopt : JsonUtility::NumberInRange<float>(*value);
      if (!threshold) {
        reason = Format("the mode \"{0}\" needs a number under \"value\"", mode);
        return std::nullopt;
      }
      // A float for int parameters too; it holds each whole number up to 16777216 exactly.
      condition.threshold = *threshold;
    } else {
      reason = Format("the mode \"{0}\" does not apply to the parameter \"{1}\"", mode, *name);
      return std::nullopt;
    }
    return condition;
  }

 private:
  // A view, not a copy: the name passed to the constructor must outlive the reader.
  std::string_view _document;
  mutable DocumentLog _log;  // a document of many bad parts logs a few and counts the rest
};

}  // namespace

AnimatorController::AnimatorController(std::shared_ptr<const anim_detail::ControllerDefinition> definition,
                                       std::string name)
    : RuntimeAnimatorController(std::move(name)), _definition(std::move(definition)) {
  // A null definition becomes an empty one, so the rest of the class and an override built on it
  // can use the pointer without a check.
  if (_definition == nullptr) _definition = std::make_shared<const anim_detail::ControllerDefinition>();
}

// Returns null, with an error logged, when the text can't be parsed, is no object, has no "layers"
// array or keeps no layer. In the other cases the controller is usable, though parts may have been
// left out with warnings.
std::shared_ptr<AnimatorController> AnimatorController::FromJson(std::string_view text, std::string_view documentName) {
  Reader reader(documentName);
  std::string error;
  std::optional<json> parsed = JsonUtility::Parse(text, documentName, &error);
  if (!parsed) {
    reader.Fail(Format("can't be read ({0}); no controller", error));
    return nullptr;
  }
  if (!parsed->is_object()) {
    reader.Fail("is not a JSON object; no controller");
    return nullptr;
  }
  auto definition = std::make_shared<ControllerDefinition>();
  // The order of these three calls is fixed by the lookups: with the layers first, each state with
  // a clip and each transition with a condition would be left out.
  reader.ReadParameters(*parsed, *definition);
  reader.ReadClips(*parsed, *definition);
  if (!reader.ReadLayers(*parsed, *definition)) return nullptr;
  if (definition->layers.empty()) {
    reader.Fail("keeps no layer with a state; no controller");
    return nullptr;
  }
  return std::make_shared<AnimatorController>(std::move(definition), std::string(documentName));
}

void AnimatorController::RegisterFileLoader() {
  Resources::RegisterFileLoader(".controller", [](const std::filesystem::path& file) -> std::shared_ptr<Object> {
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    // Inserting an empty file marks `text` as failed, not `in`, so an empty file is not reported
    // as one that can't be opened but goes on to FromJson as an empty text.
    if (in) text << in.rdbuf();
    if (!in || in.bad()) {
      Debug::LogError(Format("Animator controller {0}: can't be opened", file.string()));
      return nullptr;
    }
    std::shared_ptr<AnimatorController> controller = FromJson(text.str(), file.string());
    // The log lines carry the full path, while the object is then named by the bare file name:
    // "anim/Hero.controller" gives "Hero".
    if (controller != nullptr) controller->SetName(file.stem().string());
    return controller;
  });
}

// Takes the clips the given controller plays at this moment, so an override of an override starts
// from the replaced clips, and a later Set on that controller does not reach this one. With a null
// controller there is no definition: Set then refuses every name and Get returns null.
AnimatorOverrideController::AnimatorOverrideController(const RuntimeAnimatorController* controller, std::string name)
    : RuntimeAnimatorController(std::move(name)) {
  if (controller != nullptr) {
    _definition = controller->definition();
    _base = controller->animationClips();
  }
  _clips = _base;
}

// Replaces the clip the definition knows by `originalClipName`, or puts the starting clip back
// when `clip` is null. The name stays that of the definition: once "Run" is replaced by a clip
// named "Sprint", it is still addressed as "Run". On false the clip in place is unchanged.
bool AnimatorOverrideController::Set(std::string_view originalClipName, std::shared_ptr<const AnimationClip> clip) {
  int index = _definition != nullptr ? _definition->FindClip(originalClipName) : -1;
  if (index < 0) {
    Debug::LogWarning(
        Format("Animator override {0}: the controller has no clip \"{1}\" to replace", name(), originalClipName));
    return false;
  }
  std::string why;
  // Clips can also be built in code, past the reader's checks, so length and events are checked
  // before the clip is accepted.
  if (clip != nullptr && !clip->CanPlay(&why)) {
    Debug::LogWarning(Format("Animator override {0}: the clip \"{1}\" can't replace \"{2}\": {3}", name(), clip->name(),
                             originalClipName, why));
    return false;
  }
  // Only the slot changes, never its index, so the states of the shared definition find the new
  // clip without being touched.
  _clips[index] = clip != nullptr ? std::move(clip) : _base[index];
  return true;
}

void AnimatorOverrideController::ApplyOverrides(
    const std::vector<std::pair<std::string, std::shared_ptr<const AnimationClip>>>& overrides) {
  // Applied in order, so the last valid pair for a name wins. A refused pair is logged by Set and
  // does not stop the others; clips not listed keep what they had.
  for (const auto& [original, clip] : overrides) Set(original, clip);
}

// Gives the clip now in effect, which is the starting clip when none was set, or null for an
// unknown name. The pointer does not own the clip, so a later Set on the same name may end its
// life.
const AnimationClip* AnimatorOverrideController::Get(std::string_view originalClipName) const {
  int index = _definition != nullptr ? _definition->FindClip(originalClipName) : -1;
  return index < 0 ? nullptr : _clips[index].get();
}

}  // namespace engine
