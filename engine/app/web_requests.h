// Web requests over libcurl's multi interface, advanced without blocking from the main thread.
//
// A request ends in one of three ways: Success (an answer with a status below 400), ConnectionError (no
// answer: refused, unresolved, reset, aborted) or ProtocolError (an answer with an HTTP error status).
// The error text says what happened; it never contains the address, which may carry a key.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/app/scheduler.h"
#include "engine/app/task.h"

namespace lattice {

enum class WebResult { InProgress, Success, ConnectionError, ProtocolError };

struct WebRequestOptions {
  std::string Url;
  std::vector<std::pair<std::string, std::string>> Headers;  // name, value
  long ConnectTimeoutSeconds = 0;                            // 0: libcurl's default
  long TimeoutSeconds = 0;                                   // the whole transfer; 0: no limit
  size_t MaxBodyBytes = 64u << 20;                           // a longer answer ends as a ConnectionError
};

struct WebResponse {
  WebResult Result = WebResult::InProgress;
  long Status = 0;    // HTTP status, 0 when there was no answer
  std::string Body;   // the answer's body (also kept for error statuses)
  std::string Error;  // empty on Success
};

class WebRequests;
struct WebRequestCallbacks;

// One transfer. Done once its response is final; destroying it first aborts the transfer.
class WebRequest {
 public:
  bool IsDone() const { return response.Result != WebResult::InProgress; }
  const WebResponse& Response() const { return response; }
  ~WebRequest();

 private:
  friend class WebRequests;
  friend struct WebRequestCallbacks;
  struct Transfer;
  std::unique_ptr<Transfer> transfer;
  WebRequests* owner = nullptr;
  WebResponse response;
};

class WebRequests {
 public:
  // With a scheduler, transfers advance in each of its frames; without one, call Poll() yourself.
  explicit WebRequests(Scheduler* scheduler = nullptr);
  ~WebRequests();
  WebRequests(const WebRequests&) = delete;
  WebRequests& operator=(const WebRequests&) = delete;

  // Starts a GET. The caller owns the request; the service advances it until it ends.
  std::unique_ptr<WebRequest> Get(WebRequestOptions options);
  // Starts a POST of `body` (sent as given; set its Content-Type among the headers).
  std::unique_ptr<WebRequest> Post(WebRequestOptions options, std::string body);

  // Advances every transfer without blocking and finishes those that ended.
  void Poll();
  // Waits up to `milliseconds` for network activity (then call Poll()).
  void WaitForActivity(int milliseconds);
  size_t ActiveCount() const { return active.size(); }

  // A GET awaited from a main-thread task; resumes in the first frame after the request ends.
  Task<WebResponse> Fetch(WebRequestOptions options);
  // A GET that returns only when the request has ended (polls it). For tools, not for the game loop.
  WebResponse FetchBlocking(WebRequestOptions options);

 private:
  friend class WebRequest;
  std::unique_ptr<WebRequest> Start(WebRequestOptions options, const std::string* postBody);
  void Finish(WebRequest& request, int curlCode);
  void Abort(WebRequest& request);

  void* multi = nullptr;  // CURLM*
  Scheduler* scheduler;
  Scheduler::HookId hook = 0;
  std::vector<WebRequest*> active;  // started and not yet ended
};

}  // namespace lattice
