// Long store work run off the window's thread: its progress window, the
// cancel button, errors carried back to the exception box, and the window's
// thread left free while the work runs.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <new>

#include "LongTask.h"
#include "ModalDriver.h"
#include "Progress.h"
#include "ScriptedDialogs.h"
#include "StoreError.h"

namespace {

class LongTaskTest : public ::testing::Test {
 protected:
  void TearDown() override { ModalDriver::closeAll(); }
  ScriptedDialogs dialogs;
  QWidget window;
};

// Work that counts up until it is cancelled, as the store's readers do.
void countUntilCancelled(Progress& progress) {
  const QDeadlineTimer deadline(20'000);
  for (qint64 done = 0; !deadline.hasExpired(); ++done) {
    progress.advance(done, 1000);
    if (progress.cancelled())
      throwStoreError(QStringLiteral("/data/q.csv"), StoreAction::Load, StoreCause::Cancelled);
    QThread::msleep(5);
  }
  throw StoreError(StoreCause::Other, QStringLiteral("never cancelled"));
}

TEST_F(LongTaskTest, ProgressShowsAndCancelStopsTheWork) {
  window.show();
  QString shownText;
  bool barMoved = false;
  ModalDriver::whenShown(QStringLiteral("LongTaskWindow"), [&](QWidget* shown) {
    shownText = shown->findChild<QLabel*>(QStringLiteral("labelText"))->text();
    auto* bar = shown->findChild<QProgressBar*>(QStringLiteral("progressBar"));
    barMoved = QTest::qWaitFor([&] { return bar->value() > 0; }, 5000);
    QTest::mouseClick(shown->findChild<QPushButton*>(QStringLiteral("buttonCancel")),
                      Qt::LeftButton);
  });
  EXPECT_EQ(
      LongTask::run(dialogs, &window, QStringLiteral("読み込んでいます..."), countUntilCancelled),
      LongTask::Outcome::Cancelled);
  EXPECT_EQ(shownText, QStringLiteral("読み込んでいます..."));
  EXPECT_TRUE(barMoved);
  EXPECT_TRUE(dialogs.messages().isEmpty()) << "a cancel is no error";
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(LongTaskTest, EscapeCancelsToo) {
  ModalDriver::whenShown(QStringLiteral("LongTaskWindow"),
                         [](QWidget* shown) { QTest::keyClick(shown, Qt::Key_Escape); });
  EXPECT_EQ(LongTask::run(dialogs, &window, QStringLiteral("..."), countUntilCancelled),
            LongTask::Outcome::Cancelled);
}

// What the work throws on its thread reaches the exception box on the
// window's, as an error of an event handler does.
TEST_F(LongTaskTest, AnErrorOfTheWorkReachesTheExceptionBox) {
  const struct {
    const char* what;
    std::function<void()> fail;
    QString message;
  } cases[] = {
      {"store error",
       [] {
         throwStoreError(QStringLiteral("/data/q.csv"), StoreAction::Load, StoreCause::TooLarge,
                         QStringLiteral("大きすぎます"));
       },
       QStringLiteral("/data/q.csv")},
      {"out of memory", [] { throw std::bad_alloc(); }, QStringLiteral("bad_alloc")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    dialogs.clear();
    // Past the quiet moment, so that the progress window is up when it fails.
    const auto work = [&](Progress&) {
      QThread::msleep(400);
      c.fail();
    };
    EXPECT_EQ(LongTask::run(dialogs, &window, QStringLiteral("..."), work),
              LongTask::Outcome::Failed);
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages()[0].icon, BoxIcon::Stop);
    EXPECT_TRUE(dialogs.messages()[0].text.contains(c.message))
        << dialogs.messages()[0].text.toStdString();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  }
}

// The work waits for ticks of a timer of the window's thread: it can end
// only when that thread goes on handling events while the work runs.
TEST_F(LongTaskTest, TheWindowsThreadGoesOnWhileTheWorkRuns) {
  std::atomic<int> ticks{0};
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(20);
  const int before = ticks;
  const auto work = [&](Progress&) {
    const QDeadlineTimer deadline(10'000);
    while (ticks < before + 10) {
      if (deadline.hasExpired())
        throw StoreError(StoreCause::Other, QStringLiteral("the window's thread was held"));
      QThread::msleep(5);
    }
  };
  EXPECT_EQ(LongTask::run(dialogs, &window, QStringLiteral("..."), work), LongTask::Outcome::Done)
      << dialogs.messageTexts().join(u'\n').toStdString();
}

TEST_F(LongTaskTest, ShortWorkEndsWithoutAWindow) {
  bool shown = false;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout,
                   [&] { shown |= QApplication::activeModalWidget() != nullptr; });
  watch.start(1);
  int result = 0;
  EXPECT_EQ(LongTask::run(dialogs, &window, QStringLiteral("..."), [&](Progress&) { result = 42; }),
            LongTask::Outcome::Done);
  QTest::qWait(20);
  EXPECT_EQ(result, 42);
  EXPECT_FALSE(shown);
}

}  // namespace
