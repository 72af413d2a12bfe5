#include "TQuery.h"

#include <sqlite3.h>

#include <QFileInfo>
#include <QHash>
#include <QMap>
#include <QSet>
#include <QUrl>
#include <optional>

#include "SqliteDb.h"
#include "StoreError.h"
#include "TSession.h"
#include "TableConnection.h"
#include "TableFile.h"
#include "TableProtection.h"
#include "TableSchema.h"

namespace {

// The double-quoted identifiers of `sql`, in order, unescaped. String
// literals and comments are skipped, so a quote inside them starts nothing.
QStringList quotedNames(const QString& sql) {
  QStringList names;
  const qsizetype n = sql.size();
  auto skipQuoted = [&](qsizetype& i, QChar quote, QString* out) {
    for (++i; i < n; ++i) {
      if (sql[i] != quote) {
        if (out) out->append(sql[i]);
      } else if (i + 1 < n && sql[i + 1] == quote) {
        if (out) out->append(quote);
        ++i;
      } else {
        ++i;
        return;
      }
    }
  };
  for (qsizetype i = 0; i < n;) {
    const QChar c = sql[i];
    const QChar next = i + 1 < n ? sql[i + 1] : QChar();
    if (c == QLatin1Char('\'')) {
      skipQuoted(i, c, nullptr);
    } else if (c == QLatin1Char('"')) {
      QString name;
      skipQuoted(i, c, &name);
      names << name;
    } else if (c == QLatin1Char('-') && next == QLatin1Char('-')) {
      while (i < n && sql[i] != QLatin1Char('\n')) ++i;
    } else if (c == QLatin1Char('/') && next == QLatin1Char('*')) {
      const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
      i = end < 0 ? n : end + 2;
    } else {
      ++i;
    }
  }
  return names;
}

// A read-only URI for ATTACH: with "mode=ro" SQLite neither creates nor
// writes the file, and the path reaches it as a bound value, never as text.
QString readOnlyUri(const QString& path) {
  return QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toString(QUrl::FullyEncoded) +
         QStringLiteral("?mode=ro");
}

QString withoutColon(const QString& name) {
  return name.startsWith(QLatin1Char(':')) ? name.mid(1) : name;
}

// The table the query's rows are copied into. It lives in the main schema of
// the query's own in-memory connection, so a report that waits on its user
// holds no lock on any file.
const QString kSnapshot = QStringLiteral("main.korubera_snapshot");

}  // namespace

struct TQuery::Impl {
  explicit Impl(TSession& s) : session(s) {}

  // One opening of the query: its in-memory connection holding the snapshot
  // of the rows, and the statement paging through it, with one row read
  // ahead so that atEnd is known.
  struct Run {
    SqliteDb db;
    QStringList attachedSchemas;
    QStringList views;
    SqliteStmt stmt;
    QStringList columns;
    QList<bool> floatColumns;  // declared NUMBER: read back as double
    std::optional<QList<QVariant>> ahead;
  };

  TSession& session;
  QMap<QString, QString> params;  // kept across Close and Open
  std::optional<Run> run;

  // The query's own connection with the text's table files attached.
  Run connect(const QString& folder, const QString& text);
  void attachTables(Run& r, const QString& folder, const QString& text);
  void readColumns(Run& r, const SqliteStmt& query);
  static QList<QVariant> rowOf(const Run& r, const SqliteStmt& stmt);
  void takeSnapshot(Run& r, const QString& text);
  static void detachTables(Run& r);
  void readAhead();
};

void TQuery::Impl::attachTables(Run& r, const QString& folder, const QString& text) {
  QSet<QString> attached;
  for (const QString& name : quotedNames(text)) {
    const QString folded = name.toCaseFolded();
    if (attached.contains(folded)) continue;
    const QString path = TableFile::resolve(folder, name);
    if (path.isEmpty()) continue;  // a column name or other identifier
    // Checked exactly as a table opening checks it; the connection made for
    // the check is closed again before the file is attached.
    openTableFile(path, TableAccess::ReadOnly, session);

    const QString schema = QStringLiteral("t%1").arg(attached.size() + 1);
    SqliteStmt attach =
        r.db.prepare(QStringLiteral("ATTACH DATABASE ?1 AS %1").arg(schema), StoreAction::Open);
    attach.bind(1, readOnlyUri(path));
    try {
      attach.step(StoreAction::Open);
    } catch (const StoreError&) {
      throwStoreError(path, StoreAction::Open, StoreCause::CannotAccess,
                      QStringLiteral("問い合わせに加えられません"));
    }
    // The file attached is found by its name again: what was checked above
    // may have been replaced since, by one holding a view named `data`.
    try {
      TableSchema::readFields(r.db, TableProtection::tableStatements(), schema);
    } catch (const StoreError& error) {
      throwStoreError(path, StoreAction::Open, error.cause());
    }
    r.attachedSchemas << schema;
    r.db.exec(QStringLiteral("CREATE TEMP VIEW %1 AS SELECT * FROM %2.%3")
                  .arg(quoteIdentifier(name), schema, TableSchema::kTableName),
              StoreAction::Query);
    r.views << name;
    attached.insert(folded);
  }
}

TQuery::Impl::Run TQuery::Impl::connect(const QString& folder, const QString& text) {
  if (folder.isEmpty() || !QFileInfo(folder).isDir())
    throwStoreError(folder.isEmpty() ? QStringLiteral("(フォルダー未指定)") : folder,
                    StoreAction::Query, StoreCause::Missing,
                    QStringLiteral("フォルダーがありません"));
  Run r;
  r.db = SqliteDb::open(
      QStringLiteral(":memory:"),
      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, folder,
      StoreAction::Query);
  attachTables(r, folder, text);
  return r;
}

void TQuery::Impl::readColumns(Run& r, const SqliteStmt& query) {
  for (int i = 0; i < query.columnCount(); ++i) {
    r.columns << query.columnName(i);
    r.floatColumns << (query.columnDeclaredType(i).trimmed().compare(QLatin1String("NUMBER"),
                                                                     Qt::CaseInsensitive) == 0);
  }
  if (r.columns.isEmpty())
    throwStoreError(r.db.path(), StoreAction::Query, StoreCause::Engine,
                    QStringLiteral("問い合わせが行を返す文ではありません"));
}

QList<QVariant> TQuery::Impl::rowOf(const Run& r, const SqliteStmt& stmt) {
  QList<QVariant> row;
  row.reserve(r.columns.size());
  for (int i = 0; i < r.columns.size(); ++i) {
    QVariant value = stmt.column(i);
    // NUMBER columns store whole numbers as integers; callers expect a number
    // with a fraction.
    if (r.floatColumns[i] && !value.isNull()) value = value.toDouble();
    row << value;
  }
  return row;
}

void TQuery::Impl::takeSnapshot(Run& r, const QString& text) {
  // The text's own statement gives the column names and declared types; the
  // snapshot's columns have no type, so every value is copied as it is.
  readColumns(r, r.db.prepare(text, StoreAction::Query));
  QStringList columns;
  for (int i = 1; i <= r.columns.size(); ++i) columns << QStringLiteral("c%1").arg(i);
  r.db.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(kSnapshot, columns.join(u',')),
            StoreAction::Query);
  // The text runs unchanged; rows are inserted in the order it gives them,
  // and the snapshot is read back in that (rowid) order.
  SqliteStmt copy =
      r.db.prepare(QStringLiteral("INSERT INTO %1 ").arg(kSnapshot) + text, StoreAction::Query);
  for (auto it = params.cbegin(); it != params.cend(); ++it)
    copy.bind((QLatin1Char(':') + it.key()).toUtf8().constData(), it.value());
  copy.step(StoreAction::Query);
}

void TQuery::Impl::detachTables(Run& r) {
  for (const QString& view : std::as_const(r.views))
    r.db.exec(QStringLiteral("DROP VIEW temp.%1").arg(quoteIdentifier(view)), StoreAction::Query);
  r.views.clear();
  for (const QString& schema : std::as_const(r.attachedSchemas))
    r.db.exec(QStringLiteral("DETACH DATABASE %1").arg(schema), StoreAction::Query);
  r.attachedSchemas.clear();
}

void TQuery::Impl::readAhead() {
  Run& r = *run;
  if (!r.stmt.step(StoreAction::Query)) {
    r.ahead.reset();
    r.stmt.reset();
    return;
  }
  r.ahead = rowOf(r, r.stmt);
}

TQuery::TQuery(TSession& session) : d_(std::make_unique<Impl>(session)) {}

TQuery::~TQuery() = default;

void TQuery::setParamText(const QString& name, const QString& value) {
  d_->params.insert(withoutColon(name), value);
}

void TQuery::clearParam(const QString& name) { d_->params.remove(withoutColon(name)); }

void TQuery::Open() {
  if (Active()) return;
  const QString text = SQL.join(QLatin1Char('\n'));
  Impl::Run r = d_->connect(DatabaseName, text);
  // The files are read only while the snapshot is taken, and let go of at
  // once: paging through the rows as the user scrolls then keeps no file
  // locked, so other programs can store results and users meanwhile.
  d_->takeSnapshot(r, text);
  Impl::detachTables(r);
  r.stmt = r.db.prepare(QStringLiteral("SELECT * FROM %1 ORDER BY rowid").arg(kSnapshot),
                        StoreAction::Query);
  d_->run = std::move(r);
  try {
    d_->readAhead();
  } catch (...) {
    d_->run.reset();
    throw;
  }
}

void TQuery::Check() {
  const QString text = SQL.join(QLatin1Char('\n'));
  Impl::Run r = d_->connect(DatabaseName, text);
  d_->readColumns(r, r.db.prepare(text, StoreAction::Query));
}

void TQuery::forEachRow(const std::function<void(const QList<QVariant>&)>& each) {
  const QString text = SQL.join(QLatin1Char('\n'));
  Impl::Run r = d_->connect(DatabaseName, text);
  SqliteStmt stmt = r.db.prepare(text, StoreAction::Query);
  d_->readColumns(r, stmt);
  for (auto it = d_->params.cbegin(); it != d_->params.cend(); ++it)
    stmt.bind((QLatin1Char(':') + it.key()).toUtf8().constData(), it.value());
  // One statement, stepped to its end: one read transaction over every file.
  while (stmt.step(StoreAction::Query)) each(Impl::rowOf(r, stmt));
}

void TQuery::Close() { d_->run.reset(); }

bool TQuery::Active() const { return d_->run.has_value(); }

QStringList TQuery::columnNames() const { return d_->run ? d_->run->columns : QStringList(); }

QList<QList<QVariant>> TQuery::fetch(int count) {
  QList<QList<QVariant>> rows;
  while (d_->run && d_->run->ahead && rows.size() < count) {
    rows << std::move(*d_->run->ahead);
    d_->readAhead();
  }
  return rows;
}

bool TQuery::atEnd() const { return !d_->run || !d_->run->ahead; }
