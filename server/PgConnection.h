#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QUuid>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

struct pg_conn;
struct pg_result;

// One parameter of a query, sent as text; no value is SQL NULL. Values are
// always sent as parameters, never pasted into the SQL text.
using PgValue = std::optional<QByteArray>;
PgValue pgText(const QString& text);
PgValue pgInt(qint64 value);
PgValue pgFloat(double value);  // exact: 17 significant digits
PgValue pgUuid(const QUuid& value);

// The rows of one query, read as text.
class PgResult {
 public:
  explicit PgResult(pg_result* result);
  ~PgResult();
  PgResult(PgResult&&) noexcept;
  PgResult& operator=(PgResult&&) noexcept;

  // Gives up ownership of the result.
  pg_result* release();
  int rows() const;
  int columns() const;
  bool isNull(int row, int column) const;
  QString text(int row, int column) const;
  qint64 toInt(int row, int column) const;
  double toDouble(int row, int column) const;
  bool toBool(int row, int column) const;
  QUuid toUuid(int row, int column) const;

 private:
  pg_result* result_;
};

// A notification the server sent on a channel this connection listens on.
struct PgNotification {
  QString channel;
  QString payload;
};

// A connection to a PostgreSQL server through libpq.
//
// The connection string is libpq's own (keywords or a postgresql:// URI). It
// may not hold a password: libpq's password file, service file or client
// certificates supply those. When it sets no connect_timeout, a few seconds
// are used, so an unreachable server is reported quickly. A server that
// answers that it has no free connection slot (max_connections, or the
// login's own connection limit) or is starting up is asked again, after
// growing pauses, until the connection's turn comes or the turn wait ends;
// each try is bounded by the connect time-out, and a server that does not
// answer in time is not tried again. Every call waits
// at most replyTimeout() for the server's reply; after that, or when the
// connection breaks, the connection is closed and ServerCause::ConnectionLost
// is thrown. Every failure throws ServerError.
class PgConnection {
 public:
  static constexpr int kDefaultConnectSeconds = 5;
  static constexpr std::chrono::milliseconds kDefaultReplyTimeout{15000};
  // How long, in all, a connection start waits its turn at a full server.
  static constexpr std::chrono::milliseconds kDefaultTurnWait{30000};

  explicit PgConnection(const QString& connectionString,
                        std::chrono::milliseconds turnWait = kDefaultTurnWait);
  ~PgConnection();
  PgConnection(PgConnection&&) noexcept;
  PgConnection& operator=(PgConnection&&) noexcept;
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  // Runs one statement with its parameters ($1, $2, ...).
  PgResult exec(const char* sql, const QList<PgValue>& params = {});
  // As exec(), for a statement called again and again: it is parsed and
  // planned once per connection (at its first call, by one round trip more)
  // and then only executed.
  PgResult execPrepared(const char* sql, const QList<PgValue>& params);
  // Runs `sql` and then `followUp` (both prepared as by execPrepared()),
  // each in a transaction of its own, sent
  // together so that both take one round trip; `followUp` runs after
  // `sql`'s transaction has committed, whether `sql` failed or not. Returns
  // `sql`'s rows or throws its error as soon as `sql` has committed,
  // without waiting for `followUp`: its reply is taken at the connection's
  // next call. `followUp` is a side matter: its failure is not reported (a
  // lost connection is, at the next call).
  // Destroying the connection first takes a reply still on the way, for 2
  // seconds at most, so that the server connection is idle when it ends.
  PgResult execThen(const char* sql, const QList<PgValue>& params, const char* followUp,
                    const QList<PgValue>& followUpParams);
  // Runs SQL text of several statements without parameters (the SQL files).
  void execScript(const QByteArray& sql);
  // Runs `work` in one transaction: committed when it returns, rolled back
  // when it throws (the error it threw is the one passed on).
  void inTransaction(const std::function<void()>& work);

  // The connection's socket, for waiting on notifications without a call
  // (QSocketNotifier); -1 when the connection is closed.
  int socket() const;
  // Reads what the server has sent without waiting and returns the
  // notifications received so far, also those that came during a call.
  // Throws ConnectionLost when the connection has broken.
  QList<PgNotification> takeNotifications();

  // False once the connection has broken or been given up.
  bool isOpen() const;
  // "host:port" (or the socket folder), for messages; never the password.
  QString serverName() const;
  QString userName() const;
  // The SCRAM-SHA-256 verifier of `password` for role `role`, made here by
  // libpq, so that only the verifier is sent to the server.
  QByteArray scramVerifier(const QByteArray& password, const QString& role);

  std::chrono::milliseconds replyTimeout() const { return replyTimeout_; }
  void setReplyTimeout(std::chrono::milliseconds timeout) { replyTimeout_ = timeout; }

 private:
  // One try to connect with libpq's `keywords` and `values`, each step within
  // `seconds`; throws the ServerError of a failure, with the server's
  // SQLSTATE when it refused.
  void start(const char* const* keywords, const char* const* values, int seconds);
  PgResult collectResult();
  // Takes the reply of the follow-up execThen() left on the way, so that
  // the next statement's reply is its own.
  void settleFollowUp();
  void settleFollowUp(std::chrono::milliseconds wait);
  // Takes the reply of a follow-up still on the way (for a short while at
  // most), then closes the connection.
  void close();
  // Sends the statement, by the name it was prepared under when it was.
  void send(const char* sql, const QList<PgValue>& params, bool prepared = false);
  // The name `sql` is prepared under on this connection, preparing it first.
  const QByteArray& preparedName(const char* sql, int paramCount);
  // Waits for the results of the statement sent first and returns the one
  // to report (its first error, else its last rows), or null.
  pg_result* takeResults(std::chrono::steady_clock::time_point deadline);
  // The rows of `result`, or the ServerError it carries.
  PgResult checked(pg_result* result);
  [[noreturn]] void lose(const QString& detail);

  pg_conn* conn_ = nullptr;
  std::chrono::milliseconds replyTimeout_ = kDefaultReplyTimeout;
  // Statements prepared on this connection, by their text.
  QHash<QByteArray, QByteArray> prepared_;
  bool followUpPending_ = false;
};

// Checks a connection string without connecting: it must parse and hold no
// password. Throws ServerError (BadConnectionString).
void checkConnectionString(const QString& connectionString);
