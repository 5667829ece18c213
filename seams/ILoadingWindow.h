#pragma once
// The loading overlay that the window manager opens for long operations (a mission start, the
// backend's start-up). The opener disposes it, which closes it; a second dispose does nothing.

#include <string>

class ILoadingWindow {
 public:
  virtual ~ILoadingWindow() = default;
  virtual std::string Message() const = 0;
  virtual void SetMessage(std::string message) = 0;
  // Shows the key's localised text.
  virtual void SetLocalizationKey(const std::string& key) = 0;
  virtual void Dispose() = 0;
};
