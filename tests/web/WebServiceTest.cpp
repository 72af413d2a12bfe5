// The korubera-web executable itself, started on the loopback with a free
// port and spoken to in plain HTTP over a socket, as a browser would.
#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include "ClassroomClient.h"
#include "TestCluster.h"

using namespace Classroom;

namespace {

struct HttpReply {
  // Stays 0 when no status line could be read, so a comparison with any real code fails.
  int status = 0;
  QMap<QByteArray, QByteArray> headers;  // names in lower case
  QByteArray body;
};

// Port 0 lets the system pick an unused port. The probe closes on return, which leaves the number
// free for the service to bind.
int freePort() {
  QTcpServer probe;
  EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
  return probe.serverPort();
}

// Sends `raw` as it stands and reads the reply until the server closes.
HttpReply exchange(int port, const QByteArray& raw) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, quint16(port));
  EXPECT_TRUE(socket.waitForConnected(5000));
  socket.write(raw);
  QByteArray data;
  // Ends when the server closes the connection or sends nothing for ten seconds. Bytes that
  // arrived together with the close are still in the socket's buffer, so the readAll after the
  // loop is needed.
  while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
    data += socket.readAll();
  data += socket.readAll();
  HttpReply reply;
  const qsizetype end = data.indexOf("\r\n\r\n");
  const QList<QByteArray> lines = data.left(end).split('\n');
  if (lines.isEmpty()) return reply;
  // From "HTTP/1.1 404 Not Found" field 1 is 404. A line without a second field gives an empty
  // value, which toInt turns into 0.
  reply.status = lines[0].split(' ').value(1).toInt();
  for (qsizetype i = 1; i < lines.size(); ++i) {
    // Only the first colon separates name from value, so a value may hold colons itself. Splitting
    // at the newline leaves a carriage return at the end of each line, which trimmed() removes. A
    // repeated header keeps its last value.
    const qsizetype colon = lines[i].indexOf(':');
    if (colon > 0)
      reply.headers.insert(lines[i].left(colon).trimmed().toLower(),
                           lines[i].mid(colon + 1).trimmed());
  }
  // The 4 skips the blank line's own bytes, two carriage returns and two newlines.
  reply.body = data.mid(end + 4);
  return reply;
}

// Builds one whole request for exchange, which reads until the server closes; "Connection: close"
// is what makes that happen without waiting for a timeout. The cookie is the bare session value,
// and the form must already be percent-encoded.
HttpReply request(int port, const QByteArray& method, const QByteArray& path,
                  const QByteArray& cookie = {}, const QByteArray& form = {}) {
  QByteArray raw = method + ' ' + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
  if (!cookie.isEmpty()) raw += "Cookie: korubera_session=" + cookie + "\r\n";
  if (method == "POST")
    raw += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           QByteArray::number(form.size()) + "\r\n";
  return exchange(port, raw + "\r\n" + form);
}

// Picks the token out of a page's hidden field so that a later POST can send it back. The result
// is empty when the page has no such field, so callers check it before use.
QByteArray csrfOf(const QByteArray& html) {
  static const QRegularExpression field(QStringLiteral("name=\"csrf\" value=\"([0-9a-f]+)\""));
  return field.match(QString::fromUtf8(html)).captured(1).toLatin1();
}

}  // namespace

// Runs one service process per test. A test calls startService before its first request, and
// TearDown ends the process even when an ASSERT cut the test short.
class WebService : public ServerTest {
 protected:
  void TearDown() override { stopService(); }

  void stopService() {
    // Without a running process this does nothing, so it can be called before the first start and
    // again after a stop.
    if (process_.state() != QProcess::NotRunning) {
      process_.terminate();
      EXPECT_TRUE(process_.waitForFinished(10000));
      // Being asked to terminate has to lead to an orderly exit with code 0; a failure shows what
      // the service wrote last.
      EXPECT_EQ(process_.exitCode(), 0) << process_.readAllStandardError().toStdString();
    }
  }

  // Starts korubera-web and waits until it says where it listens.
  void startService(const QStringList& arguments) {
    // waitForReadyRead only reacts to the current read channel, and the service announces its
    // address on standard error.
    process_.setReadChannel(QProcess::StandardError);
    process_.start(QStringLiteral(KORUBERA_WEB), arguments);
    ASSERT_TRUE(process_.waitForStarted(5000));
    QByteArray said;
    // The announcement may arrive in pieces, so they are gathered until an address shows. The loop
    // also ends if the service exits or stays silent for twenty seconds, and the check below then
    // prints what was said.
    while (!said.contains("://") && process_.waitForReadyRead(20000))
      said += process_.readAllStandardError();
    ASSERT_TRUE(said.contains("://127.0.0.1:")) << said.toStdString();
  }

  QProcess process_;
};

// Walks the path of a learner: /name hands out the cookie and the token, /start needs both, and
// /quiz needs the cookie. The book has a single question, hence 1 / 1 later on.
TEST_F(WebService, ServesTheQuizOverPlainHttpOnTheLoopback) {
  ClassroomClient(teacher_).publishBook(
      QStringLiteral("理科"),
      {{1, QStringLiteral("問1"), QStringLiteral("正1"), QStringLiteral("誤a"),
        QStringLiteral("誤b"), QStringLiteral("解説1")}});
  const int port = freePort();
  startService({QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port),
                QStringLiteral("--connection"), learner_});

  const HttpReply books = request(port, "GET", "/");
  EXPECT_EQ(books.status, 200);
  EXPECT_TRUE(QString::fromUtf8(books.body).contains(QStringLiteral("理科")));
  EXPECT_TRUE(books.headers.value("content-security-policy").contains("frame-ancestors 'none'"));
  EXPECT_EQ(books.headers.value("x-content-type-options"), "nosniff");
  EXPECT_EQ(books.headers.value("referrer-policy"), "no-referrer");
  EXPECT_TRUE(books.headers.value("content-type").startsWith("text/html; charset=utf-8"));

  const HttpReply name =
      request(port, "GET", "/name?book=" + QUrl::toPercentEncoding(QStringLiteral("理科")));
  ASSERT_EQ(name.status, 200);
  const QByteArray setCookie = name.headers.value("set-cookie");
  EXPECT_TRUE(setCookie.contains("; HttpOnly")) << setCookie.toStdString();
  EXPECT_TRUE(setCookie.contains("; SameSite=Strict"));
  EXPECT_FALSE(setCookie.contains("Secure"));  // plain HTTP
  // Of "korubera_session=abc; HttpOnly" the first split leaves "korubera_session=abc" and the
  // second "abc", the bare value that request expects.
  const QByteArray cookie = setCookie.split(';').first().split('=').value(1);
  const QByteArray csrf = csrfOf(name.body);
  ASSERT_FALSE(csrf.isEmpty());

  const HttpReply started =
      request(port, "POST", "/start", cookie,
              "csrf=" + csrf + "&book=" + QUrl::toPercentEncoding(QStringLiteral("理科")) +
                  "&name=" + QUrl::toPercentEncoding(QStringLiteral("山田 太郎")));
  // exchange does not follow redirects, so the 303 itself can be checked and /quiz is fetched by
  // hand.
  EXPECT_EQ(started.status, 303) << started.body.toStdString();
  EXPECT_EQ(started.headers.value("location"), "/quiz");
  const HttpReply question = request(port, "GET", "/quiz", cookie);
  EXPECT_EQ(question.status, 200);
  EXPECT_TRUE(QString::fromUtf8(question.body).contains(QStringLiteral("1 / 1")));
  EXPECT_TRUE(QString::fromUtf8(question.body).contains(QStringLiteral("山田 太郎 さん")));
  // Exactly one user exists, and the space in the name came through the percent-encoding intact.
  EXPECT_EQ(ClassroomClient(teacher_).userNames(), QStringList{QStringLiteral("山田 太郎")});

  const HttpReply style = request(port, "GET", "/static/web.css");
  EXPECT_EQ(style.status, 200);
  EXPECT_TRUE(style.headers.value("content-type").startsWith("text/css"));
  const HttpReply script = request(port, "GET", "/static/web.js");
  EXPECT_TRUE(script.headers.value("content-type").startsWith("text/javascript"));
  EXPECT_TRUE(script.body.contains("keydown"));

  // Bad requests: a Japanese page and a 4xx code, and the service goes on.
  const HttpReply tooLarge = request(port, "POST", "/start", cookie, QByteArray(64 * 1024, 'a'));
  // The 65536 bytes hold no token and no book either, yet the reply has to be about the size.
  EXPECT_EQ(tooLarge.status, 413);
  EXPECT_TRUE(QString::fromUtf8(tooLarge.body).contains(QStringLiteral("大きすぎます")));
  // Neither a path nor a version follows the word, so this goes through exchange directly; any 4xx
  // code is accepted.
  const HttpReply garbage = exchange(port, "NONSENSE\r\n\r\n");
  EXPECT_GE(garbage.status, 400);
  EXPECT_LT(garbage.status, 500);
  EXPECT_EQ(request(port, "GET", "/nowhere").status, 404);
  EXPECT_EQ(request(port, "GET", "/").status, 200);
}

TEST_F(WebService, OneSlowClientDoesNotStallTheOthers) {
  const int port = freePort();
  startService({QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port),
                QStringLiteral("--connection"), learner_});
  // A client that sends half a request and waits.
  QTcpSocket slow;
  slow.connectToHost(QHostAddress::LocalHost, quint16(port));
  ASSERT_TRUE(slow.waitForConnected(5000));
  // The blank line that ends the headers is never sent, so the service has to go on waiting for
  // the rest of this request.
  slow.write("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n");
  ASSERT_TRUE(slow.waitForBytesWritten(5000));
  EXPECT_EQ(request(port, "GET", "/").status, 200);
  EXPECT_EQ(request(port, "GET", "/static/web.css").status, 200);
  // Served while the slow one still holds its connection: it was not queued
  // behind it.
  EXPECT_EQ(slow.state(), QAbstractSocket::ConnectedState);
}

// Plain HTTP and HTTPS alike: requests sent one right behind the other and
// after a pause are all answered on the one connection, which the service
// closes once it has idled past the keep-alive time.
TEST_F(WebService, AKeptAliveConnectionServesEveryRequestUntilItIdlesOut) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString certificate = dir.filePath(QStringLiteral("web.crt"));
  const QString key = dir.filePath(QStringLiteral("web.key"));
  QProcess openssl;
  // Makes a self-signed certificate valid for one day. -nodes leaves the key without a passphrase,
  // so nobody has to type one when the service starts.
  openssl.start(QStringLiteral("openssl"),
                {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                 QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                 key, QStringLiteral("-out"), certificate, QStringLiteral("-days"),
                 QStringLiteral("1"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1")});
  ASSERT_TRUE(openssl.waitForFinished(60000));
  ASSERT_EQ(openssl.exitCode(), 0) << openssl.readAllStandardError().toStdString();

  for (const bool https : {false, true}) {
    SCOPED_TRACE(https ? "HTTPS" : "plain HTTP");
    // Both rounds share process_, so the plain service has to end before the HTTPS one starts. In
    // the first round there is nothing to stop yet.
    stopService();
    const int port = freePort();
    QFile ini(dir.filePath(QStringLiteral("web.ini")));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ini.write(QStringLiteral("[web]\naddress=127.0.0.1\nport=%1\nconnection=\"%2\"\n")
                  .arg(port)
                  .arg(learner_)
                  .toUtf8());
    // These lines follow the [web] section's other settings and so belong to it; they are the only
    // difference between the two rounds.
    if (https) ini.write(QStringLiteral("certificate=%1\nkey=%2\n").arg(certificate, key).toUtf8());
    // Closing flushes the file, which has to be complete before the service reads it.
    ini.close();
    startService({QStringLiteral("--config"), ini.fileName()});

    // A QSslSocket opened with connectToHost speaks plain TCP, so the same reading and writing
    // below serves both rounds.
    QSslSocket browser;
    if (https) {
      // The certificate is self-signed, so verifying the peer would fail the handshake.
      browser.setPeerVerifyMode(QSslSocket::VerifyNone);
      browser.connectToHostEncrypted(QStringLiteral("127.0.0.1"), quint16(port));
      ASSERT_TRUE(browser.waitForEncrypted(10000)) << browser.errorString().toStdString();
    } else {
      browser.connectToHost(QHostAddress::LocalHost, quint16(port));
      ASSERT_TRUE(browser.waitForConnected(5000));
    }
    // Reads replies until `count` are complete; returns their status codes.
    QByteArray pending;
    // The connection stays open, so the end of a reply cannot be told from a close as in exchange;
    // Content-Length marks it instead. Bytes beyond the counted replies stay in pending for the
    // next call. On a timeout the list comes back short and the comparison fails.
    const auto replies = [&](int count) {
      QList<int> statuses;
      while (statuses.size() < count) {
        const qsizetype end = pending.indexOf("\r\n\r\n");
        static const QRegularExpression lengthField(QStringLiteral("(?i)content-length: *(\\d+)"));
        const QRegularExpressionMatch length =
            lengthField.match(QString::fromLatin1(pending.left(end)));
        // With the headers ending at byte 100 and a length of 50, the reply is complete at 100 + 4
        // + 50 = 154 bytes. While no blank line has arrived, end is -1 and the size means nothing,
        // which is why end is checked first.
        const qsizetype size = end + 4 + length.captured(1).toInt();
        if (end >= 0 && length.hasMatch() && pending.size() >= size) {
          statuses.append(pending.split(' ').value(1).toInt());
          // Removes just this reply, so pending begins with the next status line, and the loop
          // tries again before it waits for more bytes.
          pending.remove(0, size);
          continue;
        }
        if (!browser.waitForReadyRead(10000)) break;
        pending += browser.readAll();
      }
      return statuses;
    };
    // Neither request asks for a close, and HTTP/1.1 keeps the connection open by default.
    const QByteArray get = "GET /static/web.css HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    const QByteArray missing = "GET /nowhere HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

    // Two requests in one write: the second one's bytes, read with the
    // first's, are served too.
    browser.write(get + missing);
    // The replies have to come in the order of the requests, and the 404 must not end the
    // connection.
    EXPECT_EQ(replies(2), (QList<int>{200, 404}));
    // The same connection after a pause shorter than the keep-alive time.
    QThread::msleep(300);
    browser.write(get);
    EXPECT_EQ(replies(1), (QList<int>{200}));
    // Left idle past the keep-alive time, the service closes it.
    EXPECT_TRUE(browser.state() == QAbstractSocket::UnconnectedState ||
                browser.waitForDisconnected(10000));
    // Anything read along with the last reply but not part of it would be left here.
    EXPECT_TRUE(pending.isEmpty());
  }
}

// Runs the service once per case with its own process. A refused start has to end by itself with
// code 2 and a message; the one allowed case has to announce its address and serve a page.
TEST_F(WebService, PlainHttpOnAnAddressOtherThanTheLoopbackIsRefusedUnlessAllowed) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Returns the path for --config. The file closes when the lambda returns, so its text is on disk
  // before any service starts.
  const auto writeIni = [&](const QString& file, const QString& body) {
    QFile ini(dir.filePath(file));
    EXPECT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write(body.toUtf8());
    return ini.fileName();
  };
  // One port is enough for all the cases: they run one after the other, and only the last is
  // expected to listen.
  const int port = freePort();
  const QString connection = QStringLiteral("connection=\"%1\"\n").arg(learner_);
  struct Case {
    const char* what;
    QStringList arguments;
    bool refused;
  };
  // The settings files are written while this list is being built, before the loop starts the
  // first service.
  const QList<Case> cases = {
      {"--listen on every address",
       {QStringLiteral("--listen"), QStringLiteral("0.0.0.0:%1").arg(port),
        QStringLiteral("--connection"), learner_},
       true},
      {"settings without plain_http",
       {QStringLiteral("--config"),
        writeIni(QStringLiteral("a.ini"),
                 QStringLiteral("[web]\naddress=0.0.0.0\nport=%1\n").arg(port) + connection)},
       true},
      {"a password in the connection",
       {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port),
        QStringLiteral("--connection"), learner_ + QStringLiteral(" password=secret")},
       true},
      {"no login allowed at all",
       {QStringLiteral("--config"),
        writeIni(QStringLiteral("c.ini"),
                 QStringLiteral("[web]\nport=%1\nlogins_per_minute=0\n").arg(port) + connection)},
       true},
      {"a review longer than the server asks",
       {QStringLiteral("--config"),
        writeIni(QStringLiteral("d.ini"),
                 QStringLiteral("[web]\nport=%1\ndaily_review=1001\n").arg(port) + connection)},
       true},
      {"a review length that is no number",
       {QStringLiteral("--config"),
        writeIni(QStringLiteral("e.ini"),
                 QStringLiteral("[web]\nport=%1\ndaily_review=many\n").arg(port) + connection)},
       true},
      {"settings that allow plain HTTP",
       {QStringLiteral("--config"),
        writeIni(QStringLiteral("b.ini"),
                 QStringLiteral("[web]\naddress=0.0.0.0\nport=%1\nplain_http=true\n").arg(port) +
                     connection)},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QProcess service;
    service.setReadChannel(QProcess::StandardError);
    service.start(QStringLiteral(KORUBERA_WEB), c.arguments);
    ASSERT_TRUE(service.waitForStarted(5000));
    if (c.refused) {
      ASSERT_TRUE(service.waitForFinished(20000));
      EXPECT_EQ(service.exitCode(), 2);
      const QString said = QString::fromUtf8(service.readAllStandardError());
      EXPECT_FALSE(said.isEmpty());
      // The password from the third case must not be echoed in the refusal; the other refused
      // cases pass this trivially.
      EXPECT_FALSE(said.contains(QStringLiteral("secret")));
    } else {
      QByteArray said;
      // Waits for the announcement, since a request sent before the service listens would fail to
      // connect.
      while (!said.contains("http://") && service.waitForReadyRead(20000))
        said += service.readAllStandardError();
      EXPECT_TRUE(said.contains("http://0.0.0.0:")) << said.toStdString();
      EXPECT_EQ(request(port, "GET", "/").status, 200);
      // This process is local to the loop and unknown to stopService, so it is ended here, which
      // also frees the port.
      service.terminate();
      EXPECT_TRUE(service.waitForFinished(10000));
      EXPECT_EQ(service.exitCode(), 0);
    }
  }
}
