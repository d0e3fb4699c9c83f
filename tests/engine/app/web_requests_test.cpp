/*
 * Runs WebRequests against a small HTTP server on the loopback address, so the tests need no
 * outside network. Requests go either through FetchBlocking, which returns the response directly,
 * or through Fetch, which is awaited by a task that the scheduler drives. The cases cover how a
 * result is classified, on which thread a task resumes, what happens when the waiting task is
 * destroyed, and the limit on the body size.
 */
#include "engine/app/web_requests.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace lattice {
namespace {

// A local HTTP server on a free port, answering on its own thread.
class LocalServer {
 public:
  LocalServer() {
    // The reply repeats the Accept header, so a test can see from the body that its request
    // headers were sent.
    server.Get("/hello", [](const httplib::Request& request, httplib::Response& response) {
      response.set_content("hello " + request.get_header_value("Accept"), "text/plain");
    });
    server.Get("/broken", [](const httplib::Request&, httplib::Response& response) {
      response.status = 500;
      response.set_content("{\"error\":\"boom\"}", "application/json");
    });
    server.Get("/slow", [](const httplib::Request&, httplib::Response& response) {
      // The delay keeps the transfer open long enough for a test to drop it while it is still
      // waiting.
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
      response.set_content("late", "text/plain");
    });
    server.Get("/big", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(std::string(4096, 'x'), "text/plain");
    });
    // Binding happens here and not on the thread, so the port is known before anyone asks for a
    // Url.
    port = server.bind_to_any_port("127.0.0.1");
    thread = std::thread([this] { server.listen_after_bind(); });
    // Without this wait a test could finish, and the destructor call stop, before the server had
    // begun to listen.
    while (!server.is_running())
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~LocalServer() {
    // stop makes listen_after_bind return, so it must come before join. Destroying a thread that
    // has not been joined would end the program.
    server.stop();
    thread.join();
  }
  std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port) + path; }

 private:
  httplib::Server server;
  int port = 0;
  std::thread thread;
};

WebRequestOptions Get(std::string url, std::string accept = {}) {
  WebRequestOptions options;
  options.Url = std::move(url);
  if (!accept.empty()) options.Headers.emplace_back("Accept", std::move(accept));
  return options;
}

// A port nothing listens on: bound once, then released.
int ClosedPort() {
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed address leaves the port at 0, which asks the system to pick a free one; getsockname
  // then tells which.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof(address));
  socklen_t length = sizeof(address);
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  close(probe);
  return ntohs(address.sin_port);
}

TEST(WebRequests, OutcomesTellConnectionErrorsFromHttpErrors) {
  LocalServer server;
  WebRequests web;
  struct Case {
    std::string url;
    WebResult result;
    long status;
    std::string body;
    std::string error;  // a part of the error text
  };
  // An answer with an error status is a ProtocolError and keeps its status and body. Without an
  // HTTP answer, as for the refused connection or the file URL, the result is a ConnectionError
  // with status 0. "onnect" matches the word with either a capital or a small c.
  const Case cases[] = {
      {server.Url("/hello"), WebResult::Success, 200, "hello application/json", ""},
      {server.Url("/broken"), WebResult::ProtocolError, 500, "{\"error\":\"boom\"}",
       "500 Internal Server Error"},
      {server.Url("/missing"), WebResult::ProtocolError, 404, "", "404"},
      {"http://127.0.0.1:" + std::to_string(ClosedPort()) + "/x", WebResult::ConnectionError, 0, "",
       "onnect"},
      {"file:///etc/passwd", WebResult::ConnectionError, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    WebResponse response = web.FetchBlocking(Get(c.url, "application/json"));
    EXPECT_EQ(response.Result, c.result);
    EXPECT_EQ(response.Status, c.status);
    if (c.result != WebResult::ConnectionError) {
      EXPECT_EQ(response.Body, c.body);
    }
    if (c.result == WebResult::Success) {
      EXPECT_TRUE(response.Error.empty());
    } else {
      EXPECT_NE(response.Error.find(c.error), std::string::npos) << response.Error;
      // An empty expected text is found in any string, so this check is what proves the file URL
      // gives a message at all.
      EXPECT_FALSE(response.Error.empty());
    }
  }
  EXPECT_EQ(web.ActiveCount(), 0u);
}

TEST(WebRequests, FetchResumesTheAwaitingTaskOnTheMainThread) {
  LocalServer server;
  Scheduler scheduler;
  WebRequests web(&scheduler);
  const auto mainThread = std::this_thread::get_id();
  // The coroutine uses the lambda's captures after it suspends, so the lambda is kept in a named
  // variable that outlives the task.
  auto flow = [&]() -> Task<std::string> {
    WebResponse first = co_await web.Fetch(Get(server.Url("/hello"), "text/plain"));
    EXPECT_EQ(std::this_thread::get_id(), mainThread);
    WebResponse second = co_await web.Fetch(Get(server.Url("/broken")));
    co_return first.Body + " / " + second.Error;
  };
  EXPECT_EQ(scheduler.RunUntilDone(flow()), "hello text/plain / HTTP/1.1 500 Internal Server Error");
}

TEST(WebRequests, DestroyingAWaitingTaskAbortsItsTransfer) {
  LocalServer server;
  Scheduler scheduler;
  WebRequests web(&scheduler);
  bool finished = false;
  auto flow = [&]() -> Task<void> {
    co_await web.Fetch(Get(server.Url("/slow")));
    finished = true;
  };
  {
    Task<void> task = flow();
    task.Start();
    // The task is now suspended in its fetch, with the one transfer counted as active.
    scheduler.Pump();
    EXPECT_EQ(web.ActiveCount(), 1u);
  }
  // Leaving the block destroyed the task, and the transfer is gone at once, without another Pump.
  EXPECT_EQ(web.ActiveCount(), 0u);
  scheduler.Pump();
  EXPECT_FALSE(finished);
}

TEST(WebRequests, AnswersAboveTheBodyLimitFail) {
  LocalServer server;
  WebRequests web;
  WebRequestOptions options = Get(server.Url("/big"));
  // The body has 4096 bytes. Going over the limit is reported as a ConnectionError although the
  // server answered normally.
  options.MaxBodyBytes = 1000;
  WebResponse response = web.FetchBlocking(options);
  EXPECT_EQ(response.Result, WebResult::ConnectionError);
  EXPECT_EQ(response.Error, "Answer longer than 1000 bytes");
}

}  // namespace
}  // namespace lattice
