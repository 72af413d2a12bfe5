// Settings files the program did not write: garbage, huge, or naming a
// folder or a device as the book. The program starts, with the book the
// rules give or with none, and nothing crashes or hangs.
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <functional>

#include "BookPath.h"
#include "MainWindowFixture.h"
#include "Settings.h"

namespace {

const QString kBookName = QStringLiteral("Book");

QByteArray randomBytes(qsizetype size, quint32 seed) {
  QRandomGenerator random(seed);
  QByteArray bytes(size, Qt::Uninitialized);
  random.fillRange(reinterpret_cast<quint32*>(bytes.data()), size / 4);
  return bytes;
}

QByteArray bookSection(const QString& bookPath) {
  return "\n[Book]\nPath=" + bookPath.toUtf8() + "\n";
}

// The maintenance word's hash, which is also the books' password: without
// it no book opens.
QByteArray adminSection() { return "\n[Admin]\nWordHash=" + TestDataFolder::wordHash() + "\n"; }

// About 20 MB of lines of another program's settings before the program's
// own sections.
QByteArray hugeSettings(const QString& bookPath) {
  QByteArray text = "[Junk]\n";
  text.reserve(21 * 1024 * 1024);
  for (int i = 0; text.size() < 20 * 1024 * 1024; ++i)
    text += "key" + QByteArray::number(i) + "=some value that nobody reads, line " +
            QByteArray::number(i) + "\n; a comment line\n";
  return text + adminSection() + bookSection(bookPath);
}

// How the program starts.
enum class Outcome {
  Book,        // with a current book, the start button enabled, no box
  NoBook,      // "問題集を選択してください。", the start button disabled, no box
  BookFailed,  // the book failed to open: one exception box, the book box
               // empty and the start button disabled
};

// What a case leaves in the settings file, given the data folder (holding
// the sample book) and another valid book. It may make other files there.
using MakeSettings = std::function<QByteArray(TestDataFolder& folder, const QString& book)>;

const struct {
  const char* what;
  MakeSettings contents;
  Outcome outcome;
  QString shownBook;  // for Outcome::Book
} kCases[] = {
    {"random bytes only: no password to open the sample book",
     [](TestDataFolder&, const QString&) { return randomBytes(64 * 1024, 7); }, Outcome::BookFailed,
     QString()},
    {"random bytes around the password: the sample book",
     [](TestDataFolder&, const QString&) {
       return randomBytes(8 * 1024, 8) + adminSection() + randomBytes(8 * 1024, 9);
     },
     Outcome::Book, QStringLiteral("サンプル問題集")},
    {"random bytes around the password and a book",
     [](TestDataFolder&, const QString& book) {
       return randomBytes(8 * 1024, 10) + adminSection() + bookSection(book) +
              randomBytes(8 * 1024, 11);
     },
     Outcome::Book, kBookName},
    {"NUL bytes around the password",
     [](TestDataFolder&, const QString&) {
       return QByteArray(4096, '\0') + adminSection() + QByteArray(4096, '\0');
     },
     Outcome::Book, QStringLiteral("サンプル問題集")},
    {"20 MB of other lines, then the program's sections",
     [](TestDataFolder&, const QString& book) { return hugeSettings(book); }, Outcome::Book,
     kBookName},
    {"Path names a folder",
     [](TestDataFolder& folder, const QString&) {
       QDir().mkpath(folder.path(QStringLiteral("folder.kqb")));
       return adminSection() + bookSection(folder.path(QStringLiteral("folder.kqb")));
     },
     Outcome::NoBook, QString()},
    {"Path names the data folder itself",
     [](TestDataFolder& folder, const QString&) {
       return adminSection() + bookSection(folder.exeFolder());
     },
     Outcome::NoBook, QString()},
    {"Path names /dev/null",
     [](TestDataFolder&, const QString&) {
       return adminSection() + bookSection(QStringLiteral("/dev/null"));
     },
     Outcome::NoBook, QString()},
    {"Path names /dev/zero",
     [](TestDataFolder&, const QString&) {
       return adminSection() + bookSection(QStringLiteral("/dev/zero"));
     },
     Outcome::NoBook, QString()},
    {"Path names a link to /dev/zero",
     [](TestDataFolder& folder, const QString&) {
       QFile::link(QStringLiteral("/dev/zero"), folder.path(QStringLiteral("zero.kqb")));
       return adminSection() + bookSection(folder.path(QStringLiteral("zero.kqb")));
     },
     Outcome::NoBook, QString()},
    {"Path names a FIFO nobody writes to",
     [](TestDataFolder& folder, const QString&) {
       const QString fifo = folder.path(QStringLiteral("fifo.kqb"));
       EXPECT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
       return adminSection() + bookSection(fifo);
     },
     Outcome::NoBook, QString()},
};

// The settings file itself is no ordinary file: nothing is read from it, so
// no password is registered and the sample book, which needs one, fails to
// open.
const struct {
  const char* what;
  std::function<void(const QString& settingsFile)> make;
} kOddSettingsFiles[] = {
    {"a folder", [](const QString& path) { QDir().mkpath(path); }},
    {"a link to /dev/null",
     [](const QString& path) { QFile::link(QStringLiteral("/dev/null"), path); }},
    {"a link to /dev/zero",
     [](const QString& path) { QFile::link(QStringLiteral("/dev/zero"), path); }},
    {"a FIFO nobody writes to",
     [](const QString& path) { mkfifo(QFile::encodeName(path).constData(), 0600); }},
};

class BadSettingsFile : public MainWindowTest {
 protected:
  void expectStarted(Outcome outcome, const QString& book = {}) {
    EXPECT_TRUE(form->isVisible());
    switch (outcome) {
      case Outcome::Book:
        EXPECT_EQ(dialogs.messages().size(), 0) << dialogs.messageTexts().join('\n').toStdString();
        EXPECT_EQ(shownBook(), book);
        EXPECT_TRUE(startEnabled());
        break;
      case Outcome::NoBook:
        EXPECT_EQ(dialogs.messages().size(), 0) << dialogs.messageTexts().join('\n').toStdString();
        EXPECT_EQ(shownBook(), kPleaseSelect);
        EXPECT_FALSE(startEnabled());
        break;
      case Outcome::BookFailed:
        ASSERT_EQ(dialogs.messages().size(), 1);
        expectExceptionBox(dialogs.messages().front());
        EXPECT_TRUE(dialogs.messages().front().text.contains(DataFiles::kSampleBook))
            << dialogs.messages().front().text.toStdString();
        EXPECT_EQ(shownBook(), QString());
        EXPECT_FALSE(startEnabled());
        break;
    }
  }
};

TEST_F(BadSettingsFile, StartsWithTheBookTheRulesGiveOrNone) {
  folder.addBook(DataFiles::kSampleBook, sampleQuestions(1));
  const QString book = folder.addBook(kBookName + QStringLiteral(".kqb"), sampleQuestions(1));
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    const QByteArray contents = c.contents(folder, book);
    QFile file(folder.settingsFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(contents), contents.size());
    file.close();
    dialogs.clear();
    startAndShow();
    expectStarted(c.outcome, c.shownBook);
  }
}

TEST_F(BadSettingsFile, ThatIsNoOrdinaryFileIsNotRead) {
  folder.addBook(DataFiles::kSampleBook, sampleQuestions(1));
  for (int i = 0; i < int(std::size(kOddSettingsFiles)); ++i) {
    SCOPED_TRACE(kOddSettingsFiles[i].what);
    settingsFile = folder.path(QStringLiteral("odd%1/korubera.ini").arg(i));
    QDir().mkpath(QFileInfo(settingsFile).path());
    kOddSettingsFiles[i].make(settingsFile);
    dialogs.clear();
    startAndShow();
    expectStarted(Outcome::BookFailed);
  }
}

}  // namespace
