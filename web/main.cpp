// korubera-web: the learner's quiz of a classroom server in any browser. The
// rules live in the korubera_web library; this maps HTTP onto them.
#include <httplib.h>
#include <signal.h>
#include <sys/socket.h>

#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>
#include <thread>

#include "ConnectionPool.h"
#include "PromptServer.h"
#include "ServerError.h"
#include "TestCookie.h"
#include "WebQuiz.h"
#include "WebSettings.h"

namespace {

// Bodies larger than any form of the quiz are refused before they are read.
constexpr std::size_t kMaxBody = 16 * 1024;
// Connections are served by this many threads, so one slow request (a slow
// client, a slow server call) never stalls the others. A kept-alive
// connection holds its thread between a browser's requests (up to the
// keep-alive time), so there are more threads than a school's browsers keep
// connections open at once; a waiting thread costs little but its stack.
constexpr std::size_t kThreads = 256;

QByteArray cookieValue(const std::string& header, const QByteArray& name) {
  for (const QByteArray& part : QByteArray::fromStdString(header).split(';')) {
    const QByteArray trimmed = part.trimmed();
    if (trimmed.startsWith(name + '=')) return trimmed.mid(name.size() + 1);
  }
  return {};
}

WebRequest toWebRequest(const httplib::Request& req) {
  WebRequest request;
  request.method = QByteArray::fromStdString(req.method);
  request.path = QString::fromUtf8(QByteArray::fromStdString(req.path));
  if (req.method == "POST") {
    request.fields = parseFormFields(QByteArray::fromStdString(req.body));
  } else {
    for (const auto& [key, value] : req.params)
      request.fields.append({QString::fromUtf8(QByteArray::fromStdString(key)),
                             QString::fromUtf8(QByteArray::fromStdString(value))});
  }
  const std::string cookies = req.get_header_value("Cookie");
  request.sessionCookie = cookieValue(cookies, WebQuiz::kSessionCookie);
  request.testsCookie = cookieValue(cookies, TestCookie::kName);
  request.peer = QString::fromStdString(req.remote_addr);
  return request;
}

void apply(const WebResponse& response, httplib::Response& res) {
  res.status = response.status;
  for (const auto& [name, value] : response.headers)
    res.set_header(name.toStdString(), value.toStdString());
  res.set_content(response.body.toStdString(), response.contentType.toStdString());
}

}  // namespace

int main(int argc, char** argv) {
  // SIGTERM and SIGINT are taken by a thread of their own that stops the server.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
  signal(SIGPIPE, SIG_IGN);

  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("korubera-web"));
  QTextStream err(stderr);

  WebSettings settings;
  const QStringList problems = readWebSettings(QCoreApplication::arguments(), settings);
  if (!problems.isEmpty()) {
    for (const QString& problem : problems) err << "korubera-web: " << problem << '\n';
    return 2;
  }

  std::unique_ptr<ConnectionPool> pool;
  try {
    pool = std::make_unique<ConnectionPool>(settings.connection, settings.connections);
  } catch (const ServerError& error) {
    err << "korubera-web: " << error.message() << '\n';
    return 2;
  }
  WebQuiz::Options options;
  options.secureCookie = settings.https();
  options.loginsPerMinute = settings.loginsPerMinute;
  options.dailyReview = settings.dailyReview;
  WebQuiz quiz(*pool, options);

  std::unique_ptr<httplib::Server> server;
  if (settings.https()) {
    auto secure = std::make_unique<PromptSslServer>(settings.certificate.toLocal8Bit().constData(),
                                                    settings.key.toLocal8Bit().constData());
    if (!secure->is_valid()) {
      err << "korubera-web: "
          << QStringLiteral("証明書 %1 か鍵 %2 を読めません。")
                 .arg(settings.certificate, settings.key)
          << '\n';
      return 2;
    }
    server = std::move(secure);
  } else {
    server = std::make_unique<PromptServer>();
  }
  server->new_task_queue = [] { return new httplib::ThreadPool(kThreads); };
  server->set_payload_max_length(kMaxBody);
  server->set_keep_alive_timeout(2);
  // A page goes out in more than one write: without this, Nagle's rule
  // holds its last part until the browser's delayed acknowledgement, some
  // 40 ms later.
  server->set_tcp_nodelay(true);
  // A browser keeps its connection for the whole quiz instead of opening a
  // new one every few requests (the library's default is 5).
  server->set_keep_alive_max_count(1000);
  // The listening socket, to give it a longer queue of new connections.
  int listening = -1;
  server->set_socket_options([&listening](int socket) {
    httplib::default_socket_options(socket);
    listening = socket;
  });
  server->set_read_timeout(5);
  server->set_write_timeout(5);

  const auto handler = [&quiz](const httplib::Request& req, httplib::Response& res) {
    apply(quiz.handle(toWebRequest(req)), res);
  };
  server->Get(".*", handler);
  server->Post(".*", handler);
  server->Put(".*", handler);
  server->Delete(".*", handler);
  server->Patch(".*", handler);
  server->Options(".*", handler);
  // Errors the library finds before a handler runs (a body too large, a
  // malformed request) get the quiz's Japanese page; the quiz's own pages stay.
  server->set_error_handler(httplib::Server::HandlerWithResponse(
      [&quiz](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty()) return httplib::Server::HandlerResponse::Unhandled;
        apply(quiz.errorResponse(res.status), res);
        return httplib::Server::HandlerResponse::Handled;
      }));
  server->set_exception_handler(
      [&quiz](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        apply(quiz.errorResponse(400), res);
      });

  if (!server->bind_to_port(settings.address.toStdString(), settings.port)) {
    err << "korubera-web: "
        << QStringLiteral("%1:%2 で待ち受けられません。").arg(settings.address).arg(settings.port)
        << '\n';
    return 1;
  }
  // The library listens with a queue of 5 new connections: a class opening
  // its pages at the same instant overflows it, and each connection dropped
  // from it waits a second for the browser to try again. Listening again
  // sets the longer queue.
  if (listening >= 0) ::listen(listening, SOMAXCONN);
  err << "korubera-web: " << (settings.https() ? "https://" : "http://") << settings.address << ':'
      << settings.port << '\n';
  err.flush();

  std::thread stopper([&server, stopSignals] {
    int signalNumber = 0;
    sigwait(&stopSignals, &signalNumber);
    server->stop();
  });
  stopper.detach();
  const bool served = server->listen_after_bind();
  return served ? 0 : 1;
}
