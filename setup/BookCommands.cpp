/*
 * Moves questions between a book and a file in either direction. Each command parses its
 * arguments, has WriteTarget check the path it is about to write, opens a session with the
 * folder's password hash, and hands the work to BookImport or QuestionFormats. Arguments that do
 * not fit return false before any file is written; later failures are thrown. Importing decides
 * whether to commit in a callback that sees the judged file, so its checks and its messages live
 * there.
 */
#include "BookCommands.h"

#include <QFileInfo>
#include <optional>

#include "BookImport.h"
#include "BookPath.h"
#include "CommandRun.h"
#include "Progress.h"
#include "QuestionFormats.h"
#include "QuestionImport.h"
#include "Settings.h"
#include "StoreError.h"
#include "TSession.h"
#include "TableFile.h"
#include "WriteTarget.h"

namespace BookCommands {

// Defined outside the unnamed namespace, since the header declares it extern for the code that
// prints the usage text.
const char kUsage[] =
    "  korubera-setup import-book <フォルダ> <ファイル> <問題集.kqb> [--good-rows-only]\n"
    "                [--encoding=utf-8|cp932|utf-16] [--header|--no-header]\n"
    "                [--accept-encoding-warning]\n"
    "                [--format=csv|moodle|gift|aiken|qti|qti-package]\n"
    "      CSV・タブ区切り、Moodle XML、GIFT、Aiken、QTI 2.1 (問題ファイルまたは zip の\n"
    "      パッケージ) のファイルの問題を問題集に取り込みます。形式は --format がなければ\n"
    "      拡張子と中身から判定します。問題集がなければ\n"
    "      新しく作り、あれば後ろに追加します。問題のある行があれば何も書き込みません\n"
    "      (--good-rows-only のときは問題のない行だけを取り込みます)。文字コードが\n"
    "      違うか混ざっているように見えるときも、--accept-encoding-warning がなければ\n"
    "      何も書き込みません。1 行目が見出しかどうかは --header、--no-header で指定\n"
    "      できます (既定は見出しの名前から判定)。20 万行までのファイルを読み込めます。\n"
    "  korubera-setup export-book <フォルダ> <問題集.kqb> <ファイル> [--encoding=utf-8|cp932]\n"
    "                [--format=csv|moodle|gift|aiken|qti|qti-package]\n"
    "      問題集の問題を書き出します。形式は --format がなければ拡張子で決めます\n"
    "      (.xml は Moodle XML、.gift は GIFT、.zip は QTI 2.1 のパッケージ、ほかは CSV)。\n"
    "      CSV の既定は BOM 付き UTF-8、XML は UTF-8 だけです。\n"
    "  korubera-setup import-old <フォルダ> <旧フォルダ> [<問題集の保存先>]\n"
    "      旧版の Paradox 形式の問題集 (*.kqb)、Kuser.DB、Krecord.DB を変換して取り込みます。\n";

namespace {

// An empty optional means the option was not given, which is different from a given value:
// `header` has three states, yes, no and decide from the file. Once `valid` is false, the other
// members must not be relied on.
struct Options {
  QStringList positional;
  bool goodRowsOnly = false;
  bool acceptEncodingWarning = false;
  std::optional<bool> header;
  std::optional<TextEncoding> encoding;
  std::optional<BookFormat> format;
  bool valid = true;
};

// With `importing` false, the options that only an import knows fall through to the "--" branch
// and make the result invalid. Options may stand anywhere among the paths, and when one is
// repeated the last one counts. The number of paths is left for the caller to check.
Options parseOptions(const QStringList& arguments, bool importing) {
  Options options;
  const QString encodingOption = QStringLiteral("--encoding=");
  const QString formatOption = QStringLiteral("--format=");
  for (const QString& argument : arguments) {
    if (importing && argument == QLatin1String("--good-rows-only")) {
      options.goodRowsOnly = true;
    } else if (importing && argument == QLatin1String("--accept-encoding-warning")) {
      options.acceptEncodingWarning = true;
    } else if (importing && argument == QLatin1String("--header")) {
      options.header = true;
    } else if (importing && argument == QLatin1String("--no-header")) {
      options.header = false;
    } else if (argument.startsWith(encodingOption)) {
      // The value is compared in lower case, so "--encoding=SJIS" selects Cp932.
      const QString name = argument.mid(encodingOption.size()).toLower();
      if (name == QLatin1String("utf-8") || name == QLatin1String("utf8"))
        options.encoding = TextEncoding::Utf8;
      else if (name == QLatin1String("cp932") || name == QLatin1String("shift_jis") ||
               name == QLatin1String("sjis"))
        options.encoding = TextEncoding::Cp932;
      else if (name == QLatin1String("utf-16") || name == QLatin1String("utf16"))
        options.encoding = TextEncoding::Utf16;
      else
        options.valid = false;
    } else if (argument.startsWith(formatOption)) {
      options.format = BookFormats::byName(argument.mid(formatOption.size()));
      // The &= keeps an earlier failure: a valid format after an unknown encoding does not make
      // the arguments valid again.
      options.valid &= options.format.has_value();
    } else if (argument.startsWith(QLatin1String("--"))) {
      options.valid = false;
    } else {
      options.positional.append(argument);
    }
  }
  return options;
}

}  // namespace

QByteArray passwordOf(const QString& folder) {
  const Settings settings(dataFolderSettingsFile(folder));
  const QByteArray hash = settings.wordHash();
  // Stops here with a message that names the init command, instead of trying to open a book with
  // an empty password.
  if (hash.isEmpty())
    throwStoreError(
        settings.filePath(), StoreAction::Read, StoreCause::NoWord,
        QStringLiteral("合言葉がありません。先に korubera-setup init を実行してください"));
  return hash;
}

// The steps depend on their order: the target is checked before the session opens, the keys of an
// existing book are read before the import starts, and the closing messages are printed only after
// runChecked has returned.
bool importBook(const QStringList& arguments, std::ostream& out) {
  const Options options = parseOptions(arguments, true);
  if (!options.valid || options.positional.size() != 3) return false;
  const QString folder = QFileInfo(options.positional[0]).absoluteFilePath();
  const QString csvPath = options.positional[1];
  const QString bookPath = QFileInfo(options.positional[2]).absoluteFilePath();

  // Rows go into a book only: never into the template, which every new book
  // would inherit them from, nor into another file of the data folder.
  WriteTarget(folder).require(bookPath, {csvPath});
  TSession session;
  session.AddPassword(passwordOf(folder));
  // Settled once, before the import can create the book. The existing keys, the import target and
  // the closing message all follow from this value, so asking again afterwards would give a
  // different answer for a new book.
  const bool append = QFileInfo::exists(bookPath);
  const QuestionImport::QuestionKeys bookKeys =
      append ? QuestionImport::keysOfBook(bookPath, session) : QuestionImport::QuestionKeys();

  // The rows are written as they are judged, in a transaction that commits
  // only once the whole file has passed the checks below: one reading of the
  // file instead of a preview and a second reading. (UTF-8 is read the same
  // with or without a byte order mark.)
  NoProgress progress;
  // Filled in by `accept` and read again after the import for the closing message, so both must
  // outlive the callback.
  int problemRows = 0;
  QString unit;
  // Accepts the file by returning and refuses it by throwing, which keeps the transaction from
  // committing. The summary, notes and issues are printed before either check, so the user sees
  // the reasons even when nothing is imported.
  const auto accept = [&](const QuestionImport::Preview& preview) {
    if (preview.format == BookFormat::Csv)
      printLine(out, QStringLiteral("%1: %2、%3、%4 行")
                         .arg(csvPath, TextEncodings::displayName(preview.encoding),
                              preview.separator == u'\t' ? QStringLiteral("タブ区切り")
                                                         : QStringLiteral("カンマ区切り"))
                         .arg(preview.rowCount));
    else
      printLine(out, QStringLiteral("%1: %2、%3 問")
                         .arg(csvPath, BookFormats::displayName(preview.format))
                         .arg(preview.rowCount));
    for (const QString& note : preview.notes) printLine(out, note);
    for (const QuestionImport::Issue& issue : preview.issues)
      printLine(out, QuestionImport::describe(issue));
    if (preview.unlistedIssues > 0)
      printLine(out, QStringLiteral("ほかに %1 件の指摘があります。").arg(preview.unlistedIssues));

    // Checked before the problem rows, because a wrong encoding can itself be what makes rows look
    // bad; if both apply, the encoding is what gets reported.
    const QString encodingWarning = preview.encodingWarning();
    if (!encodingWarning.isEmpty()) {
      if (!options.acceptEncodingWarning)
        throwStoreError(
            csvPath, StoreAction::Load, StoreCause::Refused,
            encodingWarning + QStringLiteral("何も書き込みませんでした (このまま取り込むには "
                                             "--accept-encoding-warning)"));
      printLine(out, encodingWarning);
    }
    problemRows = preview.problemRowCount;
    // A question of the platforms' formats is a question, not a row.
    unit = preview.format == BookFormat::Csv ? QStringLiteral("行") : QStringLiteral("問");
    // With 3 problem rows this throws unless --good-rows-only was given; with it the import goes
    // on, and the 3 are mentioned again at the end.
    if (problemRows > 0 && !options.goodRowsOnly)
      throwStoreError(csvPath, StoreAction::Load, StoreCause::BadText,
                      QStringLiteral("問題のある%2が %1 %2あるため、何も書き込みませんでした "
                                     "(問題のない%2だけを取り込むには --good-rows-only)")
                          .arg(problemRows)
                          .arg(unit));
  };
  // Encoding, header and format are passed on as optionals, so an option that was not given stays
  // open for the import to decide.
  const qint64 written =
      BookImport::runChecked(csvPath, {options.encoding, options.header, options.format}, bookKeys,
                             append ? BookImport::Target::Append : BookImport::Target::NewBook,
                             bookPath, folder, session, progress, accept);
  printLine(out,
            QStringLiteral("%1 に %2 問を%3しました。")
                .arg(bookPath)
                .arg(written)
                .arg(append ? QStringLiteral("追加") : QStringLiteral("新しく作って取り込み")));
  // Reached with a count above zero only under --good-rows-only, since `accept` throws otherwise.
  if (problemRows > 0)
    printLine(
        out, QStringLiteral("問題のある %1 %2は取り込みませんでした。").arg(problemRows).arg(unit));
  return true;
}

// The parser takes utf-16 for both commands, so it is refused here, where it cannot be written.
// The roles of the paths are the reverse of importBook: the book is read and the file is the
// target to check.
bool exportBook(const QStringList& arguments, std::ostream& out) {
  const Options options = parseOptions(arguments, false);
  if (!options.valid || options.positional.size() != 3 || options.encoding == TextEncoding::Utf16)
    return false;
  const QString folder = QFileInfo(options.positional[0]).absoluteFilePath();
  const QString bookPath = QFileInfo(options.positional[1]).absoluteFilePath();
  const QString csvPath = options.positional[2];
  // The file is written anew: its name says the format, not its content.
  const BookFormat format = options.format.value_or(BookFormats::detect(QByteArray(), csvPath));
  // These are the formats that may be written in code page 932. For the others an explicit cp932
  // is refused as a bad argument, not silently replaced by UTF-8.
  const bool text =
      format == BookFormat::Csv || format == BookFormat::Gift || format == BookFormat::Aiken;
  if (!text && options.encoding == TextEncoding::Cp932) return false;
  WriteTarget(folder).require(csvPath, {bookPath});
  TSession session;
  session.AddPassword(passwordOf(folder));
  // CSV's UTF-8 goes out with its byte order mark, which spreadsheet
  // programs need to read it as UTF-8; the platforms read UTF-8 without.
  const bool cp932 = options.encoding == TextEncoding::Cp932;
  // An explicit --encoding=utf-8 gives the same result as no option: a CSV file still gets the
  // byte order mark, and GIFT still goes without.
  const TextEncoding encoding = cp932                       ? TextEncoding::Cp932
                                : format == BookFormat::Csv ? TextEncoding::Utf8WithBom
                                                            : TextEncoding::Utf8;
  const QuestionFormats::Written written =
      QuestionFormats::toFile(bookPath, session, csvPath, format, encoding);
  printLine(out, QStringLiteral("%1 問を %2 に書き出しました (%3、%4)。")
                     .arg(written.count)
                     .arg(csvPath, BookFormats::displayName(format),
                          TextEncodings::displayName(encoding)));
  for (const QString& note : written.notes) printLine(out, note);
  return true;
}

}  // namespace BookCommands
