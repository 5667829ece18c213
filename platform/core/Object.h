#pragma once
// Base of every engine object (game objects, components, data assets) and the weak handle
// `Ref<T>` that reads as null once its object has been destroyed.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

namespace engine {

class Object;

namespace detail {

// Handle block: outlives the object so that handles can tell it is gone. The object and every
// holder (its Refs, the object itself) keep one count each; the block goes back to its store
// when the last one lets go. Blocks live in a chunked store, side by side in the order their
// objects were made, so the handles that one frame reads share cache lines.
struct ObjectHandle {
  Object* object = nullptr;
  std::atomic<std::uint32_t> holders{0};
};

ObjectHandle* AcquireHandle(Object* object);
void ReleaseHandle(ObjectHandle* handle);
// Blocks the store has made so far and blocks in use now (for tests and benches).
std::size_t HandleBlocksMade();
std::size_t HandleBlocksInUse();

// Counted pointer to a handle block.
class HandlePtr {
 public:
  HandlePtr() = default;
  explicit HandlePtr(ObjectHandle* handle) : _handle(handle) { Hold(); }
  HandlePtr(const HandlePtr& other) : _handle(other._handle) { Hold(); }
  HandlePtr(HandlePtr&& other) noexcept : _handle(std::exchange(other._handle, nullptr)) {}
  HandlePtr& operator=(const HandlePtr& other) {
    HandlePtr(other).swap(*this);
    return *this;
  }
  HandlePtr& operator=(HandlePtr&& other) noexcept {
    HandlePtr(std::move(other)).swap(*this);
    return *this;
  }
  ~HandlePtr() { reset(); }

  void reset() {
    if (_handle != nullptr) {
      // The last holder frees the block; acq_rel orders every holder's use before the reuse.
      if (_handle->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) ReleaseHandle(_handle);
      _handle = nullptr;
    }
  }
  void swap(HandlePtr& other) noexcept { std::swap(_handle, other._handle); }

  ObjectHandle* get() const { return _handle; }
  ObjectHandle* operator->() const { return _handle; }
  explicit operator bool() const { return _handle != nullptr; }
  long use_count() const { return _handle != nullptr ? _handle->holders.load(std::memory_order_relaxed) : 0; }

  friend bool operator==(const HandlePtr& a, const HandlePtr& b) { return a._handle == b._handle; }

 private:
  void Hold() {
    if (_handle != nullptr) _handle->holders.fetch_add(1, std::memory_order_relaxed);
  }

  ObjectHandle* _handle = nullptr;
};

}  // namespace detail

// Objects start on a cache line of their own: what the per-frame passes read of an object (its
// class, handle, game object and transform, enabled flags) then shares the line that the first
// touch of the object (its virtual call) brings in.
class alignas(64) Object {
 public:
  Object();
  explicit Object(std::string name);
  // A copy is a new object: same name, its own identity and handle.
  Object(const Object& other);
  Object& operator=(const Object&) = delete;
  virtual ~Object();

  const std::string& name() const { return _name != nullptr ? *_name : NoName(); }
  void SetName(std::string name);
  int GetInstanceID() const { return _instanceId; }

  const detail::HandlePtr& handle() const { return _handle; }

 protected:
  // Handles read as null from here on; the memory may still be in use until it is freed.
  void MarkDestroyed();
  bool IsMarkedDestroyed() const { return _handle->object == nullptr; }

 private:
  static const std::string& NoName();

  detail::HandlePtr _handle;
  // Kept aside (no frame reads it), so that it takes one word here.
  std::unique_ptr<std::string> _name;
  int _instanceId;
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

  // True when both name the same object (or both are null/dead). One object has one handle
  // block, so comparing the live blocks compares the objects, whatever interface each names.
  template <class U>
  bool operator==(const Ref<U>& other) const {
    return LiveBlock() == other.LiveBlock();
  }
  bool operator==(std::nullptr_t) const { return get() == nullptr; }
  bool operator==(const T* other) const { return get() == other; }

  // Identity of the handle, for use as a map key; stays the same after destruction.
  const void* key() const { return _handle.get(); }

 private:
  template <class U>
  friend class Ref;

  const detail::ObjectHandle* LiveBlock() const {
    return (_handle && _handle->object != nullptr) ? _handle.get() : nullptr;
  }

  detail::HandlePtr _handle;
  T* _ptr = nullptr;
};

// True while `object` exists (a null pointer counts as not alive).
template <class T>
bool IsAlive(const Ref<T>& ref) {
  return static_cast<bool>(ref);
}

}  // namespace engine
