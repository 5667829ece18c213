#pragma once
// A view of the frame for benches and profilers: told around each per-frame call the engine makes
// for a component (its FixedUpdate, Update and LateUpdate, and each resumption of a routine it
// owns), so that a bench can split the frame by the classes doing the work. None is set in a
// game; with none set a call costs one test of a pointer.

namespace engine {

class Component;

class FrameProbe {
 public:
  virtual ~FrameProbe() = default;
  // Before a call for `component`: a slot of the probe's own to pass back to Leave, or a
  // negative value when the probe does not watch it (Leave is then not called). Asked before
  // every call: keep it cheap.
  virtual int Enter(const Component& component) = 0;
  // After the call, also when it threw. The component may be gone by then.
  virtual void Leave(int slot) = 0;
};

namespace detail {
inline FrameProbe* g_frameProbe = nullptr;
}  // namespace detail

// The probe the engine tells (null: none). The caller keeps it alive while it is set.
inline void SetFrameProbe(FrameProbe* probe) { detail::g_frameProbe = probe; }
inline FrameProbe* GetFrameProbe() { return detail::g_frameProbe; }

namespace detail {
// Enters the set probe around one call.
class ProbeScope {
 public:
  explicit ProbeScope(const Component& component) {
    if (FrameProbe* probe = GetFrameProbe()) {
      const int slot = probe->Enter(component);
      if (slot >= 0) {
        _probe = probe;
        _slot = slot;
      }
    }
  }
  ~ProbeScope() {
    if (_probe != nullptr) _probe->Leave(_slot);
  }
  ProbeScope(const ProbeScope&) = delete;
  ProbeScope& operator=(const ProbeScope&) = delete;

 private:
  FrameProbe* _probe = nullptr;
  int _slot = -1;
};
}  // namespace detail

}  // namespace engine
