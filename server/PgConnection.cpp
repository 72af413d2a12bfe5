#include "PgConnection.h"

#include <libpq-fe.h>
#include <poll.h>

#include <cerrno>

#include <QHash>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <thread>
#include <vector>

#include "ServerError.h"

namespace {

using Clock = std::chrono::steady_clock;

struct ConninfoFree {
  void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};
using Conninfo = std::unique_ptr<PQconninfoOption, ConninfoFree>;

Conninfo parseConninfo(const QString& connectionString) {
  char* error = nullptr;
  Conninfo options(PQconninfoParse(connectionString.toUtf8().constData(), &error));
  if (!options) {
    const QString detail = error ? QString::fromUtf8(error).trimmed() : QString();
    PQfreemem(error);
    throw ServerError(ServerCause::BadConnectionString, detail);
  }
  return options;
}

QByteArray optionValue(const Conninfo& options, const char* keyword) {
  for (const PQconninfoOption* option = options.get(); option->keyword; ++option)
    if (qstrcmp(option->keyword, keyword) == 0 && option->val) return option->val;
  return {};
}

// Waits until the socket is ready for `events` or the deadline passes.
// Returns false on time-out.
bool waitSocket(int socket, short events, Clock::time_point deadline) {
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return false;
    pollfd fd{socket, events, 0};
    const int ready = poll(&fd, 1, static_cast<int>(left.count()));
    if (ready > 0) return true;
    if (ready == 0) return false;
    if (errno != EINTR) return true;  // let libpq report the socket's error
  }
}

QString libpqMessage(const pg_conn* conn) {
  return QString::fromUtf8(PQerrorMessage(conn)).trimmed();
}

// The server's own codes (class KR, see server/sql) and the standard ones
// the program tells apart.
ServerCause causeOfSqlState(const QByteArray& state) {
  static const QHash<QByteArray, ServerCause> kOwn = {
      {"KR001", ServerCause::UnknownBook},
      {"KR002", ServerCause::EmptyBook},
      {"KR003", ServerCause::UnknownQuiz},
      {"KR004", ServerCause::NotAsked},
      {"KR005", ServerCause::NoSuchButton},
      {"KR006", ServerCause::QuizNotAnswered},
      {"KR007", ServerCause::TooLong},
      {"KR008", ServerCause::UnknownUser},
      {"KR009", ServerCause::BadValue},
      {"KR010", ServerCause::BadValue},
      {"KR011", ServerCause::NameRefused},
      {"KR012", ServerCause::LimitReached},
      {"KR013", ServerCause::TestTaken},
      {"KR014", ServerCause::TestNotClosed},
      {"KR015", ServerCause::TestClosed},
      {"KR016", ServerCause::NoOpenTest},
      {"KR017", ServerCause::BadValue},
      {"KR018", ServerCause::BadValue},
      // lock_timeout and statement_timeout of the login role.
      {"55P03", ServerCause::Busy},
      {"57014", ServerCause::Busy},
      {"42501", ServerCause::PermissionDenied},
      // The functions or schemas the program calls are not there.
      {"3F000", ServerCause::SchemaTooOld},
      {"42883", ServerCause::SchemaTooOld},
      {"42P01", ServerCause::SchemaTooOld},
      // The server is shutting down or restarting.
      {"57P01", ServerCause::ConnectionLost},
      {"57P02", ServerCause::ConnectionLost},
      {"57P03", ServerCause::ConnectionLost},
  };
  if (const auto it = kOwn.constFind(state); it != kOwn.constEnd()) return it.value();
  if (state.startsWith("08")) return ServerCause::ConnectionLost;
  if (state.startsWith("22") || state.startsWith("23")) return ServerCause::BadValue;
  return ServerCause::Server;
}

// The limits of korubera.limits, in words.
QString limitText(const QByteArray& name) {
  if (name == "users_per_login_per_hour")
    return QStringLiteral("このログインで 1 時間に登録できる名前の数");
  if (name == "quizzes_per_login_per_hour")
    return QStringLiteral("このログインで 1 時間に始められる出題の数");
  if (name == "unfinished_per_user") return QStringLiteral("この名前の、終わっていない出題の数");
  if (name == "unfinished_per_login")
    return QStringLiteral("このログインの、終わっていない出題の数");
  return QString::fromUtf8(name);
}

// A connection start refused for want of a free slot (max_connections or
// the login's own limit: 53300) or by a server starting up (57P03) waits its
// turn: the first pause, the longest, each about doubling the one before.
const QSet<QString> kWaitForTurn = {QStringLiteral("53300"), QStringLiteral("57P03")};
constexpr std::chrono::milliseconds kFirstTurnPause{500};
constexpr std::chrono::milliseconds kLastTurnPause{4000};
// How long closing a connection waits for a follow-up's reply still on the
// way: the follow-up is a short statement, and a window that closes should
// not wait the whole reply time-out on a server that is stuck.
constexpr std::chrono::milliseconds kCloseWait{2000};

struct StartRefusal {
  QString detail;  // as libpq words it by default
  QString sqlState;
};

// A failed start's message, made verbose only to learn the server's code
// ("…FATAL:  53300: sorry, too many clients already" and a last line naming
// the server's source, "LOCATION:  InitProcess, proc.c:359"): the code is
// taken out and the source line dropped, leaving the default wording.
StartRefusal startRefusal(QString message) {
  static const QRegularExpression code(QStringLiteral(":  ([0-9A-Z]{5}): "));
  static const QRegularExpression source(QStringLiteral("\\n[^\\n]*:  [^\\n]*, [^\\n]*\\.c:\\d+$"));
  const QRegularExpressionMatch found = code.match(message);
  if (!found.hasMatch()) return {message, {}};
  const QString state = found.captured(1);
  message.remove(found.capturedStart(1), found.capturedLength(1) + 2);
  message.remove(source);
  return {message, state};
}

}  // namespace

PgValue pgText(const QString& text) { return text.toUtf8(); }
PgValue pgInt(qint64 value) { return QByteArray::number(value); }
PgValue pgFloat(double value) { return QByteArray::number(value, 'g', 17); }
PgValue pgUuid(const QUuid& value) { return value.toByteArray(QUuid::WithoutBraces); }

PgResult::PgResult(pg_result* result) : result_(result) {}
PgResult::~PgResult() { PQclear(result_); }
PgResult::PgResult(PgResult&& other) noexcept : result_(std::exchange(other.result_, nullptr)) {}
PgResult& PgResult::operator=(PgResult&& other) noexcept {
  if (this != &other) {
    PQclear(result_);
    result_ = std::exchange(other.result_, nullptr);
  }
  return *this;
}
pg_result* PgResult::release() { return std::exchange(result_, nullptr); }
int PgResult::rows() const { return PQntuples(result_); }
int PgResult::columns() const { return PQnfields(result_); }
bool PgResult::isNull(int row, int column) const { return PQgetisnull(result_, row, column); }
QString PgResult::text(int row, int column) const {
  return QString::fromUtf8(PQgetvalue(result_, row, column), PQgetlength(result_, row, column));
}
qint64 PgResult::toInt(int row, int column) const {
  return QByteArray(PQgetvalue(result_, row, column)).toLongLong();
}
double PgResult::toDouble(int row, int column) const {
  return QByteArray(PQgetvalue(result_, row, column)).toDouble();
}
bool PgResult::toBool(int row, int column) const {
  return PQgetvalue(result_, row, column)[0] == 't';
}
QUuid PgResult::toUuid(int row, int column) const {
  return QUuid::fromString(QLatin1String(PQgetvalue(result_, row, column)));
}

void checkConnectionString(const QString& connectionString) {
  const Conninfo options = parseConninfo(connectionString);
  if (!optionValue(options, "password").isEmpty())
    throw ServerError(ServerCause::BadConnectionString,
                      QStringLiteral("パスワードは接続文字列に書かず、libpq のパスワードファイル "
                                     "(~/.pgpass) に置いてください"));
}

PgConnection::PgConnection(const QString& connectionString, std::chrono::milliseconds turnWait) {
  checkConnectionString(connectionString);
  const QByteArray ownTimeout = optionValue(parseConninfo(connectionString), "connect_timeout");
  // libpq treats a timeout below 2 seconds as 2.
  const int seconds = ownTimeout.isEmpty() ? kDefaultConnectSeconds : qMax(2, ownTimeout.toInt());
  const QByteArray timeout = QByteArray::number(seconds);
  const QByteArray expanded = connectionString.toUtf8();
  // Later entries win: the string's own settings override the time-out and
  // the application name; the encoding is always UTF-8, which the program reads.
  const char* keywords[] = {"connect_timeout", "application_name", "dbname", "client_encoding",
                            nullptr};
  const char* values[] = {timeout.constData(), "korubera", expanded.constData(), "UTF8", nullptr};

  const Clock::time_point turnEnd = Clock::now() + turnWait;
  std::chrono::milliseconds pause = kFirstTurnPause;
  for (;;) {
    try {
      start(keywords, values, seconds);
      return;
    } catch (const ServerError& error) {
      // Each refused try costs the server a process start, so the PCs of a
      // class that found it full come back spread out and ever less often.
      // The last pause ends with the turn wait, so a full server is asked
      // for the whole of it.
      const auto waited = pause / 2 + std::chrono::milliseconds(QRandomGenerator::global()->bounded(
                                          static_cast<int>(pause.count() / 2) + 1));
      const Clock::time_point now = Clock::now();
      if (!kWaitForTurn.contains(error.sqlState()) || now >= turnEnd) throw;
      std::this_thread::sleep_for(std::min<Clock::duration>(waited, turnEnd - now));
      pause = std::min(pause * 2, kLastTurnPause);
    }
  }
}

void PgConnection::start(const char* const* keywords, const char* const* values, int seconds) {
  // Connecting step by step, so that the time-out covers every step and the
  // failure can be told apart: no server reached, or a server that refused
  // the login.
  conn_ = PQconnectStartParams(keywords, values, 1);
  if (!conn_) throw ServerError(ServerCause::Server, QStringLiteral("メモリが足りません"));
  // The server's refusal then carries its SQLSTATE, which tells a full
  // server from a refused login.
  PQsetErrorVerbosity(conn_, PQERRORS_VERBOSE);
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(seconds);
  // Once the login has gone out, a failure is the server's refusal (role,
  // password, pg_hba.conf, database, no free slot); before it, no server was
  // reached.
  bool loginSent = false;
  PostgresPollingStatusType polling =
      PQstatus(conn_) == CONNECTION_BAD ? PGRES_POLLING_FAILED : PGRES_POLLING_WRITING;
  while (polling != PGRES_POLLING_OK && polling != PGRES_POLLING_FAILED) {
    const short events = polling == PGRES_POLLING_READING ? POLLIN : POLLOUT;
    if (!waitSocket(PQsocket(conn_), events, deadline)) {
      PQfinish(std::exchange(conn_, nullptr));
      throw ServerError(ServerCause::Unreachable,
                        QStringLiteral("%1 秒以内に応答がありません").arg(seconds));
    }
    polling = PQconnectPoll(conn_);
    switch (PQstatus(conn_)) {
      case CONNECTION_AWAITING_RESPONSE:
      case CONNECTION_AUTH_OK:
      case CONNECTION_SETENV:
      case CONNECTION_CHECK_WRITABLE:
      case CONNECTION_CONSUME:
      case CONNECTION_CHECK_TARGET:
      case CONNECTION_CHECK_STANDBY:
        loginSent = true;
        break;
      default:
        break;
    }
  }
  PQsetErrorVerbosity(conn_, PQERRORS_DEFAULT);
  if (polling == PGRES_POLLING_FAILED) {
    const StartRefusal refusal = startRefusal(libpqMessage(conn_));
    const bool refused = loginSent || PQconnectionNeedsPassword(conn_);
    PQfinish(std::exchange(conn_, nullptr));
    throw ServerError(refused ? ServerCause::LoginRefused : ServerCause::Unreachable,
                      refusal.detail, refusal.sqlState);
  }
}

PgConnection::~PgConnection() { close(); }

void PgConnection::close() {
  // A connection that ends in the middle of a reply cannot serve anyone
  // else: a connection pooler then drops its server connection instead of
  // giving it, idle, to the next client. So the follow-up's reply is taken
  // first.
  settleFollowUp(std::min(replyTimeout_, kCloseWait));
  PQfinish(std::exchange(conn_, nullptr));
}

PgConnection::PgConnection(PgConnection&& other) noexcept
    : conn_(std::exchange(other.conn_, nullptr)),
      replyTimeout_(other.replyTimeout_),
      prepared_(std::exchange(other.prepared_, {})),
      followUpPending_(std::exchange(other.followUpPending_, false)) {}
PgConnection& PgConnection::operator=(PgConnection&& other) noexcept {
  if (this != &other) {
    close();
    conn_ = std::exchange(other.conn_, nullptr);
    replyTimeout_ = other.replyTimeout_;
    prepared_ = std::exchange(other.prepared_, {});
    followUpPending_ = std::exchange(other.followUpPending_, false);
  }
  return *this;
}

bool PgConnection::isOpen() const { return conn_ && PQstatus(conn_) == CONNECTION_OK; }

int PgConnection::socket() const { return conn_ ? PQsocket(conn_) : -1; }

QList<PgNotification> PgConnection::takeNotifications() {
  if (!isOpen()) lose(QStringLiteral("接続がありません"));
  if (!PQconsumeInput(conn_) || PQstatus(conn_) != CONNECTION_OK) lose(libpqMessage(conn_));
  QList<PgNotification> received;
  while (PGnotify* notify = PQnotifies(conn_)) {
    received.append({QString::fromUtf8(notify->relname), QString::fromUtf8(notify->extra)});
    PQfreemem(notify);
  }
  return received;
}

QString PgConnection::serverName() const {
  if (!conn_) return {};
  return QStringLiteral("%1:%2").arg(QString::fromUtf8(PQhost(conn_)),
                                     QString::fromUtf8(PQport(conn_)));
}

QString PgConnection::userName() const {
  return conn_ ? QString::fromUtf8(PQuser(conn_)) : QString();
}

void PgConnection::lose(const QString& detail) {
  PQfinish(std::exchange(conn_, nullptr));
  throw ServerError(ServerCause::ConnectionLost, detail);
}

void PgConnection::send(const char* sql, const QList<PgValue>& params, bool prepared) {
  std::vector<const char*> values;
  std::vector<int> lengths;
  values.reserve(params.size());
  lengths.reserve(params.size());
  for (const PgValue& param : params) {
    values.push_back(param ? param->constData() : nullptr);
    lengths.push_back(param ? static_cast<int>(param->size()) : 0);
  }
  const int count = static_cast<int>(params.size());
  const int sent = prepared ? PQsendQueryPrepared(conn_, prepared_.value(sql).constData(), count,
                                                  values.data(), lengths.data(), nullptr, 0)
                            : PQsendQueryParams(conn_, sql, count, nullptr, values.data(),
                                                lengths.data(), nullptr, 0);
  if (!sent) lose(libpqMessage(conn_));
}

const QByteArray& PgConnection::preparedName(const char* sql, int paramCount) {
  const QByteArray text(sql);
  const auto known = prepared_.constFind(text);
  if (known != prepared_.constEnd()) return *known;
  const QByteArray name = "korubera_" + QByteArray::number(prepared_.size() + 1);
  if (!PQsendPrepare(conn_, name.constData(), sql, paramCount, nullptr)) lose(libpqMessage(conn_));
  collectResult();
  return *prepared_.insert(text, name);
}

PgResult PgConnection::exec(const char* sql, const QList<PgValue>& params) {
  settleFollowUp();
  if (!isOpen()) lose(QStringLiteral("接続がありません"));
  send(sql, params);
  return collectResult();
}

PgResult PgConnection::execPrepared(const char* sql, const QList<PgValue>& params) {
  settleFollowUp();
  if (!isOpen()) lose(QStringLiteral("接続がありません"));
  preparedName(sql, static_cast<int>(params.size()));
  send(sql, params, true);
  return collectResult();
}

PgResult PgConnection::execThen(const char* sql, const QList<PgValue>& params, const char* followUp,
                                const QList<PgValue>& followUpParams) {
  settleFollowUp();
  if (!isOpen()) lose(QStringLiteral("接続がありません"));
  preparedName(sql, static_cast<int>(params.size()));
  preparedName(followUp, static_cast<int>(followUpParams.size()));
  if (!PQenterPipelineMode(conn_)) lose(libpqMessage(conn_));
  // A sync after each statement ends its transaction: `sql` commits (and
  // its reply is complete) before `followUp` begins.
  send(sql, params, true);
  if (!PQpipelineSync(conn_)) lose(libpqMessage(conn_));
  send(followUp, followUpParams, true);
  if (!PQpipelineSync(conn_)) lose(libpqMessage(conn_));
  PgResult first(takeResults(Clock::now() + replyTimeout_));
  // `sql` has committed and its reply is here. The follow-up may wait on
  // the server (an announcing commit waits its turn behind the others), and
  // the caller need not: its reply is taken at the next call.
  followUpPending_ = true;
  return checked(first.release());
}

void PgConnection::settleFollowUp() { settleFollowUp(replyTimeout_); }

void PgConnection::settleFollowUp(std::chrono::milliseconds wait) {
  if (!std::exchange(followUpPending_, false) || !isOpen()) return;
  try {
    const PgResult ignored(takeResults(Clock::now() + wait));
    if (!PQexitPipelineMode(conn_)) lose(libpqMessage(conn_));
  } catch (const ServerError&) {
    // The connection is closed now; the call that settled reports it.
  }
}

QByteArray PgConnection::scramVerifier(const QByteArray& password, const QString& role) {
  settleFollowUp();
  if (!isOpen()) lose(QStringLiteral("接続がありません"));
  char* verifier = PQencryptPasswordConn(conn_, password.constData(), role.toUtf8().constData(),
                                         "scram-sha-256");
  if (!verifier) throw ServerError(ServerCause::Server, libpqMessage(conn_));
  QByteArray made(verifier);
  PQfreemem(verifier);
  return made;
}

void PgConnection::execScript(const QByteArray& sql) {
  settleFollowUp();
  if (!isOpen()) lose(QStringLiteral("接続がありません"));
  if (!PQsendQuery(conn_, sql.constData())) lose(libpqMessage(conn_));
  collectResult();
}

void PgConnection::inTransaction(const std::function<void()>& work) {
  exec("BEGIN");
  try {
    work();
    exec("COMMIT");
  } catch (...) {
    if (isOpen()) {
      try {
        exec("ROLLBACK");
      } catch (const ServerError&) {
        // The first failure is the one to report.
      }
    }
    throw;
  }
}

PgResult PgConnection::collectResult() {
  return checked(takeResults(Clock::now() + replyTimeout_));
}

pg_result* PgConnection::takeResults(Clock::time_point deadline) {
  const bool pipelined = PQpipelineStatus(conn_) != PQ_PIPELINE_OFF;
  PGresult* kept = nullptr;
  for (;;) {
    while (PQisBusy(conn_)) {
      if (!waitSocket(PQsocket(conn_), POLLIN, deadline)) {
        PQclear(kept);
        lose(QStringLiteral("%1 秒以内に応答がありません")
                 .arg(std::chrono::duration_cast<std::chrono::seconds>(replyTimeout_).count()));
      }
      if (!PQconsumeInput(conn_)) {
        PQclear(kept);
        lose(libpqMessage(conn_));
      }
    }
    PGresult* next = PQgetResult(conn_);
    if (!pipelined && !next) break;
    // In a pipeline a statement's results end at its sync, which comes
    // after its commit; an error of the commit itself comes before it.
    if (pipelined && !next) {
      if (Clock::now() > deadline) {
        PQclear(kept);
        lose(QStringLiteral("同期の応答がありません"));
      }
      continue;
    }
    if (pipelined && PQresultStatus(next) == PGRES_PIPELINE_SYNC) {
      PQclear(next);
      break;
    }
    // The first error wins; otherwise the last statement's rows are kept.
    if (kept && PQresultStatus(kept) == PGRES_FATAL_ERROR) {
      PQclear(next);
    } else {
      PQclear(kept);
      kept = next;
    }
  }
  if (PQstatus(conn_) != CONNECTION_OK) {
    PQclear(kept);
    lose(libpqMessage(conn_));
  }
  return kept;
}

PgResult PgConnection::checked(pg_result* kept) {
  PgResult result(kept);
  const ExecStatusType status = kept ? PQresultStatus(kept) : PGRES_FATAL_ERROR;
  if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK || status == PGRES_EMPTY_QUERY)
    return result;
  if (PQstatus(conn_) != CONNECTION_OK) lose(libpqMessage(conn_));
  const QByteArray state = kept ? QByteArray(PQresultErrorField(kept, PG_DIAG_SQLSTATE)) : "";
  const ServerCause cause = causeOfSqlState(state);
  if (cause == ServerCause::ConnectionLost) lose(libpqMessage(conn_));
  // The server's own wording helps an administrator; the program's codes
  // (class KR) need none beside the Japanese.
  QString detail = state.startsWith("KR") || !kept
                       ? QString()
                       : QString::fromUtf8(PQresultErrorField(kept, PG_DIAG_MESSAGE_PRIMARY));
  // Which limit was reached (korubera.limits) comes as the hint.
  if (cause == ServerCause::LimitReached)
    detail = limitText(QByteArray(PQresultErrorField(kept, PG_DIAG_MESSAGE_HINT)));
  throw ServerError(cause, detail, QString::fromLatin1(state));
}
