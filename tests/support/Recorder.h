/*
 * Appends the name of each engine callback it overrides to a list that the test owns, so several
 * recorders sharing one list show their order among each other. The list is held by a bare pointer
 * and must outlive the component, since OnDestroy still writes to it.
 */
#pragma once
// A component that records its engine callbacks into a shared list, so that an order is one
// assertion.

#include <string>
#include <vector>

#include "platform/core/Component.h"

namespace testsupport {

class Recorder : public engine::Component {
 public:
  explicit Recorder(std::vector<std::string>* log = nullptr, std::string label = {})
      : _log(log), _label(std::move(label)) {}

  void Awake() override { Add("Awake"); }
  void OnEnable() override { Add("OnEnable"); }
  void Start() override { Add("Start"); }
  void FixedUpdate() override { Add("FixedUpdate"); }
  void Update() override { Add("Update"); }
  void LateUpdate() override { Add("LateUpdate"); }
  void OnDisable() override { Add("OnDisable"); }
  void OnDestroy() override { Add("OnDestroy"); }
  void OnApplicationPause(bool paused) override { Add(paused ? "Pause" : "Resume"); }
  void OnApplicationFocus(bool focused) override { Add(focused ? "Focus" : "Blur"); }
  void OnApplicationQuit() override { Add("Quit"); }

  // The label "a" gives "a.Awake", an empty one plain "Awake". Without a list nothing is recorded.
  void Add(const std::string& what) {
    if (_log != nullptr) _log->push_back(_label.empty() ? what : _label + "." + what);
  }

 private:
  std::vector<std::string>* _log;
  std::string _label;
};

}  // namespace testsupport
