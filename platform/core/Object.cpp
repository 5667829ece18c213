#include "platform/core/Object.h"

namespace engine {
namespace {
std::atomic<int> g_nextInstanceId{1};
}

Object::Object() : Object(std::string{}) {}

Object::Object(std::string name)
    : _name(std::move(name)),
      _instanceId(g_nextInstanceId.fetch_add(1)),
      _handle(std::make_shared<detail::ObjectHandle>()) {
  _handle->object = this;
}

Object::Object(const Object& other) : Object(other._name) {}

Object::~Object() { _handle->object = nullptr; }

void Object::MarkDestroyed() { _handle->object = nullptr; }

}  // namespace engine
