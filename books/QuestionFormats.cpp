/*
 * Reads and writes questions in the supported formats, sending CSV files to QuestionImport and
 * BookExport and handling the other formats here. The preview and forEachGoodRow functions all
 * lead to readOther, which parses the input, has each question judged by a Gathering and hands the
 * resulting row to a callback. A preview keeps a digest of the file, and the later forEachGoodRow
 * reads the file again and compares digests, unless previewTakingGoodRows did both in one reading.
 * In the other direction, Writer takes questions one at a time and gives the finished bytes at the
 * end.
 */
#include "QuestionFormats.h"

#include <QBuffer>

#include "AikenFormat.h"
#include "BookBulk.h"
#include "BookExport.h"
#include "ContentDigest.h"
#include "CsvFile.h"
#include "FormatReading.h"
#include "GiftFormat.h"
#include "Handoff.h"
#include "MoodleXml.h"
#include "Progress.h"
#include "QtiFormat.h"
#include "SafeFile.h"
#include "StoreError.h"

namespace QuestionFormats {
namespace {

using QuestionImport::Gathering;
using QuestionImport::kPieceSize;
using QuestionImport::Options;
using QuestionImport::Preview;
using QuestionImport::QuestionKeys;
using QuestionImport::rewind;

// These formats are decoded and parsed from memory as a whole, and only for them is a text
// encoding chosen or detected.
bool isText(BookFormat format) { return format == BookFormat::Gift || format == BookFormat::Aiken; }

// The digest of everything `device` holds, read in pieces; the bytes too
// when `keep` is given (the text formats, which are parsed whole).
QByteArray digestOf(QIODevice& device, const QString& name, Progress& progress, QByteArray* keep) {
  ContentDigest digest;
  qint64 read = 0;
  while (true) {
    if (progress.cancelled()) throwStoreError(name, StoreAction::Load, StoreCause::Cancelled);
    const QByteArray piece = device.read(kPieceSize);
    if (piece.isEmpty()) break;
    read += piece.size();
    // A file that grows while it is read is held to the same limit.
    if (read > QuestionImport::kMaxFileSize) QuestionImport::throwTooLarge(name);
    digest.add(piece);
    // Added after the size check, so the kept bytes stay within the limit.
    if (keep) keep->append(piece);
  }
  // The parsers read the same device next and need it at its start.
  rewind(device, name);
  return digest.result();
}

// One reading of a file of another format than CSV: the questions found go
// through `gathering`'s judge and on to `take`.
struct OtherReading {
  // Stays Utf8 for the XML formats, for which no encoding is worked out here.
  TextEncoding encoding = TextEncoding::Utf8;
  // Empty when no digest was asked for.
  QByteArray digest;
  QStringList notes;
};

// Whether a reading is to be told again by a second one (the digest).
enum class Again { Follows, None };

// A question found by the reader of a file and how far into the file it was.
struct Parsed {
  FormatReading::Found found;
  // 0 when the position is not known; judge then reports no progress for it.
  qint64 at = 0;
};

// The common path of preview and import. `gathering` belongs to the caller but is created here,
// once the encoding is known, because the caller's `take` may use it while the reading is still
// going on. `take` receives every judged row, also those with problems.
template <typename Take>
OtherReading readOther(QIODevice& device, const QString& name, qint64 size, BookFormat format,
                       const Options& options, const QuestionKeys& bookKeys, Progress& progress,
                       std::optional<Gathering>& gathering, Again again, const Take& take) {
  // Checked before a byte is read; digestOf counts again what really arrives.
  if (size > QuestionImport::kMaxFileSize) QuestionImport::throwTooLarge(name);
  OtherReading result;
  QByteArray bytes;
  // Without a second reading to tell, a file read as a stream is read once.
  if (again == Again::Follows || isText(format)) {
    QByteArray digest = digestOf(device, name, progress, isText(format) ? &bytes : nullptr);
    // A text format goes through digestOf in either case to collect its bytes; the digest itself
    // is kept only when asked for.
    if (again == Again::Follows) result.digest = std::move(digest);
  }

  FormatReading::Reading reading;
  reading.name = name;
  reading.progress = &progress;
  if (isText(format)) result.encoding = options.encoding.value_or(TextEncodings::detect(bytes));
  gathering.emplace(bookKeys, result.encoding);
  int count = 0;
  // Every question of every format passes here: made plain, counted, judged and handed on.
  // Question kMaxRows + 1 ends the reading with an error, after the ones before it have already
  // gone to `take`.
  const auto judge = [&](Parsed&& parsed) {
    FormatReading::Found& found = parsed.found;
    FormatReading::makePlain(found);
    if (++count > QuestionImport::kMaxRows)
      throwStoreError(name, StoreAction::Load, StoreCause::TooLarge,
                      QStringLiteral("%1 問を超えるファイルは読み込めません。ファイルを分けて"
                                     "ください")
                          .arg(QuestionImport::kMaxRows));
    QuestionImport::Row row = gathering->judge(found.line, found.values, std::move(found.issues));
    // The judge is given only the line, so the more exact place, such as an item's file in a
    // package, is put on the issues afterwards.
    if (!found.place.isEmpty())
      for (QuestionImport::Issue& issue : row.issues) issue.place = found.place;
    // Reported at questions 256, 512 and so on, so that progress costs little beside the judging.
    if (parsed.at > 0 && count % 256 == 0) progress.advance(parsed.at, size);
    take(std::move(row));
  };
  // The direct route, without a position. The Moodle case replaces it with one that passes
  // questions between threads.
  reading.visit = [&](FormatReading::Found&& found) { judge({std::move(found), 0}); };

  switch (format) {
    case BookFormat::MoodleXml:
      // The XML is parsed on a thread of its own while this one makes the
      // questions parsed so far plain text and judges them: the parse alone
      // costs more than the judging.
      Handoff<Parsed>::run(
          [&](const Handoff<Parsed>::Put& put) {
            reading.visit = [&](FormatReading::Found&& found) {
              // The position is read here, on the parsing side, so that the judging side does not
              // touch the device while it is being read.
              put({std::move(found), device.pos()});
            };
            MoodleXml::read(device, reading);
          },
          judge);
      break;
    case BookFormat::Gift:
      GiftFormat::read(TextEncodings::decode(bytes, result.encoding), reading);
      break;
    case BookFormat::Aiken:
      AikenFormat::read(TextEncodings::decode(bytes, result.encoding), reading);
      break;
    case BookFormat::QtiItem:
      QtiFormat::read(device, reading);
      break;
    case BookFormat::QtiPackage:
      QtiFormat::readPackage(device, reading);
      break;
    // The public functions send CSV to QuestionImport before they get here.
    case BookFormat::Csv:
      break;
  }
  // Brings progress to its end, since the last report may lie up to 255 questions back.
  progress.advance(size, size);
  result.notes = reading.notes;
  return result;
}

// The preview of `device`; with `take`, every question without a problem is
// also handed to it as soon as it is judged, in the same reading.
Preview previewOf(QIODevice& device, const QString& name, qint64 size, BookFormat format,
                  const Options& options, const QuestionKeys& bookKeys, Progress& progress,
                  const QuestionImport::Take& take = {}) {
  // When the rows are taken in this same reading, no second one has to be matched against it, so
  // the preview's digest stays empty.
  const Again again = take ? Again::None : Again::Follows;
  std::optional<Gathering> gathering;
  const OtherReading reading = readOther(device, name, size, format, options, bookKeys, progress,
                                         gathering, again, [&](QuestionImport::Row&& row) {
                                           // The question goes to `take` before the row is moved
                                           // into the gathering, which would leave it empty.
                                           if (take && !row.hasProblem()) take(row.question);
                                           gathering->add(std::move(row));
                                         });
  Preview preview = std::move(gathering->preview());
  preview.format = format;
  preview.encoding = reading.encoding;
  preview.encodingDetected = !options.encoding.has_value();
  preview.digest = reading.digest;
  preview.notes = reading.notes;
  return preview;
}

// The second reading, with the preview's format and options. Rows are judged again but not
// gathered, and those with a problem are passed over.
void goodRowsOf(QIODevice& device, const QString& name, qint64 size, const Preview& preview,
                const QuestionKeys& bookKeys, Progress& progress,
                const QuestionImport::Take& take) {
  std::optional<Gathering> gathering;
  const OtherReading reading =
      readOther(device, name, size, preview.format, preview.options(), bookKeys, progress,
                gathering, Again::Follows, [&](QuestionImport::Row&& row) {
                  if (!row.hasProblem()) take(row.question);
                });
  // The rows were taken inside the caller's transaction, which this undoes.
  if (reading.digest != preview.digest)
    throwStoreError(
        name, StoreAction::Load, StoreCause::Refused,
        QStringLiteral("確認したあとでファイルが変わりました。もう一度読み込んでください"));
}

// Questions written in a format one after another.
class Writer {
 public:
  // The package writer exists for QtiPackage alone, which is why add and finish use it only in
  // that case.
  Writer(BookFormat format, const QString& source, TextEncoding encoding)
      : format_(format), source_(source), encoding_(encoding) {
    if (format == BookFormat::QtiPackage) package_.emplace(source);
  }

  void add(const BookQuestion::Question& question) {
    // Raised before the switch, so the first question is number 1 in GIFT and the check for a
    // single QTI item sees 1.
    ++count_;
    if (!question.explanation.isEmpty()) ++explanations_;
    switch (format_) {
      case BookFormat::Csv:
        csv_.append(question);
        break;
      case BookFormat::MoodleXml:
        moodle_.add(question);
        break;
      case BookFormat::Gift:
        // A newline goes before each question except the first, so the text does not begin with
        // one.
        if (!text_.isEmpty()) text_ += u'\n';
        text_ += GiftFormat::question(question, count_);
        break;
      case BookFormat::Aiken:
        if (!text_.isEmpty()) text_ += u'\n';
        text_ += AikenFormat::question(question);
        break;
      case BookFormat::QtiItem:
        // The first question passes with a count of 1; the second throws rather than replace it.
        if (count_ > 1)
          throwStoreError(source_, StoreAction::Write, StoreCause::TooLarge,
                          QStringLiteral("QTI の問題ファイルには 1 問しか入りません。"
                                         "パッケージで書き出してください"));
        item_ = QtiFormat::item(question, QStringLiteral("q00001"), 1);
        break;
      case BookFormat::QtiPackage:
        package_->add(question);
        break;
    }
  }

  // Completes the output; call it once, after the last add. `written` may be null when the caller
  // wants only the bytes.
  QByteArray finish(Written* written) {
    if (written) {
      written->count = count_;
      // Aiken has no place for explanations, so the note tells how many were left out.
      if (format_ == BookFormat::Aiken)
        written->notes.append(
            QStringLiteral("解説は Aiken 形式では書き出せません (解説のある %1 問の解説は"
                           "書き出していません)")
                .arg(explanations_));
    }
    switch (format_) {
      case BookFormat::Csv:
        return BookExport::text(csv_, source_, encoding_);
      case BookFormat::MoodleXml:
        return moodle_.finish();
      case BookFormat::Gift:
      case BookFormat::Aiken:
        return CsvFile::encode(text_, encoding_, source_, StoreAction::Read);
      case BookFormat::QtiItem:
        // An item file stands for one question, so there is nothing valid to return for none.
        if (count_ == 0)
          throwStoreError(source_, StoreAction::Read, StoreCause::NoRow,
                          QStringLiteral("書き出す問題がありません"));
        return item_;
      case BookFormat::QtiPackage:
        return package_->finish();
    }
    // Not reached by the formats above, each of which returns or throws.
    return {};
  }

 private:
  BookFormat format_;
  QString source_;
  TextEncoding encoding_;
  int count_ = 0;
  int explanations_ = 0;
  // CSV questions are collected because BookExport::text takes them as one list.
  QList<BookQuestion::Question> csv_;
  MoodleXml::Writer moodle_;
  QString text_;
  QByteArray item_;
  // Optional because a PackageWriter opens its zip as soon as it is made.
  std::optional<QtiFormat::PackageWriter> package_;
};

}  // namespace

Preview preview(const QString& path, const Options& options, const QuestionKeys& bookKeys,
                Progress& progress) {
  const BookFormat format = options.format.value_or(BookFormats::detect(path));
  if (format == BookFormat::Csv) return QuestionImport::preview(path, options, bookKeys, progress);
  Preview result;
  QuestionImport::readFile(path, [&](QIODevice& file, qint64 size) {
    result = previewOf(file, path, size, format, options, bookKeys, progress);
  });
  return result;
}

Preview preview(const QByteArray& bytes, const Options& options, const QuestionKeys& bookKeys,
                const QString& source) {
  const BookFormat format = options.format.value_or(BookFormats::detect(bytes, source));
  if (format == BookFormat::Csv) return QuestionImport::preview(bytes, options, bookKeys, source);
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  NoProgress progress;
  return previewOf(buffer, source, bytes.size(), format, options, bookKeys, progress);
}

void forEachGoodRow(const QString& path, const Preview& preview, const QuestionKeys& bookKeys,
                    Progress& progress, const QuestionImport::Take& take) {
  // The format comes from the preview and is not detected again, so both readings use the same
  // parser.
  if (preview.format == BookFormat::Csv)
    return QuestionImport::forEachGoodRow(path, preview, bookKeys, progress, take);
  QuestionImport::readFile(path, [&](QIODevice& file, qint64 size) {
    goodRowsOf(file, path, size, preview, bookKeys, progress, take);
  });
}

// Reads the file once. Good rows reach `take` before the later ones are judged, so an error midway
// leaves some already taken and the caller has to be able to undo them.
Preview previewTakingGoodRows(const QString& path, const Options& options,
                              const QuestionKeys& bookKeys, Progress& progress,
                              const QuestionImport::Take& take) {
  const BookFormat format = options.format.value_or(BookFormats::detect(path));
  if (format == BookFormat::Csv)
    return QuestionImport::previewTakingGoodRows(path, options, bookKeys, progress, take);
  Preview result;
  QuestionImport::readFile(path, [&](QIODevice& file, qint64 size) {
    result = previewOf(file, path, size, format, options, bookKeys, progress, take);
  });
  return result;
}

void forEachGoodRow(const QByteArray& bytes, const Preview& preview, const QuestionKeys& bookKeys,
                    const QuestionImport::Take& take, const QString& source) {
  if (preview.format == BookFormat::Csv)
    return QuestionImport::forEachGoodRow(bytes, preview, bookKeys, take);
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  NoProgress progress;
  goodRowsOf(buffer, source, bytes.size(), preview, bookKeys, progress, take);
}

// `source` only names the origin of the questions in errors; nothing is read from it here.
QByteArray text(const QList<BookQuestion::Question>& questions, BookFormat format,
                const QString& source, TextEncoding encoding, Written* written) {
  Writer writer(format, source, encoding);
  for (const BookQuestion::Question& question : questions) writer.add(question);
  return writer.finish(written);
}

Written toFile(const QString& bookPath, const TSession& session, const QString& path,
               BookFormat format, TextEncoding encoding) {
  Written written;
  if (format == BookFormat::Csv) {
    written.count = BookExport::toFile(bookPath, session, path, encoding);
    return written;
  }
  // The book's path is the source that errors name, not the file to be written.
  Writer writer(format, bookPath, encoding);
  BookBulk::forEachRow(bookPath, session,
                       [&](const BookBulk::Row& row) { writer.add(row.question); });
  // finish runs before SafeFile::write is entered, so a failure to build the output leaves `path`
  // untouched. It also fills in the count and notes returned below.
  SafeFile::write(path, writer.finish(&written));
  return written;
}

}  // namespace QuestionFormats
