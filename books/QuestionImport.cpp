#include "QuestionImport.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include "BookQuality.h"
#include "Cp932.h"
#include "DelimitedText.h"
#include "StoreError.h"

namespace QuestionImport {
namespace {

// Files larger than this are refused before they are read: a book of 100,000
// questions takes about 30 MiB.
constexpr qint64 kMaxFileSize = qint64(256) << 20;

// The names a header may give each column, compared after questionKey-like
// folding and in lower case.
const QStringList kHeaderNames[BookQuestion::kFieldCount] = {
    {QStringLiteral("question"), QStringLiteral("問題"), QStringLiteral("問題文")},
    {QStringLiteral("correct"), QStringLiteral("正解")},
    {QStringLiteral("mistake1"), QStringLiteral("wrong1"), QStringLiteral("誤答1")},
    {QStringLiteral("mistake2"), QStringLiteral("wrong2"), QStringLiteral("誤答2")},
    {QStringLiteral("correctanswer"), QStringLiteral("explanation"), QStringLiteral("解説")},
};

// The fewest fields a row may have: the explanation may be left out.
constexpr int kRequiredFields = 4;

bool isHeader(const QStringList& fields) {
  if (fields.size() < kRequiredFields || fields.size() > BookQuestion::kFieldCount) return false;
  for (int c = 0; c < fields.size(); ++c) {
    QString name = BookQuality::questionKey(fields[c]).toLower();
    name.remove(u' ');
    if (!kHeaderNames[c].contains(name)) return false;
  }
  return true;
}

class RowJudge {
 public:
  RowJudge(const QStringList& bookQuestions, qsizetype rows) {
    fileKeys_.reserve(rows);
    for (const QString& question : bookQuestions)
      bookKeys_.insert(BookQuality::questionKey(question));
  }

  Row judge(const DelimitedText::Record& record) {
    Row row;
    row.line = record.line;
    const auto add = [&](int column, Level level, const QString& message) {
      row.issues.append({record.line, column, level, message});
    };

    if (record.unterminatedQuote)
      add(0, Level::Problem, QStringLiteral("引用符 (\") が閉じられていません"));
    const QStringList& fields = record.fields;
    // Empty fields after the last column are what a spreadsheet writes for
    // empty cells to the right; anything else there would be lost.
    for (int c = BookQuestion::kFieldCount; c < fields.size(); ++c)
      if (!fields[c].isEmpty()) {
        add(c + 1, Level::Problem,
            QStringLiteral("列が多すぎます (%1 列目は取り込めません)").arg(c + 1));
        break;
      }
    const int present = std::min<int>(fields.size(), BookQuestion::kFieldCount);
    for (int c = present; c < kRequiredFields; ++c)
      add(c + 1, Level::Problem,
          QStringLiteral("%1がありません").arg(BookQuestion::columnTitle(c)));

    QString* values[] = {&row.question.question, &row.question.correct, &row.question.mistake1,
                         &row.question.mistake2, &row.question.explanation};
    for (int c = 0; c < present; ++c) {
      *values[c] = cp932::withCp932Forms(fields[c]);
      checkValue(c, *values[c], add);
    }

    for (const BookQuality::Warning& warning : BookQuality::checkRow(row.question))
      if (warning.column < present)  // a missing field is reported as such
        add(warning.column + 1, Level::Warning, warning.message);

    checkDuplicate(row, add);
    return row;
  }

 private:
  template <typename Add>
  static void checkValue(int column, const QString& value, Add& add) {
    const FieldDef& field = BookQuestion::fields()[column];
    const cp932::Measure measure = cp932::measure(value);
    if (measure.firstUnmappable) {
      add(column + 1, Level::Problem, cp932::unmappableMessage(*measure.firstUnmappable));
      return;
    }
    const int bytes = measure.bytes;
    if (bytes > field.capacity)
      add(column + 1, Level::Problem,
          QStringLiteral("%1バイトまでのところ %2 バイトあります。入るのは「%3」までです")
              .arg(field.capacity)
              .arg(bytes)
              .arg(cp932::cut(value, field.capacity)));
  }

  template <typename Add>
  void checkDuplicate(Row& row, Add& add) {
    const QString key = BookQuality::questionKey(row.question.question);
    if (key.isEmpty()) return;
    if (bookKeys_.contains(key)) {
      add(1, Level::Problem, QStringLiteral("同じ問題が問題集にあります"));
      return;
    }
    if (const auto first = fileKeys_.constFind(key); first != fileKeys_.cend()) {
      add(1, Level::Problem, QStringLiteral("同じ問題が %1 行目にあります").arg(*first));
      return;
    }
    // Only a row that will be imported makes later ones duplicates.
    if (!row.hasProblem()) fileKeys_.insert(key, row.line);
  }

  QSet<QString> bookKeys_;
  QHash<QString, int> fileKeys_;  // question key → line of its first good row
};

}  // namespace

bool Row::hasProblem() const {
  for (const Issue& issue : issues)
    if (issue.level == Level::Problem) return true;
  return false;
}

QList<BookQuestion::Question> Preview::goodRows() const {
  QList<BookQuestion::Question> good;
  good.reserve(rows.size());
  for (const Row& row : rows)
    if (!row.hasProblem()) good.append(row.question);
  return good;
}

int Preview::goodRowCount() const {
  int count = 0;
  for (const Row& row : rows) count += row.hasProblem() ? 0 : 1;
  return count;
}

int Preview::problemRowCount() const { return static_cast<int>(rows.size()) - goodRowCount(); }

int Preview::warningCount() const {
  int count = 0;
  for (const Row& row : rows)
    for (const Issue& issue : row.issues) count += issue.level == Level::Warning ? 1 : 0;
  return count;
}

QList<Issue> Preview::issues() const {
  QList<Issue> all;
  for (const Row& row : rows) all.append(row.issues);
  return all;
}

Preview preview(const QByteArray& bytes, std::optional<TextEncoding> encoding,
                const QStringList& bookQuestions) {
  Preview result;
  result.encodingDetected = !encoding.has_value();
  result.encoding = encoding.value_or(TextEncodings::detect(bytes));
  const QString text = TextEncodings::decode(bytes, result.encoding);
  result.separator = DelimitedText::detectSeparator(text);
  QList<DelimitedText::Record> records = DelimitedText::parse(text, result.separator);
  if (!records.isEmpty() && isHeader(records.first().fields)) {
    result.hasHeader = true;
    records.removeFirst();
  }
  RowJudge judge(bookQuestions, records.size());
  result.rows.reserve(records.size());
  for (const DelimitedText::Record& record : records) result.rows.append(judge.judge(record));
  return result;
}

QByteArray readFile(const QString& path) {
  const QFileInfo info(path);
  if (info.isDir()) throwStoreError(path, StoreAction::Load, StoreCause::IsFolder);
  if (!info.exists()) throwStoreError(path, StoreAction::Load, StoreCause::Missing);
  // A FIFO or a device could block the reader for ever.
  if (!info.isFile()) throwStoreError(path, StoreAction::Load, StoreCause::NotRegularFile);
  if (info.size() > kMaxFileSize)
    throwStoreError(path, StoreAction::Load, StoreCause::BadText,
                    QStringLiteral("ファイルが大きすぎます (%1 MiB まで)").arg(kMaxFileSize >> 20));
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throwStoreError(path, StoreAction::Load, StoreCause::CannotAccess, file.errorString());
  const QByteArray bytes = file.read(kMaxFileSize + 1);
  if (file.error() != QFileDevice::NoError)
    throwStoreError(path, StoreAction::Load, StoreCause::IoError, file.errorString());
  return bytes;
}

QString describe(const Issue& issue) {
  QString where = QStringLiteral("%1 行目").arg(issue.line);
  if (issue.column > 0) {
    where += QStringLiteral(" %1 列").arg(issue.column);
    const QString title = BookQuestion::columnTitle(issue.column - 1);
    if (!title.isEmpty()) where += QStringLiteral(" (%1)").arg(title);
  }
  const QString level =
      issue.level == Level::Problem ? QStringLiteral("エラー") : QStringLiteral("注意");
  return QStringLiteral("%1 [%2]: %3").arg(where, level, issue.message);
}

}  // namespace QuestionImport
