/*
 * Checks how a path is split into a book's name and folder under Windows and POSIX rules, and
 * which file names are built from such parts. One parameterized test runs over both case tables
 * and passes the style of each row explicitly, so both rule sets are tested on whatever system
 * runs it. The plain tests after it cover the table's file name, the trailing separator, the
 * template and the settings file.
 */
#include <gtest/gtest.h>

#include "BookPath.h"
#include "QStringPrinter.h"

namespace {

struct PathCase {
  PathStyle style;
  QString path;
  QString name;
  QString folder;
};

// gtest prints a failing parameter with this, so the message shows the style and the path.
std::ostream& operator<<(std::ostream& os, const PathCase& c) {
  return os << (c.style == PathStyle::Windows ? "Windows " : "Posix ") << c.path.toStdString();
}

class BookPathRules : public testing::TestWithParam<PathCase> {};

TEST_P(BookPathRules, NameAndFolder) {
  const PathCase& c = GetParam();
  EXPECT_EQ(bookName(c.path, c.style), c.name);
  EXPECT_EQ(bookFolder(c.path, c.style), c.folder);
}

constexpr PathStyle W = PathStyle::Windows;
constexpr PathStyle P = PathStyle::Posix;

// The folder loses its last separator unless that would change a root: "C:\books\x.y.kqb" gives
// "C:\books", but "C:\x.kqb" keeps "C:\". The name ends at the last dot of the last component, so
// "C:\a.b\book" has an empty name.
INSTANTIATE_TEST_SUITE_P(
    Windows, BookPathRules,
    testing::Values(
        PathCase{W, u"C:\\books\\x.y.kqb"_qs, u"x.y"_qs, u"C:\\books"_qs},
        PathCase{W, u"C:\\books\\noext"_qs, u""_qs, u"C:\\books"_qs},
        PathCase{W, u"C:\\x.kqb"_qs, u"x"_qs, u"C:\\"_qs},
        PathCase{W, u"C:x.kqb"_qs, u"x"_qs, u"C:"_qs}, PathCase{W, u"C:"_qs, u""_qs, u"C:"_qs},
        PathCase{W, u"C:\\"_qs, u""_qs, u"C:\\"_qs}, PathCase{W, u"\\x.kqb"_qs, u"x"_qs, u"\\"_qs},
        PathCase{W, u"\\\\x.kqb"_qs, u"x"_qs, u"\\\\"_qs},
        PathCase{W, u"\\\\server\\share\\問題.kqb"_qs, u"問題"_qs, u"\\\\server\\share"_qs},
        PathCase{W, u"C:\\books\\"_qs, u""_qs, u"C:\\books"_qs},
        PathCase{W, u"C:\\a.b\\book"_qs, u""_qs, u"C:\\a.b"_qs},
        PathCase{W, u"D:/data/mixed\\q.kqb"_qs, u"q"_qs, u"D:/data/mixed"_qs},
        PathCase{W, u"D:/q.kqb"_qs, u"q"_qs, u"D:/"_qs}, PathCase{W, u"x.kqb"_qs, u"x"_qs, u""_qs},
        PathCase{W, u""_qs, u""_qs, u""_qs}, PathCase{W, u".kqb"_qs, u""_qs, u""_qs},
        // 表 and ソ have "\" (0x5C) as their second byte in code page 932.
        PathCase{W, u"C:\\表\\ソフト表.kqb"_qs, u"ソフト表"_qs, u"C:\\表"_qs},
        PathCase{W, u"C:\\予定表\\"_qs, u""_qs, u"C:\\予定表"_qs}));

// Leading slashes are kept as the root, so "//x.kqb" lies in "//", not in an empty folder.
INSTANTIATE_TEST_SUITE_P(
    Posix, BookPathRules,
    testing::Values(PathCase{P, u"/home/u/x.y.kqb"_qs, u"x.y"_qs, u"/home/u"_qs},
                    PathCase{P, u"/home/u/noext"_qs, u""_qs, u"/home/u"_qs},
                    PathCase{P, u"/x.kqb"_qs, u"x"_qs, u"/"_qs},
                    PathCase{P, u"//x.kqb"_qs, u"x"_qs, u"//"_qs},
                    PathCase{P, u"/home/u/"_qs, u""_qs, u"/home/u"_qs},
                    PathCase{P, u"/home/a.b/book"_qs, u""_qs, u"/home/a.b"_qs},
                    // "\" and ":" are ordinary characters of a POSIX file name.
                    PathCase{P, u"/d/C:a\\b.kqb"_qs, u"C:a\\b"_qs, u"/d"_qs},
                    PathCase{P, u"x.kqb"_qs, u"x"_qs, u""_qs},
                    PathCase{P, u"/予定表/ソ.kqb"_qs, u"ソ"_qs, u"/予定表"_qs}));

// Without a dot the name is empty, and the extension is still added: "/data/noname" leads to
// ".kqb".
TEST(BookPath, BookWithoutDotOpensTableNamedKqb) {
  const QString path = QStringLiteral("/data/noname");
  EXPECT_EQ(bookTableFileName(bookName(path, PathStyle::Posix)), u".kqb"_qs);
  EXPECT_EQ(bookTableFileName(u"x.y"_qs), u"x.y.kqb"_qs);
}

// An empty folder stays empty, since a separator added to it would name the root.
TEST(BookPath, TrailingSeparatorAndTemplate) {
  struct {
    QString folder;
    QString expected;
  } cases[] = {
      {u""_qs, u""_qs},
      {u"/"_qs, u"/"_qs},
      {u"/opt/k"_qs, u"/opt/k/"_qs},
      {u"/opt/k/"_qs, u"/opt/k/"_qs},
      {u"/opt/k//"_qs, u"/opt/k/"_qs},
  };
  for (const auto& c : cases)
    EXPECT_EQ(withTrailingSeparator(c.folder), c.expected) << c.folder.toStdString();
  EXPECT_EQ(templatePath(u"/opt/k/"_qs), u"/opt/k/TableDef.DB"_qs);
  EXPECT_EQ(templatePath(u"/opt/k"_qs), u"/opt/k/TableDef.DB"_qs);
}

// Just the last extension of the last component is replaced: "a.b.c" becomes "a.b.ini", while the
// dot in "/opt/v1.2/korubera" does not count.
TEST(BookPath, SettingsFileReplacesOrAddsExtension) {
  struct {
    QString executable;
    QString expected;
  } cases[] = {
      {u"/opt/korubera/korubera"_qs, u"/opt/korubera/korubera.ini"_qs},
      {u"/opt/korubera/KQuiz.exe"_qs, u"/opt/korubera/KQuiz.ini"_qs},
      {u"/opt/v1.2/korubera"_qs, u"/opt/v1.2/korubera.ini"_qs},
      {u"/opt/k/a.b.c"_qs, u"/opt/k/a.b.ini"_qs},
      {u"korubera"_qs, u"korubera.ini"_qs},
  };
  for (const auto& c : cases)
    EXPECT_EQ(settingsFilePath(c.executable), c.expected) << c.executable.toStdString();
}

}  // namespace
