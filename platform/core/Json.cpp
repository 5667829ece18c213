/*
 * Reads JSON text under limits on length and nesting, and applies it to records and components.
 * Read drives nlohmann's SAX parser, whose events DocumentReader turns into a document or, without
 * a root, merely checks. Parse and ParseObject get their document through Build, while CheckObject
 * calls Read directly and keeps none. A failure travels up as a plain reason, which the public
 * functions put into the caller's optional error string.
 */
#include "platform/core/Json.h"

#include <new>
#include <vector>

namespace engine {
namespace {

using Json = nlohmann::json;

// Builds the document from nlohmann's SAX events on a stack of its own, and stops the parse
// at the first container past the depth limit. With no root it only checks.
class DocumentReader {
 public:
  explicit DocumentReader(Json* root) : _root(root) {}

  // In these handlers true lets the parse go on and false ends it.
  bool null() { return Value(nullptr); }
  bool boolean(bool value) { return Value(value); }
  bool number_integer(Json::number_integer_t value) { return Value(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return Value(value); }
  bool number_float(Json::number_float_t value, const Json::string_t& /*text*/) { return Value(value); }
  bool string(Json::string_t& value) { return Value(std::move(value)); }
  bool binary(Json::binary_t& value) { return Value(std::move(value)); }
  bool start_object(std::size_t /*count*/) { return Open(Json::object()); }
  bool start_array(std::size_t /*count*/) { return Open(Json::array()); }
  // One key is enough for nested objects: Put uses it as soon as the value or container that
  // follows arrives, before an inner key can replace it.
  bool key(Json::string_t& key) {
    _key = std::move(key);
    return true;
  }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }
  bool parse_error(std::size_t /*position*/, const std::string& /*token*/, const Json::exception& e) {
    _reason = Format("not valid JSON ({0})", e.what());
    return false;
  }

  bool topIsObject() const { return _topIsObject; }
  const std::string& reason() const { return _reason; }

 private:
  bool Value(Json value) {
    if (_root != nullptr) Put(std::move(value));
    return true;
  }

  bool Open(Json container) {
    // Tested before counting the new container, so with a limit of 256 the 256th level still opens
    // and the 257th is refused.
    if (_depth == JsonUtility::kMaxDepth) {
      _reason = Format("nests deeper than {0} levels", JsonUtility::kMaxDepth);
      return false;
    }
    // Only the outermost container sets this; a document that is a bare number or string leaves it
    // false.
    if (_depth == 0) _topIsObject = container.is_object();
    ++_depth;
    // Put runs before the push, while the back of _open is still the parent; afterwards the new
    // container receives the values that follow.
    if (_root != nullptr) _open.push_back(Put(std::move(container)));
    return true;
  }

  bool Close() {
    --_depth;
    if (_root != nullptr) _open.pop_back();
    return true;
  }

  // Where the value went: the root, the end of the open array, or the open object's key. A
  // parent is not changed while a child is open, so the pointers stay valid.
  Json* Put(Json value) {
    if (_open.empty()) {
      *_root = std::move(value);
      return _root;
    }
    Json& parent = *_open.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    // A repeated key finds its existing slot, so the last value wins: {"a":1,"a":2} yields 2.
    Json& slot = parent[_key];
    slot = std::move(value);
    return &slot;
  }

  Json* _root;
  std::vector<Json*> _open;
  std::size_t _depth = 0;
  std::string _key;
  bool _topIsObject = false;
  std::string _reason;
};

// Runs the parse; the reason without the document's name when it fails.
bool Read(std::string_view text, std::size_t maxBytes, DocumentReader& reader, std::string& reason) {
  // Checked before parsing, so an overlong text costs no parse.
  if (text.size() > maxBytes) {
    reason = Format("{0} bytes of text, more than the {1} allowed", text.size(), maxBytes);
    return false;
  }
  try {
    if (Json::sax_parse(text, &reader)) return true;
    // The reader's own reason, such as the depth limit, is preferred; the general text covers a
    // stop that left none.
    reason = reader.reason().empty() ? "not valid JSON" : reader.reason();
  } catch (const std::bad_alloc&) {
    reason = "out of memory";
  } catch (const Json::exception& e) {
    reason = Format("not valid JSON ({0})", e.what());
  }
  return false;
}

// The reader fills `document` as it goes, so a failed parse may leave it half built; it is dropped
// here and the caller gets none.
std::optional<Json> Build(std::string_view text, std::size_t maxBytes, std::string& reason) {
  Json document;
  DocumentReader reader(&document);
  if (!Read(text, maxBytes, reader, reason)) return std::nullopt;
  return document;
}

// Called on failure only, so a successful read leaves the caller's string as it was.
void SetError(std::string* error, std::string_view what, const std::string& reason) {
  if (error != nullptr) *error = Format("{0}: {1}", what, reason);
}

}  // namespace

std::optional<nlohmann::json> JsonUtility::Parse(std::string_view text, std::string_view documentName,
                                                 std::string* error, std::size_t maxBytes) {
  std::string reason;
  std::optional<Json> document = Build(text, maxBytes, reason);
  if (!document) SetError(error, documentName, reason);
  return document;
}

bool JsonUtility::CheckObject(std::string_view text, std::string_view documentName, std::string* error,
                              std::size_t maxBytes) {
  DocumentReader reader(nullptr);
  std::string reason;
  if (!Read(text, maxBytes, reader, reason)) {
    SetError(error, documentName, reason);
    return false;
  }
  // Valid JSON can still fail here: [1] passes Read, but its outermost container is an array.
  if (!reader.topIsObject()) {
    SetError(error, documentName, "not a JSON object");
    return false;
  }
  return true;
}

// Refused text gives "not a JSON object: <reason>", the text null gives "the document is null",
// and [1] gives just "not a JSON object". The default length limit applies.
std::optional<nlohmann::json> JsonUtility::ParseObject(std::string_view text, std::string* error) {
  std::string reason;
  std::optional<Json> document = Build(text, kDefaultMaxBytes, reason);
  if (!document) {
    SetError(error, "not a JSON object", reason);
  } else if (!document->is_object()) {
    if (error != nullptr) *error = document->is_null() ? "the document is null" : "not a JSON object";
    document.reset();
  }
  return document;
}

bool JsonUtility::FromJsonOverwrite(std::string_view text, JsonOverwritable& target, std::string* error) {
  // Text that is empty or only whitespace succeeds before any parse, which would reject it.
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return true;
  std::optional<nlohmann::json> document = ParseObject(text, error);
  if (!document) return false;
  // Nothing is rolled back here: leaving the target unchanged on failure depends on
  // OverwriteFromJson checking every named field before it sets the first, as the
  // TARNBY_JSON_FIELDS macro does.
  try {
    target.OverwriteFromJson(*document);
    return true;
  } catch (const nlohmann::json::exception& e) {
    if (error != nullptr) *error = e.what();
    return false;
  }
}

}  // namespace engine
