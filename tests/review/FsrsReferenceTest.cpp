// Our FSRS-6 against the open-spaced-repetition project's ts-fsrs: the same
// review histories replayed through both give the same stability,
// difficulty, retrievability and interval. ts-fsrs keeps 8 decimals of each
// value it returns, so the tolerances are a little above what that rounding
// adds up to over a long history.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <random>

#include "Fsrs.h"

namespace {

constexpr double kStabilityRelative = 1e-6;
constexpr double kStabilityAbsolute = 1e-7;  // for stabilities of a few hundredths of a day
constexpr double kDifficultyAbsolute = 1e-6;
constexpr double kRetrievabilityAbsolute = 1e-6;
// Intervals are whole days and must be equal, unless the stability lies
// within the rounding of ts-fsrs of a half day, where either day is right.
constexpr double kHalfDayMargin = 1e-5;

struct Step {
  int days;  // since the previous review
  int grade;
};
using History = QList<Step>;

bool npmModulesReady(const QString& folder) {
  if (QFileInfo::exists(folder + QStringLiteral("/node_modules/ts-fsrs/package.json"))) return true;
  QDir().mkpath(folder);
  QProcess npm;
  npm.setProcessChannelMode(QProcess::MergedChannels);
  npm.start(QStringLiteral("npm"),
            {QStringLiteral("install"), QStringLiteral("--no-audit"), QStringLiteral("--no-fund"),
             QStringLiteral("--prefix"), folder, QStringLiteral("ts-fsrs@5")});
  if (!npm.waitForFinished(240000) || npm.exitCode() != 0) {
    ADD_FAILURE() << "npm install failed: " << npm.readAll().toStdString();
    return false;
  }
  return true;
}

// Histories picked to reach every branch: first reviews of each grade,
// same-day reviews, lapses after short and very long gaps, difficulty held
// at 10 by many lapses and at 1 by many Easy, stability run up to the
// maximum interval, and the answers a quiz gives (Good and Again only).
QList<History> chosenHistories() {
  return {
      {{0, 3}},
      {{0, 1}},
      {{0, 2}},
      {{0, 4}},
      {{0, 3}, {0, 3}, {0, 1}, {0, 3}},
      {{0, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}, {2, 3}},
      {{0, 3}, {2, 3}, {6, 3}, {15, 3}, {40, 3}, {100, 1}, {1, 3}, {3, 3}},
      {{0, 3}, {3000, 1}, {0, 1}, {0, 3}, {1, 3}},
      {{0, 4}, {8, 4}, {30, 4}, {120, 4}, {500, 4}, {2000, 4}, {8000, 4}, {30000, 4}, {36500, 4}},
      {{0, 2}, {1, 2}, {2, 2}, {0, 4}, {5, 1}, {5, 2}, {5, 3}, {5, 4}},
      {{0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}},
      {{0, 3}, {365, 3}, {365, 3}, {365, 1}, {365, 3}},
  };
}

// Quiz-like histories: right or wrong, at gaps from the same day to a year,
// drawn with a fixed seed so that every run checks the same ones.
QList<History> drawnHistories() {
  std::mt19937 random(23);
  std::uniform_int_distribution<int> length(1, 30);
  std::uniform_int_distribution<int> gap(0, 60);
  std::bernoulli_distribution right(0.7), longGap(0.05);
  QList<History> histories;
  for (int h = 0; h < 200; ++h) {
    History history;
    const int n = length(random);
    for (int i = 0; i < n; ++i)
      history.append({i == 0 ? 0 : (longGap(random) ? 365 : gap(random)), right(random) ? 3 : 1});
    histories.append(history);
  }
  return histories;
}

}  // namespace

TEST(FsrsReference, ReplayedHistoriesMatchTsFsrs) {
  const QString npmDir = QStringLiteral(KORUBERA_NPM_DIR);
  ASSERT_TRUE(npmModulesReady(npmDir));
  const QList<History> histories = chosenHistories() + drawnHistories();

  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QJsonArray input;
  for (const History& history : histories) {
    QJsonArray steps;
    for (const Step& step : history)
      steps.append(
          QJsonObject{{QStringLiteral("t"), step.days}, {QStringLiteral("g"), step.grade}});
    input.append(steps);
  }
  const QString inPath = dir.filePath(QStringLiteral("in.json"));
  const QString outPath = dir.filePath(QStringLiteral("out.json"));
  QFile in(inPath);
  ASSERT_TRUE(in.open(QIODevice::WriteOnly));
  in.write(QJsonDocument(input).toJson(QJsonDocument::Compact));
  in.close();

  QProcess node;
  node.setProcessChannelMode(QProcess::MergedChannels);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("NODE_PATH"), npmDir + QStringLiteral("/node_modules"));
  node.setProcessEnvironment(env);
  node.start(QStringLiteral("node"), {QStringLiteral(KORUBERA_REFERENCE_SCRIPT), inPath, outPath});
  ASSERT_TRUE(node.waitForFinished(60000));
  ASSERT_EQ(node.exitCode(), 0) << node.readAll().toStdString();
  QFile out(outPath);
  ASSERT_TRUE(out.open(QIODevice::ReadOnly));
  const QJsonObject reference = QJsonDocument::fromJson(out.readAll()).object();

  const QJsonArray weights = reference.value(QStringLiteral("weights")).toArray();
  ASSERT_EQ(weights.size(), 21);
  for (int i = 0; i < 21; ++i)
    EXPECT_EQ(weights[i].toDouble(), Fsrs::kDefaultWeights[i]) << "w" << i;

  const QJsonArray replayed = reference.value(QStringLiteral("histories")).toArray();
  ASSERT_EQ(replayed.size(), histories.size());
  const Fsrs::Model model;
  for (qsizetype h = 0; h < histories.size(); ++h) {
    const QJsonArray theirs = replayed[h].toArray();
    ASSERT_EQ(theirs.size(), histories[h].size());
    std::optional<Fsrs::MemoryState> ours;
    for (qsizetype i = 0; i < histories[h].size(); ++i) {
      const Step step = histories[h][i];
      const QJsonObject expected = theirs[i].toObject();
      const std::string where = "history " + std::to_string(h) + ", review " + std::to_string(i);
      if (ours) {
        EXPECT_NEAR(model.retrievability(step.days, ours->stability),
                    expected.value(QStringLiteral("r")).toDouble(), kRetrievabilityAbsolute)
            << where;
      }
      ours = model.review(ours, step.days, static_cast<Fsrs::Grade>(step.grade));
      const double s = expected.value(QStringLiteral("s")).toDouble();
      EXPECT_NEAR(ours->stability, s, std::max(s * kStabilityRelative, kStabilityAbsolute))
          << where;
      EXPECT_NEAR(ours->difficulty, expected.value(QStringLiteral("d")).toDouble(),
                  kDifficultyAbsolute)
          << where;
      const int interval = expected.value(QStringLiteral("i")).toInt();
      if (std::abs(s - std::floor(s) - 0.5) > kHalfDayMargin) {
        EXPECT_EQ(model.nextInterval(ours->stability), interval) << where << " S " << s;
      } else {
        EXPECT_NEAR(model.nextInterval(ours->stability), interval, 1) << where;
      }
    }
  }
}
