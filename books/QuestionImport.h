#pragma once

#include <QByteArray>
#include <QChar>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "BookFormat.h"
#include "BookQuestion.h"
#include "TextEncoding.h"

class Progress;
class QIODevice;
class TSession;

// Reading questions from comma- or tab-separated text (the columns question,
// right answer, wrong answer 1, wrong answer 2 and, optionally, explanation)
// and judging every row before anything is written: the preview that the
// import dialog shows and the import command prints.
//
// The file is read as a stream and never held whole: the preview keeps the
// first rows and the rows of the first findings, counts the rest, and a file
// of more than kMaxRows rows is refused as soon as the count is passed. The
// import reads the file a second time and hands on the good rows one by one.
//
// A first row is a header, and skipped, when each of its fields names its
// column in one of the usual ways, in English or Japanese (letter case,
// spaces, "_" and "-" and full-width forms aside): "Question, Correct,
// Mistake1, Mistake2, CorrectAnswer" (the columns' own names), "問題, 正解,
// 誤答1, 誤答2, 解説" (what the export writes), "question, answer, wrong1,
// wrong2, explanation", "問題文, 正答, 誤答１, 誤答２, 正解文" and the like;
// the last column may be left out. The caller may also say whether the first
// row is a header.
namespace QuestionImport {

// Files of more rows than this are refused: twice the 100,000 questions a
// book is made for.
constexpr int kMaxRows = 200'000;
// Files larger than this are refused before they are read: a book of
// 100,000 questions takes about 30 MiB.
constexpr qint64 kMaxFileSize = qint64(256) << 20;
// The rows a preview keeps to show: the first ones of the file...
constexpr int kShownRows = 1'000;
// ...and the findings it lists (with their rows); more are only counted.
constexpr int kListedIssues = 300;

// A problem keeps its row out of the import; a warning is for the user to
// look at and pass.
enum class Level { Problem, Warning };

struct Issue {
  int line = 0;    // line of the file where the row starts, from 1
  int column = 0;  // field of the row, from 1; 0 for the row as a whole
  Level level = Level::Problem;
  QString message;  // Japanese, for people
  // Where the question is when a line says too little: "3 問目 (item3.xml)"
  // in a package of item files. Empty: the line.
  QString place = {};
};

struct Row {
  int line = 0;
  // The values as they would be stored: marks mapped to their code page 932
  // forms, not yet cut.
  BookQuestion::Question question;
  QList<Issue> issues;

  bool hasProblem() const;
  bool hasWarning() const;
};

// How the file is to be read; nothing given: as detected.
struct Options {
  std::optional<TextEncoding> encoding;
  std::optional<bool> header;             // whether the first row names the columns
  std::optional<BookFormat> format = {};  // nothing given: by the file's name and content
};

// What makes two questions the same (BookQuality::questionKey), kept as a
// 128-bit digest so that the keys of 100,000 questions take little room.
class QuestionKeys {
 public:
  struct Digest {
    quint64 high = 0, low = 0;
    bool operator==(const Digest&) const = default;
  };
  // The key of `question`, made once for several look-ups; nothing for a
  // question that is empty once normalised.
  static std::optional<Digest> digest(const QString& question);

  // `line` is where the question is (0 for a question of the book).
  void insert(const QString& question, int line);
  void insert(const std::optional<Digest>& key, int line);
  std::optional<int> find(const QString& question) const;
  std::optional<int> find(const std::optional<Digest>& key) const;
  // find() and, when the key is not there, insert() in one look-up.
  std::optional<int> findOrInsert(const std::optional<Digest>& key, int line);
  bool isEmpty() const { return lines_.isEmpty(); }

 private:
  friend size_t qHash(const Digest& d, size_t seed) noexcept {
    return qHashMulti(seed, d.high, d.low);
  }
  QHash<Digest, int> lines_;
};

// The questions of the book at `bookPath`, read one by one. Throws
// StoreError when the book cannot be read.
QuestionKeys keysOfBook(const QString& bookPath, const TSession& session);

struct Preview {
  BookFormat format = BookFormat::Csv;
  TextEncoding encoding = TextEncoding::Utf8;
  bool encodingDetected = true;  // false when the caller chose the encoding
  QChar separator = u',';
  bool hasHeader = false;         // the first row was taken as a header
  bool headerRecognised = false;  // the first row reads as a header
  // The rows kept to show: the first kShownRows, and later rows with a
  // listed finding.
  QList<Row> rows;
  // The first kListedIssues findings of the file, in file order.
  QList<Issue> issues;
  int unlistedIssues = 0;  // findings past those

  int rowCount = 0;  // every row of the file but the header
  int goodRowCount = 0;
  int problemRowCount = 0;
  int warningCount = 0;
  // Rows with bytes that are no character of the encoding (U+FFFD), and rows
  // read as code page 932 whose bytes are UTF-8 text: both a sign of a wrong
  // or mixed encoding.
  int undecodableRows = 0;
  int implausibleRows = 0;

  // What the import checks to read the same file again.
  QByteArray digest;
  // What the reader of another format passed over, for people ("カテゴリ 2
  // 件を読み飛ばしました").
  QStringList notes;

  // A warning about the encoding, for people; empty when there is none.
  QString encodingWarning() const;
  // The options that read the file as this preview did.
  Options options() const;
};

// Refuses the file `name` as larger than kMaxFileSize (StoreCause::TooLarge).
[[noreturn]] void throwTooLarge(const QString& name);

// Judges the questions of the file at `path`. `bookKeys` are the questions
// of the book the rows would be appended to (none for a new book): a row
// whose question is there already is a problem, as is one that an earlier
// good row of the file has. Throws StoreError naming the file when it cannot
// be read, is larger than kMaxFileSize or has more than kMaxRows rows
// (StoreCause::TooLarge), and StoreCause::Cancelled when `progress` stops it.
Preview preview(const QString& path, const Options& options, const QuestionKeys& bookKeys,
                Progress& progress);
// The same for text in memory (`source` names it in errors).
Preview preview(const QByteArray& bytes, const Options& options = {},
                const QuestionKeys& bookKeys = {}, const QString& source = {});

using Take = std::function<void(const BookQuestion::Question&)>;

// preview() of the file at `path` that, in the same reading, hands every row
// without a problem to `take` as soon as it is judged, in file order: the
// file is read once to tell its encoding (unless given) and once for its
// rows, instead of preview() and forEachGoodRow() reading it five times.
// A file of more than kMaxRows rows is refused only at the row past the
// limit, so `take` must belong to something the caller can still undo (a
// transaction) once it has seen the preview or an error. The preview's
// digest is empty: no second reading is to follow.
Preview previewTakingGoodRows(const QString& path, const Options& options,
                              const QuestionKeys& bookKeys, Progress& progress, const Take& take);

// Reads the file at `path` again as `preview` read it and hands every row
// without a problem to `take`, in file order. Throws StoreError when the file
// is not the one the preview read, as well as for the reasons preview()
// throws.
void forEachGoodRow(const QString& path, const Preview& preview, const QuestionKeys& bookKeys,
                    Progress& progress, const Take& take);
// The same for text in memory.
void forEachGoodRow(const QByteArray& bytes, const Preview& preview, const QuestionKeys& bookKeys,
                    const Take& take);

// One line for people: "12 行目 2 列 (正解): 正解がありません".
QString describe(const Issue& issue);

// Opens the file at `path` for reading as the import opens every file and
// hands it and its size to `read`. Throws StoreError naming it when it is a
// folder, missing, no regular file (a FIFO could block for ever) or cannot
// be opened.
void readFile(const QString& path, const std::function<void(QIODevice&, qint64)>& read);

// Files are read in pieces of this size, telling the progress after each.
constexpr qint64 kPieceSize = qint64(1) << 20;

// Goes back to the start of `device`, read once already. Throws StoreError
// naming `name` when it cannot.
void rewind(QIODevice& device, const QString& name);

// Questions that the reader of another format (QuestionFormats) found,
// judged by the same rules as the rows of a CSV file and gathered into a
// preview the same way.
class Gathering {
 public:
  Gathering(const QuestionKeys& bookKeys, TextEncoding encoding);
  ~Gathering();

  // The row of the question at `line` with `values` (column order, four or
  // five). `found` are the reader's own findings and come first; a question
  // it refused (a problem among them) is not judged further and makes no
  // later question a duplicate.
  Row judge(int line, const QStringList& values, QList<Issue> found);
  // Counts `row` into the preview and keeps it when it is to be shown.
  void add(Row&& row);
  // The preview of the rows added; the reader fills in what it knows.
  Preview& preview() { return preview_; }

 private:
  struct Judge;
  std::unique_ptr<Judge> judge_;
  Preview preview_;
};

}  // namespace QuestionImport
