#pragma once
// Shared small types of the asset-bundle sets: the kinds of set, one line of a bundle list,
// and the events the sets, loaders and writers raise.

#include <string>

#include "platform/core/Component.h"
#include "platform/core/Event.h"

namespace DLC {

enum class DLCType { Weapons = 0, Vehicles = 1, Zombies = 2 };

// One line of a bundle list: "name | version | url".
struct AssetBundleParamsItem {
  AssetBundleParamsItem(std::string name, int version, std::string url)
      : name(std::move(name)), version(version), url(std::move(url)) {}
  std::string name;  // a label; files are named after the url
  int version = 0;
  std::string url;  // complete address of the bundle file
};

// Multicast events; raising one with no listener does nothing.
using Alert = engine::Event<>;
using StringEvent = engine::Event<const std::string&>;
using FloatEvent = engine::Event<float>;
using IntEvent = engine::Event<int>;

class DLCEvents : public engine::Component {
 public:
  static void Send(const Alert& alert) {
    if (!alert.Empty()) alert.Invoke();
  }
  static void Send(const StringEvent& stringEvent, const std::string& value) {
    if (!stringEvent.Empty()) stringEvent.Invoke(value);
  }
  static void Send(const FloatEvent& floatEvent, float value) {
    if (!floatEvent.Empty()) floatEvent.Invoke(value);
  }
  static void Send(const IntEvent& intEvent, int value) {
    if (!intEvent.Empty()) intEvent.Invoke(value);
  }
};

}  // namespace DLC
