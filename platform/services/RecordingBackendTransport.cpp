/*
 * Stands in for the backend by recording each call, choosing its answer at once and then either
 * delivering or parking it. Send takes the answer from the operation's queue, its handler or the
 * default, in that order. With `holding` set, the answer waits in _held until ReleaseNext or
 * ReleaseAll completes it.
 */
#include "platform/services/RecordingBackendTransport.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace engine {

Task<BackendResult<nlohmann::json>> RecordingBackendTransport::Send(BackendCall call) {
  // Recorded before the answer is chosen, so a handler that looks at calls() finds the current
  // call there.
  _calls.push_back(call);
  TaskCompletionSource<BackendResult<nlohmann::json>> completion;
  // The answer is settled now even when it is held; scripting done later does not change it.
  BackendResult<nlohmann::json> answer = Answer(call);
  if (holding) {
    _held.push_back(Held{completion, std::move(answer)});
  } else {
    completion.SetResult(std::move(answer));
  }
  return completion.Task();
}

BackendResult<nlohmann::json> RecordingBackendTransport::Answer(const BackendCall& call) {
  // A used-up queue stays in the map as an empty deque, so the emptiness check is what lets the
  // handler take over.
  if (auto queued = _queued.find(call.operation); queued != _queued.end() && !queued->second.empty()) {
    BackendResult<nlohmann::json> answer = std::move(queued->second.front());
    queued->second.pop_front();
    return answer;
  }
  if (auto handler = _handlers.find(call.operation); handler != _handlers.end()) return handler->second(call);
  if (_default) return _default(call);
  return BackendError::Make(BackendErrorCode::InternalError, "no answer scripted for " + call.operation);
}

void RecordingBackendTransport::Enqueue(const std::string& operation, BackendResult<nlohmann::json> answer) {
  _queued[operation].push_back(std::move(answer));
}

void RecordingBackendTransport::EnqueueError(const std::string& operation, int code, std::string message) {
  Enqueue(operation, BackendError::Make(code, std::move(message)));
}

void RecordingBackendTransport::SetHandler(const std::string& operation, Handler handler) {
  _handlers[operation] = std::move(handler);
}

// An empty handler brings back the built-in InternalError answer.
void RecordingBackendTransport::SetDefaultHandler(Handler handler) { _default = std::move(handler); }

bool RecordingBackendTransport::ReleaseNext() {
  if (_held.empty()) return false;
  // Taken off the queue before completing, so that code resumed by SetResult may send or release
  // again without meeting this entry.
  Held next = std::move(_held.front());
  _held.pop_front();
  next.completion.SetResult(std::move(next.answer));
  return true;
}

void RecordingBackendTransport::ReleaseAll() {
  // Also releases answers that become held while the loop runs.
  while (ReleaseNext()) {
  }
}

std::vector<std::string> RecordingBackendTransport::operations() const {
  std::vector<std::string> names;
  names.reserve(_calls.size());
  for (const BackendCall& call : _calls) names.push_back(call.operation);
  return names;
}

std::size_t RecordingBackendTransport::Count(const std::string& operation) const {
  return static_cast<std::size_t>(std::count_if(_calls.begin(), _calls.end(),
                                                [&](const BackendCall& call) { return call.operation == operation; }));
}

// The reference points into _calls, so a later Send or Clear can invalidate it; copy the call to
// keep it.
const BackendCall& RecordingBackendTransport::Last(const std::string& operation) const {
  // Searches from the back, so the newest matching call is found first.
  auto it = std::find_if(_calls.rbegin(), _calls.rend(),
                         [&](const BackendCall& call) { return call.operation == operation; });
  if (it == _calls.rend()) throw std::out_of_range("no call of " + operation);
  return *it;
}

// Held answers are dropped without being delivered, and `holding` keeps its value.
void RecordingBackendTransport::Clear() {
  _calls.clear();
  _queued.clear();
  _handlers.clear();
  _default = nullptr;
  _held.clear();
}

}  // namespace engine
