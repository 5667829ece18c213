#pragma once
// Keys and names that go into configuration addresses and file paths. A name from a document
// or a command line (a scene, a scenario, a unit) may hold only [A-Za-z0-9_.-]; a key is a
// '/'-separated list of such names, where the brackets of the content-list and level keys are
// allowed too. Anything else is refused, so no name can leave its folder or change a request.

#include <optional>
#include <string>
#include <string_view>

namespace ConfigKeys {

bool IsSafeName(std::string_view name);
bool IsSafeKey(std::string_view key);
// The key as it goes into an address: each byte outside [A-Za-z0-9_.-/] percent-encoded.
std::string EncodeForUrl(std::string_view key);

}  // namespace ConfigKeys
