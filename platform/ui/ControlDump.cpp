/*
 * Walks a UI hierarchy depth first and writes its buttons, toggles, fields and texts as indented
 * lines of one string. DescribeControls writes the root's line and starts Describe on its children
 * at depth 1; Describe appends to the shared output string and calls itself for the children.
 * Objects with none of the four components add no line, but their children are still visited.
 */
#include "platform/ui/ControlDump.h"

#include "platform/core/Transform.h"
#include "platform/ui/Button.h"
#include "platform/ui/InputField.h"
#include "platform/ui/Text.h"
#include "platform/ui/Toggle.h"

namespace engine {

namespace {

std::string State(const GameObject& object) { return object.activeInHierarchy() ? "active" : "inactive"; }

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// A control's caption is the first text below it.
std::string Caption(const GameObject& object) {
  std::vector<Text*> texts = object.GetComponentsInChildren<Text>(true);
  return texts.empty() ? std::string() : texts.front()->text;
}

void Describe(const GameObject& object, int depth, std::string& out) {
  const std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
  bool control = true;
  std::string line;
  // The first component found decides the kind, so an object with both a Button and a Text is
  // written as a button.
  if (auto* button = object.GetComponent<Button>()) {
    line = "button " + object.name() + " " + Quoted(Caption(object)) + " " + State(object) +
           (button->IsInteractable() ? " interactable" : " not interactable");
  } else if (auto* toggle = object.GetComponent<Toggle>()) {
    line = "toggle " + object.name() + " " + Quoted(Caption(object)) + (toggle->isOn() ? " on " : " off ") +
           State(object) + (toggle->IsInteractable() ? " interactable" : " not interactable");
  } else if (auto* field = object.GetComponent<InputField>()) {
    line = "field " + object.name() + " " + Quoted(field->text()) + " " + State(object) +
           (field->IsInteractable() ? " interactable" : " not interactable");
  } else if (auto* text = object.GetComponent<Text>()) {
    line = "text " + object.name() + " " + Quoted(text->text) + " " + State(object);
    control = false;
  }
  if (!line.empty()) out += indent + line + "\n";
  const bool isControl = control && !line.empty();
  // Only controls indent what is below them: a button at depth 1 has 2 spaces and its children 4,
  // while children of a text or plain object stay at their parent's depth. The depth is passed by
  // value, so siblings are unaffected.
  if (isControl) ++depth;
  for (Transform* child : object.transform()->children()) {
    const GameObject& next = *child->gameObject();
    // A control's caption is on its own line already.
    auto* label = next.GetComponent<Text>();
    if (isControl && label != nullptr && next.transform()->children().empty() && label->text == Caption(object))
      continue;
    Describe(next, depth, out);
  }
}

}  // namespace

std::string DescribeControls(const GameObject& root) {
  std::string out = root.name() + " (" + State(root) + ")\n";
  for (Transform* child : root.transform()->children()) Describe(*child->gameObject(), 1, out);
  return out;
}

}  // namespace engine
