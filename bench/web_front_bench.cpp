// Prints what the browser service's HTTP front adds to a request that comes
// after a pause on a kept-alive connection, as a learner's next answer
// does: the same small page served by cpp-httplib's own server and by the
// service's (PromptServer), one after the other in this process, to one
// client that waits a random 20 to 120 ms before each request. No database
// and no quiz: only the front, so the difference is the wait for the
// request on a kept-alive connection. Then 40 browsers keep their
// connections open without a request for 1.5 s, as a class between two
// answers, and the process's CPU time and context switches over that time
// are printed: what waiting costs a server that shares its cores with
// PostgreSQL.
//
// Usage: korubera_web_front_bench [--quick]   (200 requests each instead of 1,000)

#include <httplib.h>

#include <sys/resource.h>
#include <QCoreApplication>
#include <QRandomGenerator>

#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "ClassroomBench.h"
#include "PromptServer.h"

using ClassroomBench::Clock;
using ClassroomBench::msSince;
using ClassroomBench::Samples;

namespace {

// Serves "/" with `server`, configured as korubera-web configures its own,
// and times `requests` requests of one kept-alive client. False when one failed.
bool measure(const char* label, httplib::Server& server, int requests) {
  // A thread per kept-alive connection, as korubera-web has.
  server.new_task_queue = [] { return new httplib::ThreadPool(64); };
  server.set_tcp_nodelay(true);
  server.set_keep_alive_max_count(100000);
  server.set_keep_alive_timeout(2);
  server.Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("<!DOCTYPE html><p>ok</p>", "text/html; charset=utf-8");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&server] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

  httplib::Client client("127.0.0.1", port);
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  bool ok = static_cast<bool>(client.Get("/"));  // the connection, opened once
  QRandomGenerator random(20261218);
  Samples times;
  for (int i = 0; i < requests && ok; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20 + random.bounded(100)));
    const auto start = Clock::now();
    const httplib::Result result = client.Get("/");
    times.add(msSince(start));
    ok = result && result->status == 200;
  }

  // A class between two answers: 40 connections open, no request.
  std::vector<std::unique_ptr<httplib::Client>> browsers;
  for (int i = 0; i < 40 && ok; ++i) {
    browsers.push_back(std::make_unique<httplib::Client>("127.0.0.1", port));
    browsers.back()->set_keep_alive(true);
    ok = static_cast<bool>(browsers.back()->Get("/"));
  }
  rusage before{}, after{};
  getrusage(RUSAGE_SELF, &before);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  getrusage(RUSAGE_SELF, &after);
  const auto cpuMs = [](const rusage& r) {
    return (r.ru_utime.tv_sec + r.ru_stime.tv_sec) * 1000.0 +
           (r.ru_utime.tv_usec + r.ru_stime.tv_usec) / 1000.0;
  };
  browsers.clear();
  server.stop();
  serving.join();
  std::printf("%-22s 40 idle connections for 1.5 s: %.1f ms of CPU, %ld context switches\n", label,
              cpuMs(after) - cpuMs(before), after.ru_nvcsw - before.ru_nvcsw);
  std::printf(
      "%-22s request after a pause: median %6.3f ms  p90 %6.3f ms  p99 %6.3f ms  max %6.3f ms"
      " (%zu requests)%s\n",
      label, times.percentile(0.5), times.percentile(0.9), times.percentile(0.99),
      times.percentile(1.0), times.count(), ok ? "" : "; a request FAILED");
  std::fflush(stdout);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int requests = app.arguments().contains(QStringLiteral("--quick")) ? 200 : 1000;
  httplib::Server library;
  PromptServer prompt;
  const bool first = measure("cpp-httplib's server", library, requests);
  const bool second = measure("korubera-web's server", prompt, requests);
  return first && second ? 0 : 1;
}
