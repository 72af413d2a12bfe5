#include "DataFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <functional>

#include "BookPath.h"
#include "Cp932.h"
#include "FolderTable.h"
#include "MaintenanceWord.h"
#include "Settings.h"
#include "StoreError.h"
#include "TSession.h"
#include "TTable.h"
#include "TableFile.h"
#include "TableLayout.h"
#include "WordChange.h"

namespace DataFolder {
namespace {

// The login prompt takes at most this many bytes of code page 932.
constexpr int kLoginCapacity = 255;

// The book columns a question fills, in file order (all but QuestionID).
QList<FieldDef> questionFields() {
  QList<FieldDef> fields;
  for (const FieldDef& field : Layouts::book().fields)
    if (field.kind == FieldKind::Text) fields.append(field);
  return fields;
}

QStringList valuesOf(const Question& q) {
  return {q.question, q.correct, q.mistake1, q.mistake2, q.explanation};
}

// Opens the table file at `path` read-only through `session` and closes it:
// throws the store's error when it is not one of our tables or its password
// is not registered.
void checkOpens(const QString& path, TSession& session) {
  FolderTable::atPath(session, path, FolderTable::Access::ReadOnly);
}

void fillBook(const QString& path, const QByteArray& password, const QList<Question>& questions) {
  TSession session;
  session.AddPassword(password);
  FolderTable opened = FolderTable::atPath(session, path, FolderTable::Access::Editable);
  TTable& table = opened.table();
  const QList<FieldDef> fields = questionFields();
  for (const Question& q : questions) {
    table.Insert();
    const QStringList values = valuesOf(q);
    for (int i = 0; i < fields.size(); ++i) table.SetField(fields[i].name, values[i]);
    table.Post();
  }
}

// The name a table is made under before it is complete: hidden, beside it.
QString partialPathOf(const QString& path) {
  const QFileInfo info(path);
  return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".part");
}

// Removes what a run killed while making the table at `path` left behind.
void removePartial(const QString& path) {
  const QString partial = partialPathOf(path);
  QFile::remove(partial + QStringLiteral("-journal"));
  QFile::remove(partial);
}

// Every table is made and filled under a temporary name and renamed into
// place when complete, so that a run that fails or is killed part-way never
// leaves a half-made table that a later run would take as present (or refuse,
// being empty). `fill` is given the temporary file's path.
void createWhole(const QString& path, const TableLayout& layout, const QByteArray& password,
                 const std::function<void(const QString&)>& fill = {}) {
  const QString partial = partialPathOf(path);
  removePartial(path);
  try {
    TableFile::create(partial, layout, layout.isProtected ? password : QByteArray());
    if (fill) fill(partial);
    // QFile::rename never replaces a file that is there already.
    if (!QFile::rename(partial, path))
      throwStoreError(path, StoreAction::Create, StoreCause::Unwritable,
                      QStringLiteral("作成したファイルの名前を変えられません"));
  } catch (...) {
    removePartial(path);
    throw;
  }
}

QString dedupeKey(const QString& path) {
  const QFileInfo info(path);
  const QString canonical = info.canonicalFilePath();
  return canonical.isEmpty() ? info.absoluteFilePath() : canonical;
}

}  // namespace

QList<Question> parseQuestions(const QByteArray& text, const QString& source) {
  const auto fail = [&](int line, const QString& cause) -> void {
    throwStoreError(source, StoreAction::Load, StoreCause::BadText,
                    line > 0 ? QStringLiteral("%1 行目: %2").arg(line).arg(cause) : cause);
  };
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString decoded = utf8(text);
  if (utf8.hasError()) fail(0, QStringLiteral("UTF-8 のテキストではありません"));

  const QList<FieldDef> fields = questionFields();
  QStringList header;
  for (const FieldDef& field : fields) header.append(field.name);

  QList<Question> questions;
  const QStringList lines = decoded.split(u'\n');
  for (int i = 0; i < lines.size(); ++i) {
    const int lineNumber = i + 1;
    QString line = lines[i];
    if (line.endsWith(u'\r')) line.chop(1);
    const QStringList values = line.split(u'\t');
    if (i == 0) {
      if (values != header)
        fail(lineNumber, QStringLiteral("見出しは %1 の %2 列でなければなりません")
                             .arg(header.join(QStringLiteral(", ")))
                             .arg(header.size()));
      continue;
    }
    if (line.isEmpty()) continue;
    if (values.size() != fields.size())
      fail(lineNumber, QStringLiteral("列が %1 個あります (%2 列でなければなりません)")
                           .arg(values.size())
                           .arg(fields.size()));
    for (int c = 0; c < fields.size(); ++c) {
      const FieldDef& field = fields[c];
      const QString& value = values[c];
      if (value.isEmpty() && field.name != Col::CorrectAnswer)
        fail(lineNumber, QStringLiteral("%1 が空です").arg(field.name));
      if (const std::optional<char32_t> ch = cp932::firstUnmappable(value))
        fail(lineNumber, QStringLiteral("%1: %2").arg(field.name, cp932::unmappableMessage(*ch)));
      const int bytes = cp932::byteLength(value);
      if (bytes > field.capacity)
        fail(lineNumber, QStringLiteral("%1 が %2 バイトあり、%3 バイトを超えています")
                             .arg(field.name)
                             .arg(bytes)
                             .arg(field.capacity));
    }
    questions.append({values[0], values[1], values[2], values[3], values[4]});
  }
  if (questions.isEmpty()) fail(0, QStringLiteral("問題がひとつもありません"));
  return questions;
}

void requireUsableWord(const QString& word) {
  if (word.isEmpty())
    throw StoreError(StoreCause::UnusableWord, QStringLiteral("合言葉が空です。"));
  if (const std::optional<char32_t> ch = cp932::firstUnmappable(word))
    throw StoreError(
        StoreCause::UnusableWord,
        QStringLiteral("合言葉に使えない文字があります: %1").arg(cp932::unmappableMessage(*ch)));
  if (cp932::byteLength(word) > kLoginCapacity)
    throw StoreError(
        StoreCause::UnusableWord,
        QStringLiteral("合言葉が長すぎます (シフトJISで %1 バイトまでです)。").arg(kLoginCapacity));
}

QStringList create(const QString& folder, const QByteArray& password,
                   const QList<Question>& sample) {
  if (password.isEmpty()) throwStoreError(folder, StoreAction::Create, StoreCause::NoWord);
  if (!QDir().mkpath(folder))
    throwStoreError(folder, StoreAction::Create, StoreCause::Unwritable,
                    QStringLiteral("フォルダを作成できません"));
  const QString dir = QFileInfo(folder).absoluteFilePath();

  struct Part {
    QString fileName;
    const TableLayout& layout;
    bool sample;
  };
  const Part parts[] = {{DataFiles::kRecord, Layouts::record(), false},
                        {DataFiles::kUser, Layouts::user(), false},
                        {DataFiles::kTemplate, Layouts::book(), false},
                        {DataFiles::kSampleBook, Layouts::book(), true}};

  // Check what is there before creating anything; what a killed run left
  // half made goes.
  TSession session;
  session.AddPassword(password);
  QList<const Part*> missing;
  for (const Part& part : parts) {
    removePartial(QDir(dir).filePath(part.fileName));
    const QString existing = TableFile::resolve(dir, part.fileName);
    if (existing.isEmpty())
      missing.append(&part);
    else
      checkOpens(existing, session);
  }

  QStringList created;
  for (const Part* part : missing) {
    const QString path = QDir(dir).filePath(part->fileName);
    if (part->sample)
      createWhole(path, part->layout, password,
                  [&](const QString& partial) { fillBook(partial, password, sample); });
    else
      createWhole(path, part->layout, password);
    created.append(path);
  }
  return created;
}

QStringList changeWord(const QString& folder, Settings& settings, const QString& currentWord,
                       const QString& newWord, const QStringList& books) {
  const MaintenanceWord::Stored current = settings.storedWord();
  const QByteArray& oldHash = current.hash;
  if (oldHash.isEmpty())
    throwStoreError(settings.filePath(), StoreAction::Read, StoreCause::NoWord,
                    QStringLiteral("合言葉がありません。先にデータフォルダを準備してください"));
  if (!MaintenanceWord::matches(currentWord, current))
    throw StoreError(StoreCause::WrongWord, QStringLiteral("今の合言葉が違います。"));
  requireUsableWord(newWord);
  // The folder keeps its salt; a folder set up before it had one gets one.
  const MaintenanceWord::Stored next = MaintenanceWord::stored(newWord, current.salt);

  QStringList targets;
  QStringList seen;
  const auto addTarget = [&](const QString& path) {
    const QString key = dedupeKey(path);
    if (seen.contains(key)) return;
    seen.append(key);
    targets.append(QFileInfo(path).absoluteFilePath());
  };
  // The template comes first: the change marks it first, and the mark on it
  // is what proves a change cut off to be the program's own.
  const QString folderTemplate = TableFile::resolve(folder, DataFiles::kTemplate);
  if (folderTemplate.isEmpty())
    throwStoreError(QDir(folder).filePath(DataFiles::kTemplate), StoreAction::Open,
                    StoreCause::Missing);
  addTarget(folderTemplate);
  const QString sample = TableFile::resolve(folder, DataFiles::kSampleBook);
  if (!sample.isEmpty()) addTarget(sample);
  for (const QString& book : books) addTarget(book);

  TSession oldSession;
  oldSession.AddPassword(oldHash);
  for (const QString& path : targets) checkOpens(path, oldSession);

  WordChange::change(folder, settings, oldHash, next, targets);
  // The near-miss hash follows the word; cut off before this line, the first
  // maintenance login with the new word writes it.
  settings.setNearWordHash(MaintenanceWord::nearHash(newWord));
  return targets;
}

}  // namespace DataFolder
