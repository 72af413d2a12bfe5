// The two commands answer --help and --version on standard output and end
// with 0, without a display and without touching any data folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include "ProgramInfo.h"

namespace {

// Only the beginning of the output is compared, so the version number or help text that follows
// can change without touching the cases.
struct OptionCase {
  const char* program;
  const char* option;
  const char* expectedStart;
};

// GoogleTest finds this function through the type's namespace and uses it to show a failing case
// as program and option.
void PrintTo(const OptionCase& c, std::ostream* os) { *os << c.program << ' ' << c.option; }

class CommandLine : public ::testing::TestWithParam<OptionCase> {};

TEST_P(CommandLine, PrintsAndEndsWithZero) {
  QTemporaryDir home;
  ASSERT_TRUE(home.isValid());
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // No display at all, and a home of its own to see that nothing is written.
  environment.remove(QStringLiteral("DISPLAY"));
  environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
  environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
  environment.insert(QStringLiteral("HOME"), home.path());
  // Both folders lie inside the temporary home, so settings already present in the caller's
  // environment cannot lead the program to write elsewhere unnoticed.
  environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
  environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
  process.setProcessEnvironment(environment);
  process.start(QString::fromUtf8(GetParam().program), {QString::fromUtf8(GetParam().option)});
  // This is also false when the program could not be started, so a wrong path fails here and not
  // at the output.
  ASSERT_TRUE(process.waitForFinished(20000));
  EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(process.exitCode(), 0);
  const QString out = QString::fromUtf8(process.readAllStandardOutput());
  EXPECT_TRUE(out.startsWith(QString::fromUtf8(GetParam().expectedStart))) << out.toStdString();
  // A warning from a library would count as a failure too.
  EXPECT_TRUE(process.readAllStandardError().isEmpty());
  // Only --version has to list the libraries, each as its name, a space and its version.
  if (QString::fromUtf8(GetParam().option) == QLatin1String("--version")) {
    EXPECT_TRUE(out.contains(ProgramInfo::version()));
    for (const ProgramInfo::Library& library : ProgramInfo::libraries())
      EXPECT_TRUE(out.contains(library.name + u' ' + library.version)) << out.toStdString();
  }
  EXPECT_TRUE(QDir(home.path()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLine,
    ::testing::Values(OptionCase{KORUBERA_PROGRAM, "--version", "korubera "},
                      OptionCase{KORUBERA_PROGRAM, "--help", "使い方: korubera"},
                      OptionCase{KORUBERA_SETUP, "--version", "korubera-setup "},
                      OptionCase{KORUBERA_SETUP, "--help", "使い方:\n  korubera-setup --help"}));

}  // namespace
