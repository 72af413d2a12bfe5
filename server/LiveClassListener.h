#pragma once

#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUuid>
#include <chrono>
#include <memory>

#include "LiveClass.h"

class PgConnection;
class QSocketNotifier;

// Keeps a Live::ClassState of one published book up to date without asking
// the server again and again: it LISTENs on korubera_live (see
// server/sql/005_live.sql and 007_announce.sql), and when a learner's
// client announces that a quiz of the book changed, reads that quiz again
// through the teacher's views. A class answering together announces
// hundreds of answers a second, so announcements are gathered: the first
// one waits gatherInterval() for those that follow, and one reading takes
// in every quiz announced meanwhile.
//
// When the connection breaks, connected() turns false with the cause in
// problem(), and it connects again every retryInterval(); once back, it
// listens first and then reads the whole state once, so nothing recorded
// while it was away is missed and nothing is counted twice.
class LiveClassListener : public QObject {
  Q_OBJECT

 public:
  static constexpr const char* kChannel = "korubera_live";

  // Quizzes of `bookName` started at `since` or later.
  LiveClassListener(QString connectionString, QString bookName, QDateTime since,
                    QObject* parent = nullptr);
  ~LiveClassListener() override;

  // Connects, listens and reads the state; on failure it keeps trying.
  void start();

  const Live::ClassState& state() const { return state_; }
  bool connected() const;
  // Why the connection is down, in Japanese; empty while connected.
  const QString& problem() const { return problem_; }
  // The present moment by the server's clock, which the quizzes' times use.
  QDateTime serverNow() const;
  // How many times the whole state was read (at the start and after each
  // reconnection).
  int fullReadings() const { return fullReadings_; }
  // How many times announced quizzes were read.
  int announcedReadings() const { return announcedReadings_; }

  std::chrono::milliseconds retryInterval() const { return retryInterval_; }
  void setRetryInterval(std::chrono::milliseconds interval) { retryInterval_ = interval; }
  // How often the watch is renewed and what changed unannounced is read.
  std::chrono::milliseconds renewalInterval() const { return renewalInterval_; }
  void setRenewalInterval(std::chrono::milliseconds interval) { renewalInterval_ = interval; }
  // How long the first announcement waits for others before they are read.
  std::chrono::milliseconds gatherInterval() const;
  void setGatherInterval(std::chrono::milliseconds interval);

 signals:
  // The state changed (a full reading or quizzes read again).
  void changed();
  // connected() or problem() changed.
  void connectionChanged();

 private:
  void connectAndRead();
  // Keeps what was announced; the first announcement starts the wait.
  void takeAnnouncements();
  void readAnnounced();
  void drop(const QString& cause);
  void renewWatch();

  QString connectionString_;
  QString bookName_;
  QDateTime since_;
  std::unique_ptr<PgConnection> connection_;
  std::unique_ptr<QSocketNotifier> notifier_;
  Live::ClassState state_;
  QString problem_;
  qint64 clockOffsetMs_ = 0;  // the server's clock minus ours
  int fullReadings_ = 0;
  int announcedReadings_ = 0;
  QSet<qint64> announced_;  // quizzes announced and not read yet
  QTimer gather_;
  std::chrono::milliseconds retryInterval_{1000};
  QTimer retry_;
  // The server announces a book only while a window watches it; the watch
  // is renewed on this timer, and ends by itself if it is not. Each renewal
  // also reads what changed without being announced.
  QUuid watcher_ = QUuid::createUuid();
  QTimer watch_;
  std::chrono::milliseconds renewalInterval_{30000};
};
