// A whole web quiz in a real Chromium (Debian's), by mouse, by keys and with
// JavaScript off, 今日の復習 taken, and a test reviewed once the teacher has
// closed it, with axe-core on every page: browser-quiz.cjs drives it
// through the DevTools protocol with puppeteer-core, which this test installs
// with npm into the build tree the first time.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include "ClassroomClient.h"
#include "PgConnection.h"
#include "TestCluster.h"

using namespace Classroom;

namespace {

int freePort() {
  QTcpServer probe;
  EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
  return probe.serverPort();
}

bool npmModulesReady(const QString& folder) {
  if (QFileInfo::exists(folder + QStringLiteral("/node_modules/puppeteer-core/package.json")) &&
      QFileInfo::exists(folder + QStringLiteral("/node_modules/axe-core/axe.min.js")))
    return true;
  QDir().mkpath(folder);
  QProcess npm;
  npm.setProcessChannelMode(QProcess::MergedChannels);
  npm.start(QStringLiteral("npm"),
            {QStringLiteral("install"), QStringLiteral("--no-audit"), QStringLiteral("--no-fund"),
             QStringLiteral("--prefix"), folder, QStringLiteral("puppeteer-core@22"),
             QStringLiteral("axe-core@4")});
  if (!npm.waitForFinished(240000) || npm.exitCode() != 0) {
    ADD_FAILURE() << "npm install failed: " << npm.readAll().toStdString();
    return false;
  }
  return true;
}

// Runs one step of browser-quiz.cjs against `base`; true when it passed.
bool runBrowser(const QString& base, const QString& profile, const QString& step) {
  QProcess node;
  node.setProcessChannelMode(QProcess::MergedChannels);
  node.start(
      QStringLiteral("node"),
      {QStringLiteral(KORUBERA_BROWSER_SCRIPT), base, QStringLiteral(KORUBERA_NPM_DIR),
       QStringLiteral(KORUBERA_CHROMIUM), profile, step, QStringLiteral(KORUBERA_SCREENSHOTS)});
  if (!node.waitForStarted(5000)) return false;
  const bool finished = node.waitForFinished(150000);
  if (!finished) node.kill();
  const std::string output = node.readAll().toStdString();
  std::cout << output;
  EXPECT_TRUE(finished) << step.toStdString();
  EXPECT_EQ(node.exitCode(), 0) << step.toStdString() << ": " << output;
  return finished && node.exitCode() == 0;
}

}  // namespace

class WebChromium : public ServerTest {};

TEST_F(WebChromium, WholeQuizByMouseByKeysAndWithoutScriptAndATestsReviewPassAxeOnEveryPage) {
  ASSERT_TRUE(QFileInfo(QStringLiteral(KORUBERA_CHROMIUM)).isExecutable())
      << "Debian's chromium is needed (scripts/install-deps.sh installs it)";
  ASSERT_TRUE(npmModulesReady(QStringLiteral(KORUBERA_NPM_DIR)));

  QList<BookRow> rows;
  for (int i = 1; i <= 3; ++i)
    rows.append(
        {i, QStringLiteral("問題 %1 の文。長い文でも画面の幅に収まって折り返されます。").arg(i),
         QStringLiteral("正しい答え %1").arg(i), QStringLiteral("違う答え A%1").arg(i),
         QStringLiteral("違う答え B%1").arg(i), QStringLiteral("解説 %1").arg(i)});
  ClassroomClient teacher(teacher_);
  teacher.publishBook(QStringLiteral("理科"), rows);
  teacher.publishBook(QStringLiteral("小テスト"), rows.mid(0, 2));
  ASSERT_TRUE(teacher.openTest(QStringLiteral("小テスト")));
  // A name that answered "理科" a month ago: all three questions are due.
  const qint64 daily = ClassroomClient(learner_).registerUser(QStringLiteral("ブラウザ 復習"));
  PgConnection admin(admin_);
  for (qint64 question = 1; question <= 3; ++question)
    keepPastAnswer(admin, daily, QStringLiteral("理科"), question,
                   QDateTime::currentDateTime().addDays(-30), true);

  const int port = freePort();
  QProcess service;
  service.setReadChannel(QProcess::StandardError);
  service.start(QStringLiteral(KORUBERA_WEB),
                {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port),
                 QStringLiteral("--connection"), learner_});
  ASSERT_TRUE(service.waitForStarted(5000));
  QByteArray said;
  while (!said.contains("http://") && service.waitForReadyRead(20000)) said += service.readAll();
  ASSERT_TRUE(said.contains("http://127.0.0.1:")) << said.toStdString();

  // A new, empty Chromium profile; the second step finds the cookies the first left.
  QTemporaryDir profile;
  ASSERT_TRUE(profile.isValid());
  const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
  EXPECT_TRUE(runBrowser(base, profile.path(), QStringLiteral("quiz")));
  teacher.closeTest(QStringLiteral("小テスト"));
  EXPECT_TRUE(runBrowser(base, profile.path(), QStringLiteral("review")));

  // The teacher sees the three quizzes; the practices stored nothing.
  EXPECT_EQ(teacher.results(QStringLiteral("理科"), ResultOrder::ByRate).size(), 3);
  EXPECT_EQ(teacher.results(QStringLiteral("小テスト"), ResultOrder::ByRate).size(), 1);

  service.terminate();
  EXPECT_TRUE(service.waitForFinished(10000));
}
