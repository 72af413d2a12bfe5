#include "LongTask.h"

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>
#include <exception>
#include <memory>

#include "Boxes.h"
#include "Progress.h"
#include "StoreError.h"

namespace LongTask {
namespace {

// Work that ends within this is waited for without a window, so that short
// work does not flash one; the window's thread is held no longer than this.
constexpr unsigned long kQuietMs = 250;
// How often the window reads the progress.
constexpr int kRefreshMs = 100;
// The bar's steps.
constexpr int kBarSteps = 1000;

// The work's progress, written by the worker and read by the window.
class SharedProgress final : public Progress {
 public:
  void advance(qint64 done, qint64 total) override {
    done_.store(done, std::memory_order_relaxed);
    total_.store(total, std::memory_order_relaxed);
  }
  bool cancelled() const override { return cancelled_.load(); }

  void cancel() { cancelled_.store(true); }
  qint64 done() const { return done_.load(std::memory_order_relaxed); }
  qint64 total() const { return total_.load(std::memory_order_relaxed); }

 private:
  std::atomic<qint64> done_{0};
  std::atomic<qint64> total_{0};
  std::atomic<bool> cancelled_{false};
};

// The modal window shown while the work runs. It closes when the work has
// ended, never before: cancelling only asks the work to stop.
class ProgressWindow : public QDialog {
 public:
  ProgressWindow(QWidget* parent, const QString& text, SharedProgress& progress)
      : QDialog(parent), progress_(progress) {
    setObjectName(QStringLiteral("LongTaskWindow"));
    setWindowTitle(Boxes::kAppTitle);
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    label_ = new QLabel(text, this);
    label_->setObjectName(QStringLiteral("labelText"));
    bar_ = new QProgressBar(this);
    bar_->setObjectName(QStringLiteral("progressBar"));
    bar_->setMinimumWidth(320);
    cancel_ = new QPushButton(QStringLiteral("キャンセル"), this);
    cancel_->setObjectName(QStringLiteral("buttonCancel"));
    layout->addWidget(label_);
    layout->addWidget(bar_);
    layout->addWidget(cancel_, 0, Qt::AlignRight);
    connect(cancel_, &QPushButton::clicked, this, &ProgressWindow::reject);
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &ProgressWindow::refresh);
    timer->start(kRefreshMs);
    refresh();
  }

  // Esc, the close box and the button.
  void reject() override {
    progress_.cancel();
    label_->setText(QStringLiteral("取り消しています..."));
    cancel_->setEnabled(false);
  }

 private:
  void refresh() {
    const qint64 total = progress_.total();
    if (total <= 0) {
      bar_->setRange(0, 0);  // busy, amount unknown
      return;
    }
    bar_->setRange(0, kBarSteps);
    bar_->setValue(static_cast<int>(std::min(progress_.done(), total) * kBarSteps / total));
  }

  SharedProgress& progress_;
  QLabel* label_;
  QProgressBar* bar_;
  QPushButton* cancel_;
};

}  // namespace

Outcome run(Dialogs& dialogs, QWidget* parent, const QString& text,
            const std::function<void(Progress&)>& work) {
  SharedProgress progress;
  std::exception_ptr error;
  std::unique_ptr<QThread> thread(QThread::create([&] {
    try {
      work(progress);
    } catch (...) {
      error = std::current_exception();
    }
  }));
  thread->start();
  if (!thread->wait(kQuietMs)) {
    ProgressWindow window(parent, text, progress);
    // Queued to this thread: the window closes once the work has ended.
    QObject::connect(thread.get(), &QThread::finished, &window, &QDialog::accept);
    if (!thread->isFinished()) window.exec();
    thread->wait();
  }
  if (!error) return Outcome::Done;
  try {
    std::rethrow_exception(error);
  } catch (const StoreError& e) {
    if (e.cause() == StoreCause::Cancelled) return Outcome::Cancelled;
    Boxes::exception(dialogs, parent, e.message());
  } catch (const std::exception& e) {  // out of memory and the like
    Boxes::exception(dialogs, parent, QString::fromLocal8Bit(e.what()));
  } catch (...) {
    Boxes::exception(dialogs, parent, QStringLiteral("予期しないエラーで中断しました"));
  }
  return Outcome::Failed;
}

}  // namespace LongTask
