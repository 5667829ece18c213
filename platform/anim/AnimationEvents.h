#pragma once
// How a clip's events reach the components of the animator's object. There is no reflection to
// find a method by its name, so a component answers events by implementing
// AnimationEventReceiver and listing the names it answers in a table made once for its class:
//
//   class Weapon : public engine::Component, public engine::AnimationEventReceiver {
//    public:
//     const engine::AnimationEventTable& animationEvents() const override {
//       static const auto table = engine::AnimationEventTable()
//                                     .Add("FootL", &Weapon::FootStep)
//                                     .Add("CompleteInsert", &Weapon::CompleteInsert);
//       return table;
//     }
//     void FootStep();
//     void CompleteInsert(const engine::AnimationEvent& e);  // reads e.intParameter
//   };
//
// A fired event calls the method of that name on every receiver of the animator's object, in
// component order. An event no component answers is logged once per animator and name.

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/anim/AnimationClip.h"

namespace engine {

class AnimationEventReceiver;

class AnimationEventTable {
 public:
  template <class T>
  AnimationEventTable& Add(std::string name, void (T::*method)()) {
    _entries.push_back({std::move(name), [method](AnimationEventReceiver& receiver, const AnimationEvent&) {
                          (static_cast<T&>(receiver).*method)();
                        }});
    return *this;
  }
  template <class T>
  AnimationEventTable& Add(std::string name, void (T::*method)(const AnimationEvent&)) {
    _entries.push_back({std::move(name), [method](AnimationEventReceiver& receiver, const AnimationEvent& event) {
                          (static_cast<T&>(receiver).*method)(event);
                        }});
    return *this;
  }

  // Calls the methods listed under the event's name; false when there is none.
  bool Invoke(AnimationEventReceiver& receiver, const AnimationEvent& event) const {
    bool answered = false;
    for (const Entry& entry : _entries) {
      if (entry.name == event.functionName) {
        entry.call(receiver, event);
        answered = true;
      }
    }
    return answered;
  }

 private:
  struct Entry {
    std::string name;
    std::function<void(AnimationEventReceiver&, const AnimationEvent&)> call;
  };
  std::vector<Entry> _entries;
};

class AnimationEventReceiver {
 public:
  virtual ~AnimationEventReceiver() = default;
  // The same table for every object of the class (a static one).
  virtual const AnimationEventTable& animationEvents() const = 0;
};

}  // namespace engine
