/*
 * Maps behaviour names to factory functions: registering fills the table, and Create looks a name
 * up and calls its factory.
 */
#include "platform/anim/StateMachineBehaviour.h"

#include <map>

namespace engine {

namespace {

// Built on first call, so registration from another static initialiser works. std::less<> permits
// string_view lookups.
std::map<std::string, StateMachineBehaviour::Factory, std::less<>>& Factories() {
  static std::map<std::string, StateMachineBehaviour::Factory, std::less<>> factories;
  return factories;
}

}  // namespace

void StateMachineBehaviour::RegisterFactory(std::string name, Factory factory) {
  if (factory == nullptr) {
    Factories().erase(name);
  } else {
    Factories()[std::move(name)] = factory;
  }
}

std::unique_ptr<StateMachineBehaviour> StateMachineBehaviour::Create(std::string_view name) {
  auto it = Factories().find(name);
  return it == Factories().end() ? nullptr : it->second();
}

}  // namespace engine
