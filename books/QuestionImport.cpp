#include "QuestionImport.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <cstring>

#include "BookBulk.h"
#include "BookQuality.h"
#include "ContentDigest.h"
#include "Cp932.h"
#include "CsvFile.h"
#include "DelimitedText.h"
#include "Progress.h"
#include "StoreError.h"
#include "TextRules.h"

namespace QuestionImport {

void throwTooLarge(const QString& name) {
  throwStoreError(name, StoreAction::Load, StoreCause::TooLarge,
                  QStringLiteral("ファイルが大きすぎます (%1 MiB まで)").arg(kMaxFileSize >> 20));
}

namespace {

// The names a header may give each column, compared after headerKey().
const QStringList kHeaderNames[BookQuestion::kFieldCount] = {
    {u"question"_qs, u"questions"_qs, u"questiontext"_qs, u"q"_qs, u"問題"_qs, u"問題文"_qs,
     u"設問"_qs, u"問"_qs},
    {u"correct"_qs, u"answer"_qs, u"correctanswer"_qs, u"rightanswer"_qs, u"right"_qs, u"正解"_qs,
     u"正答"_qs, u"答え"_qs, u"答"_qs, u"解答"_qs},
    {u"mistake1"_qs, u"wrong1"_qs, u"wronganswer1"_qs, u"incorrect1"_qs, u"incorrectanswer1"_qs,
     u"distractor1"_qs, u"誤答1"_qs, u"誤り1"_qs, u"不正解1"_qs},
    {u"mistake2"_qs, u"wrong2"_qs, u"wronganswer2"_qs, u"incorrect2"_qs, u"incorrectanswer2"_qs,
     u"distractor2"_qs, u"誤答2"_qs, u"誤り2"_qs, u"不正解2"_qs},
    {u"correctanswer"_qs, u"explanation"_qs, u"comment"_qs, u"commentary"_qs, u"note"_qs,
     u"notes"_qs, u"解説"_qs, u"正解文"_qs, u"説明"_qs, u"備考"_qs, u"補足"_qs},
};

// The fewest fields a row may have: the explanation may be left out.
constexpr int kRequiredFields = 4;

// A header name with full-width forms, letter case, spaces, "_" and "-" set
// aside.
QString headerKey(const QString& field) {
  QString key = field.normalized(QString::NormalizationForm_KC).toLower();
  key.removeIf([](QChar c) { return c.isSpace() || c == u'_' || c == u'-'; });
  return key;
}

bool isHeader(const QStringList& fields) {
  if (fields.size() < kRequiredFields || fields.size() > BookQuestion::kFieldCount) return false;
  for (int c = 0; c < fields.size(); ++c)
    if (!kHeaderNames[c].contains(headerKey(fields[c]))) return false;
  return true;
}

// The text a field of the file gives its column, before it is judged. (The
// one place where a field's text is taken.) Only CSV undoes the "'" an
// export put before a text a spreadsheet would run.
QString fieldText(const QString& field, bool csv) {
  return cp932::withCp932Forms(csv ? CsvFile::restored(field) : field);
}

class RowJudge {
 public:
  RowJudge(const QuestionKeys& bookKeys, TextEncoding encoding, bool csv = true)
      : bookKeys_(bookKeys), encoding_(encoding), csv_(csv) {}

  int undecodableRows() const { return undecodableRows_; }
  int implausibleRows() const { return implausibleRows_; }

  Row judge(const DelimitedText::Record& record, QList<Issue> found = {}) {
    Row row;
    row.line = record.line;
    row.issues = std::move(found);
    const auto add = [&](int column, Level level, const QString& message) {
      row.issues.append({record.line, column, level, message});
    };

    if (record.unterminatedQuote)
      add(0, Level::Problem, QStringLiteral("引用符 (\") が閉じられていません"));
    const QStringList& fields = record.fields;
    // Empty fields after the last column are what a spreadsheet writes for
    // empty cells to the right; anything else there would be lost.
    int extra = 0;
    for (int c = BookQuestion::kFieldCount; c < fields.size() && extra == 0; ++c)
      if (!fields[c].isEmpty()) extra = c + 1;
    if (extra == 0) extra = record.firstDroppedField;
    if (extra > 0)
      add(extra, Level::Problem,
          QStringLiteral("列が多すぎます (%1 列目は取り込めません)").arg(extra));
    const int present = std::min<int>(fields.size(), BookQuestion::kFieldCount);
    for (int c = present; c < kRequiredFields; ++c)
      add(c + 1, Level::Problem,
          QStringLiteral("%1がありません").arg(BookQuestion::columnTitle(c)));

    QString* values[] = {&row.question.question, &row.question.correct, &row.question.mistake1,
                         &row.question.mistake2, &row.question.explanation};
    bool undecodable = false;
    for (int c = 0; c < present; ++c) {
      *values[c] = fieldText(fields[c], csv_);
      undecodable |= checkValue(c, *values[c], record.firstCutField == c + 1, add);
    }
    if (undecodable)
      ++undecodableRows_;
    else if (readsAsUtf8(row.question)) {
      ++implausibleRows_;
      add(0, Level::Warning,
          QStringLiteral("UTF-8 の文字をシフトJISとして読んだ文字化けのようです"));
    }

    for (const BookQuality::Warning& warning : BookQuality::checkRow(row.question))
      if (warning.column < present)  // a missing field is reported as such
        add(warning.column + 1, Level::Warning, warning.message);

    checkDuplicate(row, add);
    return row;
  }

 private:
  // Checks one value; true when it holds bytes that are no character of the
  // encoding.
  template <typename Add>
  bool checkValue(int column, const QString& value, bool cut, Add& add) const {
    if (value.contains(QChar::ReplacementCharacter)) {
      add(column + 1, Level::Problem,
          QStringLiteral("%1 として読めないバイトがあります (文字コードが違う可能性があります)")
              .arg(TextEncodings::displayName(encoding_)));
      return true;
    }
    if (const auto forbidden =
            TextRules::firstForbidden(value, BookQuestion::lineBreaksOf(column))) {
      add(column + 1, Level::Problem, TextRules::forbiddenMessage(forbidden->character));
      return false;
    }
    const FieldDef& field = BookQuestion::fields()[column];
    const cp932::Measure measure = cp932::measure(value);
    if (measure.firstUnmappable) {
      add(column + 1, Level::Problem, cp932::unmappableMessage(*measure.firstUnmappable));
      return false;
    }
    if (cut)
      add(column + 1, Level::Problem,
          QStringLiteral("%1バイトまでのところ %2 文字を超えています。入るのは「%3」までです")
              .arg(field.capacity)
              .arg(DelimitedText::Reader::kMaxFieldLength)
              .arg(cp932::cut(value, field.capacity)));
    else if (measure.bytes > field.capacity)
      add(column + 1, Level::Problem,
          QStringLiteral("%1バイトまでのところ %2 バイトあります。入るのは「%3」までです")
              .arg(field.capacity)
              .arg(measure.bytes)
              .arg(cp932::cut(value, field.capacity)));
    return false;
  }

  // Text read as code page 932 whose bytes make UTF-8 characters was most
  // likely written as UTF-8: Japanese in code page 932 almost never does.
  bool readsAsUtf8(const BookQuestion::Question& question) const {
    if (encoding_ != TextEncoding::Cp932) return false;
    for (const QString& value : BookQuestion::values(question))
      if (TextEncodings::looksLikeUtf8(cp932::encode(value))) return true;
    return false;
  }

  template <typename Add>
  void checkDuplicate(Row& row, Add& add) {
    const QString& question = row.question.question;
    // A row kept out already need not be compared with a book of no rows.
    if (row.hasProblem() && bookKeys_.isEmpty() && fileKeys_.isEmpty()) return;
    // Normalised and digested once for the three uses below.
    const std::optional<QuestionKeys::Digest> key = QuestionKeys::digest(question);
    if (bookKeys_.find(key)) {
      add(1, Level::Problem, QStringLiteral("同じ問題が問題集にあります"));
      return;
    }
    // Only a row that will be imported makes later ones duplicates.
    const std::optional<int> first =
        row.hasProblem() ? fileKeys_.find(key) : fileKeys_.findOrInsert(key, row.line);
    if (first) add(1, Level::Problem, QStringLiteral("同じ問題が %1 行目にあります").arg(*first));
  }

  const QuestionKeys& bookKeys_;
  TextEncoding encoding_;
  bool csv_;
  QuestionKeys fileKeys_;
  int undecodableRows_ = 0;
  int implausibleRows_ = 0;
};

// What one reading of a file found besides its rows.
struct Reading {
  TextEncoding encoding = TextEncoding::Utf8;
  QChar separator = u',';
  bool hasHeader = false;
  bool headerRecognised = false;
  int undecodableRows = 0;
  int implausibleRows = 0;
  QByteArray digest;
};

// Reads `device` in pieces of kPieceSize, telling `progress`; returns false
// at the end.
class Pieces {
 public:
  Pieces(QIODevice& device, const QString& name, Progress& progress, qint64 done, qint64 total)
      : device_(device), name_(name), progress_(progress), done_(done), total_(total) {
    buffer_.resize(kPieceSize);
  }

  std::optional<QByteArrayView> next() {
    if (progress_.cancelled()) throwStoreError(name_, StoreAction::Load, StoreCause::Cancelled);
    const qint64 n = device_.read(buffer_.data(), kPieceSize);
    if (n < 0)
      throwStoreError(name_, StoreAction::Load, StoreCause::IoError, device_.errorString());
    if (n == 0) return std::nullopt;
    read_ += n;
    // A file that grows while it is read is held to the same limit.
    if (read_ > kMaxFileSize) throwTooLarge(name_);
    done_ += n;
    progress_.advance(done_, total_);
    return QByteArrayView(buffer_.constData(), n);
  }

  qint64 done() const { return done_; }

 private:
  QIODevice& device_;
  const QString& name_;
  Progress& progress_;
  QByteArray buffer_;
  qint64 read_ = 0;
  qint64 done_;
  qint64 total_;
};

// The encoding of the whole file: a byte order mark says so; otherwise a
// file that is valid UTF-8 throughout is UTF-8, and anything else is taken
// as code page 932. Reads the file once without keeping it.
TextEncoding detectEncoding(Pieces& pieces) {
  TextEncodings::Utf8Check check;
  bool first = true;
  while (const std::optional<QByteArrayView> piece = pieces.next()) {
    if (first) {
      first = false;
      const TextEncoding marked =
          TextEncodings::detect(piece->first(std::min<qsizetype>(piece->size(), 3)).toByteArray());
      if (marked == TextEncoding::Utf8WithBom || marked == TextEncoding::Utf16) return marked;
    }
    check.feed(*piece);
    if (check.failed()) return TextEncoding::Cp932;
  }
  return check.valid() ? TextEncoding::Utf8 : TextEncoding::Cp932;
}

[[noreturn]] void throwTooManyRows(const QString& name) {
  throwStoreError(name, StoreAction::Load, StoreCause::TooLarge,
                  QStringLiteral("%1 行を超えるファイルは読み込めません。ファイルを分けてください")
                      .arg(kMaxRows));
}

// Decodes `pieces` as `encoding` and hands each record to `take`; returns
// the separator, judged by the first line, which the first piece holds.
// `digest`, when given, is fed the bytes.
QChar readRecords(Pieces& pieces, TextEncoding encoding, ContentDigest* digest,
                  const DelimitedText::Reader::Take& take) {
  TextEncodings::Decoder decoder(encoding);
  QChar separator = u',';
  std::optional<DelimitedText::Reader> reader;
  const auto feed = [&](const QString& text) {
    if (!reader) {
      separator = DelimitedText::detectSeparator(text);
      reader.emplace(separator, take);
    }
    reader->feed(text);
  };
  while (const std::optional<QByteArrayView> piece = pieces.next()) {
    if (digest) digest->add(*piece);
    feed(decoder.decode(*piece));
  }
  feed(decoder.finish());
  reader->finish();
  return separator;
}

// Whether the rows are counted before the first is judged.
enum class Count {
  First,        // a file of too many rows is refused before a row is judged
  WhileJudging  // refused at the first row past the limit, for a caller that
                // can still undo what it was handed (a transaction)
};

// Reads every record of `device` (of `size` bytes), judges it and hands the
// row to `visit`.
Reading readRows(QIODevice& device, const QString& name, qint64 size, const Options& options,
                 const QuestionKeys& bookKeys, Progress& progress, Count count,
                 const std::function<void(Row&&)>& visit) {
  if (size > kMaxFileSize) throwTooLarge(name);
  Reading reading;
  const qint64 total = ((options.encoding ? 1 : 2) + (count == Count::First ? 1 : 0)) * size;
  qint64 done = 0;
  if (options.encoding) {
    reading.encoding = *options.encoding;
  } else {
    Pieces pieces(device, name, progress, 0, total);
    reading.encoding = detectEncoding(pieces);
    done += size;
    rewind(device, name);
  }

  // The records are counted first, so that a file of too many rows is
  // refused before a row of it is judged or kept. (One may be a header.)
  if (count == Count::First) {
    int records = 0;
    Pieces pieces(device, name, progress, done, total);
    readRecords(pieces, reading.encoding, nullptr, [&](DelimitedText::Record&&) {
      if (++records > kMaxRows + 1) throwTooManyRows(name);
    });
    done += size;
    rewind(device, name);
  }

  RowJudge judge(bookKeys, reading.encoding);
  bool firstRecord = true;
  int rows = 0;
  ContentDigest digest;
  Pieces pieces(device, name, progress, done, total);
  // The digest lets a second reading know the file; a single one needs none.
  reading.separator =
      readRecords(pieces, reading.encoding, count == Count::First ? &digest : nullptr,
                  [&](DelimitedText::Record&& record) {
                    if (firstRecord) {
                      firstRecord = false;
                      reading.headerRecognised = isHeader(record.fields);
                      reading.hasHeader = options.header.value_or(reading.headerRecognised);
                      if (reading.hasHeader) return;
                    }
                    // Not counted before, or grown since it was counted.
                    if (++rows > kMaxRows) throwTooManyRows(name);
                    visit(judge.judge(record));
                  });
  reading.undecodableRows = judge.undecodableRows();
  reading.implausibleRows = judge.implausibleRows();
  if (count == Count::First) reading.digest = digest.result();
  return reading;
}

// Runs `read` on the file at `path`, opened for reading; throws StoreError
// naming it when it cannot be.
template <typename Read>
auto withFile(const QString& path, Read&& read) {
  const QFileInfo info(path);
  if (info.isDir()) throwStoreError(path, StoreAction::Load, StoreCause::IsFolder);
  if (!info.exists()) throwStoreError(path, StoreAction::Load, StoreCause::Missing);
  // A FIFO or a device could block the reader for ever.
  if (!info.isFile()) throwStoreError(path, StoreAction::Load, StoreCause::NotRegularFile);
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly))
    throwStoreError(path, StoreAction::Load, StoreCause::CannotAccess, file.errorString());
  return read(file, file.size());
}

// Counts `row` into `preview`, keeping it when it is among the first or has
// a listed finding.
void addRow(Preview& preview, Row&& row) {
  ++preview.rowCount;
  ++(row.hasProblem() ? preview.problemRowCount : preview.goodRowCount);
  bool listed = false;
  for (const Issue& issue : row.issues) {
    if (issue.level == Level::Warning) ++preview.warningCount;
    if (preview.issues.size() < kListedIssues) {
      preview.issues.append(issue);
      listed = true;
    } else {
      ++preview.unlistedIssues;
    }
  }
  if (preview.rowCount <= kShownRows || listed) preview.rows.append(std::move(row));
}

// The preview of `device`; with `take`, every row without a problem is also
// handed to it as soon as it is judged, in the same reading.
Preview makePreview(QIODevice& device, const QString& name, qint64 size, const Options& options,
                    const QuestionKeys& bookKeys, Progress& progress, const Take& take = {}) {
  Preview preview;
  const Reading reading = readRows(device, name, size, options, bookKeys, progress,
                                   take ? Count::WhileJudging : Count::First, [&](Row&& row) {
                                     if (take && !row.hasProblem()) take(row.question);
                                     addRow(preview, std::move(row));
                                   });
  preview.encoding = reading.encoding;
  preview.encodingDetected = !options.encoding.has_value();
  preview.separator = reading.separator;
  preview.hasHeader = reading.hasHeader;
  preview.headerRecognised = reading.headerRecognised;
  preview.undecodableRows = reading.undecodableRows;
  preview.implausibleRows = reading.implausibleRows;
  preview.digest = reading.digest;
  return preview;
}

void readGoodRows(QIODevice& device, const QString& name, qint64 size, const Preview& preview,
                  const QuestionKeys& bookKeys, Progress& progress, const Take& take) {
  const Reading reading = readRows(device, name, size, preview.options(), bookKeys, progress,
                                   Count::First, [&](Row&& row) {
                                     if (!row.hasProblem()) take(row.question);
                                   });
  // The rows were taken inside the caller's transaction, which this undoes.
  if (reading.digest != preview.digest)
    throwStoreError(
        name, StoreAction::Load, StoreCause::Refused,
        QStringLiteral("確認したあとでファイルが変わりました。もう一度読み込んでください"));
}

}  // namespace

bool Row::hasProblem() const {
  for (const Issue& issue : issues)
    if (issue.level == Level::Problem) return true;
  return false;
}

bool Row::hasWarning() const {
  for (const Issue& issue : issues)
    if (issue.level == Level::Warning) return true;
  return false;
}

std::optional<QuestionKeys::Digest> QuestionKeys::digest(const QString& question) {
  const QString key = BookQuality::questionKey(question);
  if (key.isEmpty()) return std::nullopt;
  // One digest context per thread, started afresh by each result, instead
  // of one made and freed for every question.
  thread_local ContentDigest context;
  try {
    context.add(QByteArrayView(reinterpret_cast<const char*>(key.utf16()), key.size() * 2));
  } catch (...) {
    context.result();  // no half-fed context for the next question
    throw;
  }
  const QByteArray hash = context.result();
  Digest d;
  std::memcpy(&d.high, hash.constData(), sizeof d.high);
  std::memcpy(&d.low, hash.constData() + sizeof d.high, sizeof d.low);
  return d;
}

void QuestionKeys::insert(const QString& question, int line) { insert(digest(question), line); }

void QuestionKeys::insert(const std::optional<Digest>& key, int line) {
  if (key) lines_.insert(*key, line);
}

std::optional<int> QuestionKeys::find(const QString& question) const {
  // A book or file without questions need not normalise the question.
  if (lines_.isEmpty()) return std::nullopt;
  return find(digest(question));
}

std::optional<int> QuestionKeys::find(const std::optional<Digest>& key) const {
  if (!key) return std::nullopt;
  const auto found = lines_.constFind(*key);
  if (found == lines_.cend()) return std::nullopt;
  return *found;
}

std::optional<int> QuestionKeys::findOrInsert(const std::optional<Digest>& key, int line) {
  if (!key) return std::nullopt;
  const qsizetype before = lines_.size();
  int& found = lines_[*key];  // made with 0 when the key is new
  if (lines_.size() == before) return found;
  found = line;
  return std::nullopt;
}

QuestionKeys keysOfBook(const QString& bookPath, const TSession& session) {
  QuestionKeys keys;
  BookBulk::forEachRow(bookPath, session,
                       [&](const BookBulk::Row& row) { keys.insert(row.question.question, 0); });
  return keys;
}

QString Preview::encodingWarning() const {
  QString warning;
  if (undecodableRows > 0)
    warning += QStringLiteral("%1 行に %2 として読めないバイトがあります。")
                   .arg(undecodableRows)
                   .arg(TextEncodings::displayName(encoding));
  if (implausibleRows > 0)
    warning += QStringLiteral("%1 行は UTF-8 の文字をシフトJISとして読んだ文字化けのようです。")
                   .arg(implausibleRows);
  if (warning.isEmpty()) return {};
  return warning + QStringLiteral(
                       "文字コードが違うか、別の文字コードの行が混ざっています。文字コードを"
                       "確かめてください。");
}

Options Preview::options() const { return Options{encoding, hasHeader, format}; }

Preview preview(const QString& path, const Options& options, const QuestionKeys& bookKeys,
                Progress& progress) {
  return withFile(path, [&](QIODevice& file, qint64 size) {
    return makePreview(file, path, size, options, bookKeys, progress);
  });
}

Preview previewTakingGoodRows(const QString& path, const Options& options,
                              const QuestionKeys& bookKeys, Progress& progress, const Take& take) {
  return withFile(path, [&](QIODevice& file, qint64 size) {
    return makePreview(file, path, size, options, bookKeys, progress, take);
  });
}

Preview preview(const QByteArray& bytes, const Options& options, const QuestionKeys& bookKeys,
                const QString& source) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  NoProgress progress;
  return makePreview(buffer, source, bytes.size(), options, bookKeys, progress);
}

void forEachGoodRow(const QString& path, const Preview& preview, const QuestionKeys& bookKeys,
                    Progress& progress, const Take& take) {
  withFile(path, [&](QIODevice& file, qint64 size) {
    readGoodRows(file, path, size, preview, bookKeys, progress, take);
  });
}

void forEachGoodRow(const QByteArray& bytes, const Preview& preview, const QuestionKeys& bookKeys,
                    const Take& take) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  NoProgress progress;
  readGoodRows(buffer, QString(), bytes.size(), preview, bookKeys, progress, take);
}

void readFile(const QString& path, const std::function<void(QIODevice&, qint64)>& read) {
  withFile(path, read);
}

QString describe(const Issue& issue) {
  QString where = issue.place.isEmpty() ? QStringLiteral("%1 行目").arg(issue.line) : issue.place;
  if (issue.column > 0) {
    where += QStringLiteral(" %1 列").arg(issue.column);
    const QString title = BookQuestion::columnTitle(issue.column - 1);
    if (!title.isEmpty()) where += QStringLiteral(" (%1)").arg(title);
  }
  const QString level =
      issue.level == Level::Problem ? QStringLiteral("エラー") : QStringLiteral("注意");
  return QStringLiteral("%1 [%2]: %3").arg(where, level, issue.message);
}

struct Gathering::Judge {
  RowJudge rows;
};

Gathering::Gathering(const QuestionKeys& bookKeys, TextEncoding encoding)
    : judge_(std::make_unique<Judge>(Judge{RowJudge(bookKeys, encoding, false)})) {
  preview_.encoding = encoding;
}

Gathering::~Gathering() = default;

Row Gathering::judge(int line, const QStringList& values, QList<Issue> found) {
  const bool refused = std::any_of(found.cbegin(), found.cend(), [](const Issue& issue) {
    return issue.level == Level::Problem;
  });
  if (refused) {
    Row row;
    row.line = line;
    row.question = BookQuestion::fromValues(values);
    row.issues = std::move(found);
    return row;
  }
  DelimitedText::Record record;
  record.line = line;
  record.fields = values;
  return judge_->rows.judge(record, std::move(found));
}

void Gathering::add(Row&& row) { addRow(preview_, std::move(row)); }

void rewind(QIODevice& device, const QString& name) {
  if (!device.seek(0))
    throwStoreError(name, StoreAction::Load, StoreCause::IoError, device.errorString());
}

}  // namespace QuestionImport
