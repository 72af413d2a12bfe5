// A whole web quiz in a real Chromium (Debian's), by mouse, by keys and with
// JavaScript off, with axe-core on every page: browser-quiz.cjs drives it
// through the DevTools protocol with puppeteer-core, which this test installs
// with npm into the build tree the first time.
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include "ClassroomClient.h"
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

}  // namespace

class WebChromium : public ServerTest {};

TEST_F(WebChromium, WholeQuizByMouseByKeysAndWithoutScriptPassesAxeOnEveryPage) {
  ASSERT_TRUE(QFileInfo(QStringLiteral(KORUBERA_CHROMIUM)).isExecutable())
      << "Debian's chromium is needed (scripts/install-deps.sh installs it)";
  ASSERT_TRUE(npmModulesReady(QStringLiteral(KORUBERA_NPM_DIR)));

  QList<BookRow> rows;
  for (int i = 1; i <= 3; ++i)
    rows.append(
        {i, QStringLiteral("問題 %1 の文。長い文でも画面の幅に収まって折り返されます。").arg(i),
         QStringLiteral("正しい答え %1").arg(i), QStringLiteral("違う答え A%1").arg(i),
         QStringLiteral("違う答え B%1").arg(i), QStringLiteral("解説 %1").arg(i)});
  ClassroomClient(teacher_).publishBook(QStringLiteral("理科"), rows);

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

  QTemporaryDir profile;  // a new, empty Chromium profile
  ASSERT_TRUE(profile.isValid());
  QProcess node;
  node.setProcessChannelMode(QProcess::MergedChannels);
  node.start(
      QStringLiteral("node"),
      {QStringLiteral(KORUBERA_BROWSER_SCRIPT), QStringLiteral("http://127.0.0.1:%1").arg(port),
       QStringLiteral(KORUBERA_NPM_DIR), QStringLiteral(KORUBERA_CHROMIUM), profile.path()});
  ASSERT_TRUE(node.waitForStarted(5000));
  const bool finished = node.waitForFinished(150000);
  const std::string output = node.readAll().toStdString();
  std::cout << output;
  EXPECT_TRUE(finished);
  EXPECT_EQ(node.exitCode(), 0) << output;
  if (!finished) node.kill();

  // The teacher sees the three quizzes; the practices stored nothing.
  EXPECT_EQ(ClassroomClient(teacher_).results(QStringLiteral("理科"), ResultOrder::ByRate).size(),
            3);

  service.terminate();
  EXPECT_TRUE(service.waitForFinished(10000));
}
