#include "Settings.h"

#include <algorithm>

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSettings>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <optional>
#include <utility>

#include "BookPath.h"
#include "Cp932.h"
#include "SafeFile.h"
#include "StoreError.h"

namespace {

const QString kBookPath = QStringLiteral("Book/Path");
const QString kWordHash = QStringLiteral("Admin/WordHash");
const QString kServerConnection = QStringLiteral("Server/Connection");
const QString kTeacherConnection = QStringLiteral("Server/TeacherConnection");
const QString kNearWordHash = QStringLiteral("Admin/NearWordHash");
const QString kWordSalt = QStringLiteral("Admin/WordSalt");
const QString kWordCheck = QStringLiteral("Admin/WordCheck");
const QString kReview = QStringLiteral("Quiz/Review");
const QString kDailyReview = QStringLiteral("Quiz/DailyReview");

// One value of the file, keyed like QSettings ("Section/Key").
using Entry = std::pair<QString, QVariant>;

// The file as it stands on disk.
struct FileText {
  QString text;
  bool legacy = false;  // code page 932, as the Windows profile API wrote it
};

[[noreturn]] void throwUnwritable(const QString& filePath) {
  throwStoreError(QFileInfo(filePath).absoluteFilePath(), StoreAction::Write,
                  StoreCause::Unwritable);
}

// Nothing when the file does not exist or cannot be read; reading then gives
// the defaults. Only an ordinary file is read: a device or a FIFO standing at
// the path could be read forever or block.
std::optional<FileText> readFile(const QString& filePath) {
  if (!QFileInfo(filePath).isFile()) return std::nullopt;
  QFile file(filePath);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray bytes = file.readAll();
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = utf8(bytes);
  if (!utf8.hasError()) return FileText{std::move(text), false};
  return FileText{cp932::decode(bytes), true};
}

// Entries read by the rules of the Windows profile functions: no escapes, a
// value is the text after the first "=" with blanks and one pair of
// surrounding quotes removed. Files of the older program were written so.
QList<Entry> profileEntries(const QString& text) {
  QList<Entry> entries;
  QString section;
  for (const QString& rawLine : text.split(u'\n')) {
    const QString line = rawLine.trimmed();
    if (line.isEmpty() || line.startsWith(u';')) continue;
    if (line.startsWith(u'[') && line.endsWith(u']')) {
      section = line.mid(1, line.size() - 2).trimmed();
      continue;
    }
    const qsizetype eq = line.indexOf(u'=');
    if (eq <= 0) continue;
    QString value = line.mid(eq + 1).trimmed();
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') &&
        value.back() == value.front())
      value = value.mid(1, value.size() - 2);
    const QString key = line.left(eq).trimmed();
    entries.append({section.isEmpty() ? key : section + u'/' + key, value});
  }
  return entries;
}

// The first value of each key as written, to be looked up by key.
QHash<QString, QString> literalValues(const QList<Entry>& entries) {
  QHash<QString, QString> values;
  values.reserve(entries.size());
  for (const Entry& entry : entries)
    if (!values.contains(entry.first)) values.insert(entry.first, entry.second.toString());
  return values;
}

// Every value of the file as this class reads it. QSettings parses files of
// its own; a value it splits into a list has a comma outside quotes, which
// QSettings never writes, so it was written by hand and is taken as it stands
// (joining the parts again could not restore the blanks around the commas).
QList<Entry> readEntries(const QString& filePath) {
  const std::optional<FileText> file = readFile(filePath);
  if (!file) return {};
  const QList<Entry> raw = profileEntries(file->text);
  if (file->legacy) return raw;

  QList<Entry> entries;
  std::optional<QHash<QString, QString>> literals;  // made when first needed
  const QSettings settings(filePath, QSettings::IniFormat);
  for (const QString& key : settings.allKeys()) {
    QVariant value = settings.value(key);
    if (value.typeId() == QMetaType::QStringList) {
      if (!literals) literals = literalValues(raw);
      if (const auto literal = literals->constFind(key); literal != literals->cend())
        value = *literal;
    }
    entries.append({key, value});
  }
  return entries;
}

std::optional<QString> readValue(const QString& filePath, const QString& key) {
  for (const Entry& entry : readEntries(filePath))
    if (entry.first == key) return entry.second.toString();
  return std::nullopt;
}

// Writes `entries` as a UTF-8 INI file in QSettings' own format. QSettings
// writes them into a scratch file first, whose text then replaces the file
// whole (SafeFile: synced, never written in place, so a full disk leaves the
// old file as it was); an older code page 932 file is thereby rewritten as
// UTF-8 with every other value kept.
void writeEntries(const QString& filePath, const QList<Entry>& entries) {
  QTemporaryDir scratchDir;
  if (!scratchDir.isValid()) throwUnwritable(filePath);
  const QString scratchPath = scratchDir.filePath(QStringLiteral("settings.ini"));
  {
    QSettings scratch(scratchPath, QSettings::IniFormat);
    for (const Entry& entry : entries) scratch.setValue(entry.first, entry.second);
    scratch.sync();
    if (scratch.status() != QSettings::NoError) throwUnwritable(filePath);
  }
  QFile scratchFile(scratchPath);
  if (!scratchFile.open(QIODevice::ReadOnly)) throwUnwritable(filePath);
  const QByteArray text = scratchFile.readAll();
  if (scratchFile.error() != QFileDevice::NoError) throwUnwritable(filePath);

  try {
    SafeFile::write(filePath, text);
  } catch (const StoreError&) {
    // The message people see names the settings file alone.
    throwUnwritable(filePath);
  }
}

// Sets each key of `values` to its value, or removes it where the value is
// nothing, in one replacement of the file.
void writeValues(const QString& filePath,
                 const QList<std::pair<QString, std::optional<QString>>>& values) {
  // A file that is there but cannot be read is not replaced: its other values
  // would be lost.
  if (QFileInfo::exists(filePath) && !readFile(filePath)) throwUnwritable(filePath);
  QList<Entry> entries = readEntries(filePath);
  for (const auto& [key, value] : values) {
    bool replaced = false;
    for (qsizetype i = entries.size() - 1; i >= 0; --i) {
      if (entries[i].first != key) continue;
      if (value) {
        entries[i].second = *value;
        replaced = true;
      } else {
        entries.removeAt(i);
      }
    }
    if (value && !replaced) entries.append({key, *value});
  }
  writeEntries(filePath, entries);
}

void writeValue(const QString& filePath, const QString& key, const QString& value) {
  writeValues(filePath, {{key, value}});
}

}  // namespace

Settings::Settings(QString filePath) : filePath_(std::move(filePath)) {}

QString Settings::bookPath(const QString& exeFolder) const {
  if (std::optional<QString> path = readValue(filePath_, kBookPath)) return *path;
  return withTrailingSeparator(exeFolder) + DataFiles::kSampleBook;
}

void Settings::setBookPath(const QString& path) { writeValue(filePath_, kBookPath, path); }

QByteArray Settings::wordHash() const {
  return readValue(filePath_, kWordHash).value_or(QString()).toLatin1();
}

void Settings::setWordHash(const QByteArray& hash) {
  writeValues(filePath_, {{kWordHash, QString::fromLatin1(hash)}, {kWordCheck, std::nullopt}});
}

MaintenanceWord::Stored Settings::storedWord() const {
  const auto value = [&](const QString& key) {
    return readValue(filePath_, key).value_or(QString()).toLatin1();
  };
  return {value(kWordHash), value(kWordSalt), value(kWordCheck)};
}

void Settings::setStoredWord(const MaintenanceWord::Stored& word) {
  writeValues(filePath_, {{kWordHash, QString::fromLatin1(word.hash)},
                          {kWordSalt, QString::fromLatin1(word.salt)},
                          {kWordCheck, QString::fromLatin1(word.check)}});
}

QByteArray Settings::nearWordHash() const {
  return readValue(filePath_, kNearWordHash).value_or(QString()).toLatin1();
}

void Settings::setNearWordHash(const QByteArray& hash) {
  writeValue(filePath_, kNearWordHash, QString::fromLatin1(hash));
}

bool Settings::reviewMistakes() const {
  const QString value = readValue(filePath_, kReview).value_or(QString()).trimmed().toLower();
  for (const char* off : {"false", "0", "off", "no"})
    if (value == QLatin1String(off)) return false;
  return true;
}

void Settings::setReviewMistakes(bool on) {
  writeValue(filePath_, kReview, on ? QStringLiteral("true") : QStringLiteral("false"));
}

int Settings::dailyReviewLimit() const {
  const std::optional<QString> value = readValue(filePath_, kDailyReview);
  bool ok = false;
  const int limit = value ? value->trimmed().toInt(&ok) : 0;
  return ok && limit >= 0 ? std::min(limit, kDailyReviewMaximum) : kDailyReviewDefault;
}

void Settings::setDailyReviewLimit(int limit) {
  writeValue(filePath_, kDailyReview, QString::number(limit));
}

QString Settings::serverConnection() const {
  return readValue(filePath_, kServerConnection).value_or(QString()).trimmed();
}

QString Settings::teacherConnection() const {
  return readValue(filePath_, kTeacherConnection).value_or(QString()).trimmed();
}
