#pragma once
// A backend transport for tests: it keeps every call it was sent and answers from scripted
// answers, at once or when the test releases them. Answers complete on the main thread.

#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/core/Task.h"
#include "platform/services/BackendTransport.h"

namespace engine {

class RecordingBackendTransport final : public BackendTransport {
 public:
  using Handler = std::function<BackendResult<nlohmann::json>(const BackendCall&)>;

  Task<BackendResult<nlohmann::json>> Send(BackendCall call) override;

  // Answers for an operation, used once each in order; when none is queued, the operation's
  // handler answers; without one, the default handler (at first: a refusal InternalError
  // naming the operation).
  void Enqueue(const std::string& operation, BackendResult<nlohmann::json> answer);
  template <class Result>
  void EnqueueResult(const std::string& operation, const Result& result) {
    Enqueue(operation, BackendResult<nlohmann::json>(nlohmann::json(result)));
  }
  void EnqueueError(const std::string& operation, int code, std::string message = {});
  void SetHandler(const std::string& operation, Handler handler);
  void SetDefaultHandler(Handler handler);

  // While holding, answers wait until released, in the order the calls came.
  bool holding = false;
  std::size_t heldCount() const { return _held.size(); }
  bool ReleaseNext();  // false when nothing is held
  void ReleaseAll();

  const std::vector<BackendCall>& calls() const { return _calls; }
  std::vector<std::string> operations() const;
  std::size_t Count(const std::string& operation) const;
  // The last call of an operation; std::out_of_range when there was none.
  const BackendCall& Last(const std::string& operation) const;
  void Clear();

 private:
  struct Held {
    TaskCompletionSource<BackendResult<nlohmann::json>> completion;
    BackendResult<nlohmann::json> answer;
  };
  BackendResult<nlohmann::json> Answer(const BackendCall& call);

  std::vector<BackendCall> _calls;
  std::map<std::string, std::deque<BackendResult<nlohmann::json>>> _queued;
  std::map<std::string, Handler> _handlers;
  Handler _default;
  std::deque<Held> _held;
};

}  // namespace engine
