#include "platform/core/Object.h"

#include <mutex>
#include <new>
#include <vector>

namespace engine {
namespace {
std::atomic<int> g_nextInstanceId{1};

// Chunked store of handle blocks. Chunks never move or go away (a Ref may outlive every
// object, even at exit), so a block's address is stable for as long as anybody holds it.
// New blocks come from a bump pointer through the newest chunk, so the objects made together
// (one unit's game objects and components) share cache lines; a freed block is reused once
// the chunk is used up. Objects are made on the main thread, but a count may reach zero
// wherever a holder is let go, so the store takes a lock.
class HandleStore {
 public:
  detail::ObjectHandle* Acquire(Object* object) {
    std::lock_guard lock(_mutex);
    detail::ObjectHandle* block;
    if (_next != _end) {
      block = _next++;
    } else if (!_free.empty()) {
      block = _free.back();
      _free.pop_back();
    } else {
      NewChunk();
      block = _next++;
    }
    block->object = object;
    ++_inUse;
    return block;
  }

  void Release(detail::ObjectHandle* block) {
    std::lock_guard lock(_mutex);
    block->object = nullptr;
    _free.push_back(block);
    --_inUse;
  }

  std::size_t Made() {
    std::lock_guard lock(_mutex);
    return _made;
  }
  std::size_t InUse() {
    std::lock_guard lock(_mutex);
    return _inUse;
  }

 private:
  static constexpr std::size_t kBlocksPerChunk = 4096;  // 64 KiB

  void NewChunk() {
    void* memory = ::operator new (kBlocksPerChunk * sizeof(detail::ObjectHandle), std::align_val_t{64});
    auto* blocks = static_cast<detail::ObjectHandle*>(memory);
    for (std::size_t i = 0; i < kBlocksPerChunk; ++i) new (blocks + i) detail::ObjectHandle();
    _chunks.push_back(blocks);
    _next = blocks;
    _end = blocks + kBlocksPerChunk;
    _made += kBlocksPerChunk;
  }

  std::mutex _mutex;
  std::vector<detail::ObjectHandle*> _chunks;
  std::vector<detail::ObjectHandle*> _free;
  detail::ObjectHandle* _next = nullptr;
  detail::ObjectHandle* _end = nullptr;
  std::size_t _made = 0;
  std::size_t _inUse = 0;
};

// Never destroyed: Refs in static storage may let go of their blocks after main returns.
HandleStore& Store() {
  static HandleStore* store = new HandleStore();
  return *store;
}
}  // namespace

namespace detail {
ObjectHandle* AcquireHandle(Object* object) { return Store().Acquire(object); }
void ReleaseHandle(ObjectHandle* handle) { Store().Release(handle); }
std::size_t HandleBlocksMade() { return Store().Made(); }
std::size_t HandleBlocksInUse() { return Store().InUse(); }
}  // namespace detail

Object::Object() : Object(std::string{}) {}

Object::Object(std::string name)
    : _handle(detail::AcquireHandle(this)),
      _name(name.empty() ? nullptr : std::make_unique<std::string>(std::move(name))),
      _instanceId(g_nextInstanceId.fetch_add(1)) {}

Object::Object(const Object& other) : Object(other.name()) {}

const std::string& Object::NoName() {
  static const std::string empty;
  return empty;
}

// A name once set stays the same string (a reference to it stays good), also when emptied.
void Object::SetName(std::string name) {
  if (_name != nullptr)
    *_name = std::move(name);
  else if (!name.empty())
    _name = std::make_unique<std::string>(std::move(name));
}

Object::~Object() { _handle->object = nullptr; }

void Object::MarkDestroyed() { _handle->object = nullptr; }

}  // namespace engine
