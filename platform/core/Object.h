#pragma once
// Base of every engine object (game objects, components, data assets) and the weak handle
// `Ref<T>` that reads as null once its object has been destroyed.

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>

namespace engine {

class Object;

namespace detail {
// Shared control block: outlives the object so that handles can tell it is gone.
struct ObjectHandle {
  Object* object = nullptr;
};
}  // namespace detail

class Object {
 public:
  Object();
  explicit Object(std::string name);
  // A copy is a new object: same name, its own identity and handle.
  Object(const Object& other);
  Object& operator=(const Object&) = delete;
  virtual ~Object();

  const std::string& name() const { return _name; }
  void SetName(std::string name) { _name = std::move(name); }
  int GetInstanceID() const { return _instanceId; }

  const std::shared_ptr<detail::ObjectHandle>& handle() const { return _handle; }

 protected:
  // Handles read as null from here on; the memory may still be in use until it is freed.
  void MarkDestroyed();
  bool IsMarkedDestroyed() const { return _handle->object == nullptr; }

 private:
  std::string _name;
  int _instanceId;
  std::shared_ptr<detail::ObjectHandle> _handle;
};

// Weak handle to an engine object or to an interface that an engine object implements.
// Reads as null after the object is destroyed ("alive" means a non-null read).
template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* object) : _ptr(object) {
    if (object != nullptr) {
      if constexpr (std::is_base_of_v<Object, T>) {
        _handle = static_cast<const Object*>(object)->handle();
      } else {
        auto* base = dynamic_cast<const Object*>(object);
        if (base != nullptr)
          _handle = base->handle();
        else
          _ptr = nullptr;
      }
    }
  }
  template <class U>
  requires std::is_convertible_v<U*, T*> Ref(const Ref<U>& other) : Ref(static_cast<T*>(other.get())) {}

  T* get() const { return (_handle && _handle->object != nullptr) ? _ptr : nullptr; }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  void reset() {
    _handle.reset();
    _ptr = nullptr;
  }

  // True when both name the same object (or both are null/dead).
  template <class U>
  bool operator==(const Ref<U>& other) const {
    return static_cast<const void*>(dynamic_cast<const Object*>(get())) ==
           static_cast<const void*>(dynamic_cast<const Object*>(other.get()));
  }
  bool operator==(std::nullptr_t) const { return get() == nullptr; }
  bool operator==(const T* other) const { return get() == other; }

  // Identity of the handle, for use as a map key; stays the same after destruction.
  const void* key() const { return _handle.get(); }

 private:
  std::shared_ptr<detail::ObjectHandle> _handle;
  T* _ptr = nullptr;
};

// True while `object` exists (a null pointer counts as not alive).
template <class T>
bool IsAlive(const Ref<T>& ref) {
  return static_cast<bool>(ref);
}

}  // namespace engine
