// Prints what the browser quiz's service (korubera-web) adds to an answer's
// round trip: the same classes take the same book through korubera-web over
// HTTP keep-alive (each learner a thread with a connection of its own, as a
// browser keeps one) and through the desktop's client (ClassroomClient over
// libpq), one after the other on the same synced cluster, and the p50/p99 of
// an answer are printed side by side. Afterwards it checks on the server
// that every answer and result is there once.
//
//   A  40 learners, 50 questions, in lockstep: all 40 answer each question at
//      the same instant.
//   B  40 learners, each answer at a random moment of its one-second slot:
//      the class answers each question within the same second.
//   C  1,000 learners over one minute: one starts every 60 ms and answers its
//      50 questions as fast as it can.
//
// Every learner comes from 127.0.0.1, so the service's limit of logins per
// address is raised as for a class behind one address.
//
// An answer through the service is the POST of the answer form, from the
// request to the service's redirect: the service has then recorded it on
// the server. The desktop's is one answer() call.
//
// Usage: korubera_web_bench [--quick] [--connections N]
//   --quick          B with 200 ms slots, C with 200 learners over 12 s
//   --connections N  the service's pool of server connections (its default: 16)

#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>
#include <cstdio>
#include <thread>

#include "ClassroomBench.h"
#include "PgConnection.h"
#include "ServerError.h"

using namespace ClassroomBench;

namespace {

int freePort() {
  const int probe = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
  getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
  close(probe);
  return ntohs(address.sin_port);
}

std::string formValue(const QString& text) { return QUrl::toPercentEncoding(text).toStdString(); }

// A browser on the quiz: its keep-alive connection, its cookie and the
// form's CSRF token. Every step checks the status a browser would get.
class WebLearner {
 public:
  explicit WebLearner(int port) : http_("127.0.0.1", port) {
    http_.set_keep_alive(true);
    // As browsers do.
    http_.set_tcp_nodelay(true);
    http_.set_connection_timeout(10);
    http_.set_read_timeout(30);
  }

  // The page at `path`, which must come with `status`; empty on a failure.
  std::string get(const std::string& path, int status = 200) {
    return check(http_.Get(path, headers()), "GET " + path, status);
  }
  bool post(const std::string& path, const std::string& fields) {
    const std::string body = fields + "&csrf=" + csrf_;
    return !check(http_.Post(path, headers(), body, "application/x-www-form-urlencoded"),
                  "POST " + path, 303)
                .empty();
  }
  const std::string& problem() const { return problem_; }

 private:
  httplib::Headers headers() const {
    if (cookie_.empty()) return {};
    return {{"Cookie", cookie_}};
  }
  std::string check(const httplib::Result& result, const std::string& what, int status) {
    if (!result) {
      problem_ = what + ": " + httplib::to_string(result.error());
      return {};
    }
    if (result->status != status) {
      problem_ = what + ": status " + std::to_string(result->status);
      return {};
    }
    for (size_t i = 0; i < result->get_header_value_count("Set-Cookie"); ++i) {
      const std::string cookie = result->get_header_value("Set-Cookie", i);
      if (cookie.rfind("korubera_session=", 0) == 0) cookie_ = cookie.substr(0, cookie.find(';'));
    }
    static const QRegularExpression csrfField(
        QStringLiteral("name=\"csrf\" value=\"([0-9a-f]+)\""));
    const QRegularExpressionMatch match = csrfField.match(QString::fromStdString(result->body));
    if (match.hasMatch()) csrf_ = match.captured(1).toStdString();
    return result->body.empty() ? std::string(" ") : result->body;
  }

  httplib::Client http_;
  std::string cookie_;
  std::string csrf_;
  std::string problem_;
};

int placeOn(const std::string& page) {
  static const QRegularExpression place(QStringLiteral("name=\"place\" value=\"(\\d+)\""));
  const QRegularExpressionMatch match = place.match(QString::fromStdString(page));
  return match.hasMatch() ? match.captured(1).toInt() : 0;
}

// A learner in a browser: the name page, the start, then for each question
// the answer, its verdict page, "次へ" and the next question's page; the
// last "次へ" gets the end page, which stores the result.
void webLearner(const QString& port, const QString& name, const Schedule& schedule,
                Figures& figures) {
  figures.entered();
  QRandomGenerator random(QRandomGenerator::global()->generate());
  WebLearner browser(port.toInt());
  const auto failed = [&](const std::string& what) {
    ++figures.failures;
    std::fprintf(stderr, "%s: %s\n", qPrintable(name), what.c_str());
    --figures.running;
  };
  if (browser.get("/name?book=" + formValue(kBook)).empty() ||
      !browser.post("/start", "book=" + formValue(kBook) + "&name=" + formValue(name)))
    return failed(browser.problem());
  std::string page = browser.get("/quiz");
  for (int step = 0; step < kQuestions; ++step) {
    const int place = placeOn(page);
    if (place != step + 1)
      return failed(browser.problem() + " (no question " + std::to_string(step + 1) +
                    " on the page)");
    std::this_thread::sleep_until(schedule.at(step, random));
    const auto start = Clock::now();
    if (!browser.post("/answer", "place=" + std::to_string(place) +
                                     "&choice=" + std::to_string(1 + random.bounded(3))))
      return failed(browser.problem());
    const double ms = msSince(start);
    figures.answer.add(ms);
    if (step > 0) figures.later.add(ms);
    if (browser.get("/quiz").find("次へ") == std::string::npos)
      return failed(browser.problem() + " (no verdict)");
    if (step + 1 == kQuestions) break;
    if (!browser.post("/next", {})) return failed(browser.problem());
    page = browser.get("/quiz");
  }
  std::this_thread::sleep_until(schedule.at(kQuestions, random));
  const auto start = Clock::now();
  if (!browser.post("/next", {}) || browser.get("/quiz").find("終わりです") == std::string::npos)
    return failed(browser.problem() + " (no end)");
  figures.finish.add(msSince(start));
  figures.finished();
  --figures.running;
}

// korubera-web on the loopback over `connection`, stopped when destroyed.
class Service {
 public:
  Service(const QString& connection, int connections) : port_(freePort()) {
    const QString config = folder_.filePath(QStringLiteral("web.ini"));
    QFile file(config);
    file.open(QIODevice::WriteOnly);
    file.write(QStringLiteral("[web]\naddress=127.0.0.1\nport=%1\nconnection=\"%2\"\n"
                              "connections=%3\nlogins_per_minute=100000\n")
                   .arg(port_)
                   .arg(connection)
                   .arg(connections)
                   .toUtf8());
    file.close();
    process_.setReadChannel(QProcess::StandardError);
    process_.start(QStringLiteral(KORUBERA_WEB), {QStringLiteral("--config"), config});
    QByteArray said;
    while (!said.contains("http://") && process_.waitForReadyRead(20000))
      said += process_.readAll();
    ready_ = said.contains("http://");
    if (!ready_) std::fprintf(stderr, "korubera-web: %s\n", said.constData());
  }
  ~Service() {
    process_.terminate();
    if (!process_.waitForFinished(10000)) process_.kill();
  }
  bool ready() const { return ready_; }
  QString port() const { return QString::number(port_); }

 private:
  QTemporaryDir folder_;
  int port_;
  QProcess process_;
  bool ready_ = false;
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList arguments = app.arguments();
  const bool quick = arguments.contains(QStringLiteral("--quick"));
  const qsizetype poolArgument = arguments.indexOf(QStringLiteral("--connections"));
  const int connections = poolArgument > 0 ? arguments.value(poolArgument + 1).toInt() : 16;
  const int classSize = 40;
  const int bigClass = quick ? 200 : 1000;
  const auto bigSpan = std::chrono::milliseconds(quick ? 12000 : 60000);
  const auto spreadSlot = std::chrono::milliseconds(quick ? 200 : 1000);

  const Cluster cluster(true);
  if (!cluster.started()) return 1;
  std::printf("korubera-web: %d server connections\n", connections);

  bool ok = true;
  try {
    // The class through the service, then through the desktop's client, on
    // a database of its own; then both checked.
    const auto bothWays = [&](const QString& database, int learners,
                              std::chrono::milliseconds startEvery, std::chrono::milliseconds slot,
                              bool spread) {
      cluster.prepare(database);
      PgConnection admin(cluster.connection(database, QStringLiteral("postgres")));
      Summary web;
      {
        Service service(cluster.connection(database, QStringLiteral("bench_web")), connections);
        if (!service.ready()) {
          ok = false;
          return;
        }
        web = runClass("korubera-web (HTTP)", webLearner, service.port(),
                       QStringLiteral("ブラウザ"), learners, startEvery, slot, spread);
      }
      const Summary desktop = runClass("desktop (libpq)", serverLearner,
                                       cluster.connection(database, QStringLiteral("bench_pc")),
                                       QStringLiteral("生徒"), learners, startEvery, slot, spread);
      std::printf(
          "what the service adds to an answer: median %+.3f ms, p99 %+.3f ms (target: at most "
          "2 ms at p99); failed learners: %d through the service, %d through libpq\n",
          web.answerMedian - desktop.answerMedian, web.answerP99 - desktop.answerP99, web.failures,
          desktop.failures);
      ok = checkServer(admin, 2 * learners) && web.failures == 0 && desktop.failures == 0 && ok;
    };

    std::printf("== A: %d learners, %d questions, all at the same instant\n", classSize,
                kQuestions);
    bothWays(QStringLiteral("bench_web_a"), classSize, {}, std::chrono::milliseconds(100), false);
    std::printf("\n== B: %d learners, %d questions, one answer per %lld ms slot each\n", classSize,
                kQuestions, static_cast<long long>(spreadSlot.count()));
    bothWays(QStringLiteral("bench_web_b"), classSize, {}, spreadSlot, true);
    const auto every = bigSpan / bigClass;
    std::printf("\n== C: %d learners over %lld s, one starting every %lld ms\n", bigClass,
                static_cast<long long>(bigSpan.count() / 1000),
                static_cast<long long>(every.count()));
    bothWays(QStringLiteral("bench_web_c"), bigClass, every, {}, false);
  } catch (const StoreError& error) {
    std::fprintf(stderr, "%s\n", qPrintable(error.message()));
    return 1;
  }
  return ok ? 0 : 1;
}
