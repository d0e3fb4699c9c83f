/*
 * Runs HTTP and HTTPS transfers through one libcurl multi handle, driven from whichever thread
 * calls Poll, normally a scheduler frame hook. Start configures a request and adds it to the multi
 * handle; Poll moves data, the callbacks fill the response, and Finish records the outcome and
 * detaches the transfer. The caller owns each request, while the active list holds plain pointers,
 * so either side may be destroyed first: both destructors go through Abort.
 */
#include "engine/app/web_requests.h"

#include <algorithm>
#include <cassert>
#include <mutex>

#include <curl/curl.h>

namespace lattice {

struct WebRequest::Transfer {
  CURL* easy = nullptr;
  curl_slist* headers = nullptr;
  char errorBuffer[CURL_ERROR_SIZE] = {};
  std::string statusLine;  // of the last response seen (redirects and 100 Continue come first)
  size_t maxBodyBytes = 0;
  bool bodyTooLong = false;

  // The easy handle goes first because it still points at the header list, which libcurl does not
  // copy.
  ~Transfer() {
    if (easy != nullptr) curl_easy_cleanup(easy);
    if (headers != nullptr) curl_slist_free_all(headers);
  }
};

namespace {

CURLM* Multi(void* multi) {
  return static_cast<CURLM*>(multi);
}

// Lets any number of WebRequests objects share a single global initialisation, made before the
// first multi handle exists.
void InitialiseCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Spaces go too, so a status line without a reason phrase, "HTTP/2 404 \r\n", becomes "HTTP/2
// 404".
std::string TrimLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' ')) {
    line.remove_suffix(1);
  }
  return std::string(line);
}

}  // namespace

// libcurl's C callbacks, with access to the request they fill.
struct WebRequestCallbacks {
  static size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* request = static_cast<WebRequest*>(user);
    const size_t bytes = size * count;
    WebRequest::Transfer& transfer = *request->transfer;
    // Checked before appending, so the body never exceeds the limit. With a limit of 1000 and 900
    // bytes stored, a chunk of 100 fits exactly and one of 200 ends the transfer. The flag lets
    // Finish tell this apart from other write errors.
    if (request->response.Body.size() + bytes > transfer.maxBodyBytes) {
      transfer.bodyTooLong = true;
      return 0;  // makes libcurl end the transfer with a write error
    }
    request->response.Body.append(data, bytes);
    return bytes;
  }
  static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* request = static_cast<WebRequest*>(user);
    const size_t bytes = size * count;
    // libcurl does not null-terminate header data, so the length must come from the arguments.
    std::string_view line(data, bytes);
    if (line.starts_with("HTTP/")) request->transfer->statusLine = TrimLineEnd(line);
    return bytes;
  }
};

// Runs before the members are destroyed, so the easy handle leaves the multi handle before
// Transfer cleans it up.
WebRequest::~WebRequest() {
  if (owner != nullptr) owner->Abort(*this);
}

// Without a scheduler nothing polls by itself: the caller must call Poll or use FetchBlocking.
WebRequests::WebRequests(Scheduler* frameSource) : scheduler(frameSource) {
  InitialiseCurlOnce();
  multi = curl_multi_init();
  if (scheduler != nullptr) hook = scheduler->AddFrameHook([this] { Poll(); });
}

WebRequests::~WebRequests() {
  // The hook captures this, so it is removed before anything else is torn down.
  if (scheduler != nullptr) scheduler->RemoveFrameHook(hook);
  // Abort shortens the list, which ends the loop, and clears owner, so a request that outlives
  // this object does not call back into it. Abort leaves the response alone, hence the error set
  // here.
  while (!active.empty()) {
    WebRequest& request = *active.back();
    Abort(request);
    request.response.Result = WebResult::ConnectionError;
    request.response.Error = "Request aborted";
  }
  curl_multi_cleanup(Multi(multi));
}

std::unique_ptr<WebRequest> WebRequests::Get(WebRequestOptions options) {
  return Start(std::move(options), nullptr);
}

std::unique_ptr<WebRequest> WebRequests::Post(WebRequestOptions options, std::string body) {
  return Start(std::move(options), &body);
}

std::unique_ptr<WebRequest> WebRequests::Start(WebRequestOptions options, const std::string* postBody) {
  auto request = std::make_unique<WebRequest>();
  request->transfer = std::make_unique<WebRequest::Transfer>();
  WebRequest::Transfer& transfer = *request->transfer;
  transfer.maxBodyBytes = options.MaxBodyBytes;
  transfer.easy = curl_easy_init();
  if (transfer.easy == nullptr) {
    request->response.Result = WebResult::ConnectionError;
    request->response.Error = "Unable to create a web request";
    return request;
  }
  CURL* easy = transfer.easy;
  for (const auto& [name, value] : options.Headers) {
    transfer.headers = curl_slist_append(transfer.headers, (name + ": " + value).c_str());
  }
  curl_easy_setopt(easy, CURLOPT_URL, options.Url.c_str());
  if (postBody != nullptr) {
    // The size must be set before COPYPOSTFIELDS, which copies at once and would otherwise stop at
    // the first zero byte. The copy is needed because the body dies when Post returns.
    curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(postBody->size()));
    curl_easy_setopt(easy, CURLOPT_COPYPOSTFIELDS, postBody->c_str());
  } else {
    curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
  }
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer.headers);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 32L);
  curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorBuffer);
  // Zero or a negative value keeps libcurl's default timeout.
  if (options.ConnectTimeoutSeconds > 0) {
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, options.ConnectTimeoutSeconds);
  }
  if (options.TimeoutSeconds > 0) curl_easy_setopt(easy, CURLOPT_TIMEOUT, options.TimeoutSeconds);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WebRequestCallbacks::OnBody);
  // The raw pointer stays good when the unique_ptr is moved to the caller, since the request
  // itself does not move.
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, request.get());
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &WebRequestCallbacks::OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, request.get());
  curl_easy_setopt(easy, CURLOPT_PRIVATE, request.get());

  if (curl_multi_add_handle(Multi(multi), easy) != CURLM_OK) {
    request->response.Result = WebResult::ConnectionError;
    request->response.Error = "Unable to start a web request";
    return request;
  }
  // Set only once the multi handle holds the transfer, so the failure returns above leave nothing
  // to detach.
  request->owner = this;
  active.push_back(request.get());
  return request;
}

void WebRequests::Poll() {
  if (active.empty()) return;
  int running = 0;
  curl_multi_perform(Multi(multi), &running);
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(Multi(multi), &queued)) {
    if (message->msg != CURLMSG_DONE) continue;
    WebRequest* request = nullptr;
    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &request);
    // The result is passed by value because Finish removes the easy handle, which invalidates
    // message.
    Finish(*request, static_cast<int>(message->data.result));
  }
}

void WebRequests::WaitForActivity(int milliseconds) {
  if (active.empty()) return;
  curl_multi_poll(Multi(multi), nullptr, 0, milliseconds, nullptr);
}

void WebRequests::Finish(WebRequest& request, int curlCode) {
  WebRequest::Transfer& transfer = *request.transfer;
  WebResponse& response = request.response;
  curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &response.Status);
  const auto code = static_cast<CURLcode>(curlCode);
  // A transfer error outranks the status: a 500 whose body passes the limit is a ConnectionError,
  // while a complete 404 is a ProtocolError and keeps its body.
  if (code != CURLE_OK) {
    response.Result = WebResult::ConnectionError;
    if (transfer.bodyTooLong) {
      response.Error = "Answer longer than " + std::to_string(transfer.maxBodyBytes) + " bytes";
    } else {
      response.Error = transfer.errorBuffer[0] != '\0' ? TrimLineEnd(transfer.errorBuffer)
                                                       : std::string(curl_easy_strerror(code));
    }
  } else if (response.Status >= 400) {
    response.Result = WebResult::ProtocolError;
    response.Error =
        !transfer.statusLine.empty() ? transfer.statusLine : "HTTP error " + std::to_string(response.Status);
  } else {
    response.Result = WebResult::Success;
  }
  Abort(request);  // the transfer is over: detach it from the multi handle
}

void WebRequests::Abort(WebRequest& request) {
  // Makes a second call harmless, such as the destructor's after Finish has already detached the
  // request.
  if (request.owner != this) return;
  curl_multi_remove_handle(Multi(multi), request.transfer->easy);
  request.owner = nullptr;
  active.erase(std::remove(active.begin(), active.end(), &request), active.end());
}

Task<WebResponse> WebRequests::Fetch(WebRequestOptions options) {
  assert(scheduler != nullptr && "WebRequests::Fetch needs the scheduler that drives the transfers.");
  std::unique_ptr<WebRequest> request = Get(std::move(options));
  // The request lives in the coroutine frame, so destroying the unfinished task also aborts its
  // transfer.
  co_await scheduler->WaitUntil([&request] { return request->IsDone(); });
  co_return request->Response();
}

WebResponse WebRequests::FetchBlocking(WebRequestOptions options) {
  std::unique_ptr<WebRequest> request = Get(std::move(options));
  while (!request->IsDone()) {
    Poll();
    // Checked again so that a request finished by this Poll does not wait up to 50 ms on other
    // active transfers.
    if (!request->IsDone()) WaitForActivity(50);
  }
  return request->Response();
}

}  // namespace lattice
