// A Qt generic plugin that measures an unchanged program from inside. Loaded
// by Qt itself when QT_QPA_GENERIC_PLUGINS names it, it waits for the first
// paint of a top-level window; once the event loop has nothing left to do
// after it (a zero-timer), it writes the monotonic time, the process's
// memory and the class of that window to the file named by
// KORUBERA_BENCH_PROBE_OUT and ends the process
// at once, without running the program's own shutdown.
#include <unistd.h>

#include <QEvent>
#include <QFile>
#include <QGenericPlugin>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

#include "BenchStats.h"
#include "ProcMemory.h"

namespace {

class IdleReporter : public QObject {
 public:
  explicit IdleReporter(QString outFile) : outFile_(std::move(outFile)) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!armed_ && event->type() == QEvent::Paint && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->isWindow()) {
      armed_ = true;
      window_ = watched->metaObject()->className();
      // Runs after the paint and everything already queued behind it.
      QTimer::singleShot(0, this, &IdleReporter::report);
    }
    return false;
  }

 private:
  void report() {
    const qint64 idleNs = Bench::monotonicNs();
    QFile out(outFile_);
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
      out.write("idleNs=" + QByteArray::number(idleNs) + ' ' + ProcMemory::own().toLine() +
                " window=" + window_ + '\n');
      out.close();
    }
    _exit(0);
  }

  QString outFile_;
  QByteArray window_;  // class of the window painted first
  bool armed_ = false;
};

}  // namespace

class IdleProbePlugin : public QGenericPlugin {
  Q_OBJECT
  Q_PLUGIN_METADATA(IID QGenericPluginFactoryInterface_iid FILE "probe.json")

 public:
  QObject* create(const QString&, const QString&) override {
    auto* reporter = new IdleReporter(qEnvironmentVariable("KORUBERA_BENCH_PROBE_OUT"));
    qApp->installEventFilter(reporter);
    return reporter;
  }
};

#include "IdleProbe.moc"
