#pragma once

#include <QDateTime>
#include <QObject>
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
// server/sql/005_live.sql, 007_announce.sql and 009_announce_rarely.sql),
// and when a learner's client announces that a quiz of the book changed,
// reads every quiz of the book that may have changed through the teacher's
// views. The server announces a book at most every 100 ms, leaving out the
// answers recorded meanwhile, so the listener never reads only the quiz
// announced. Announcements are gathered: the first one waits
// gatherInterval() for those that follow, one reading takes in everything
// new, and a reading prompted by an announcement or that found something
// new is followed by one more a gathering interval later, which brings the
// answers left unannounced.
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
  // How many times what changed was read after announcements (the
  // following readings included).
  int changeReadings() const { return changeReadings_; }

  std::chrono::milliseconds retryInterval() const { return retryInterval_; }
  void setRetryInterval(std::chrono::milliseconds interval) { retryInterval_ = interval; }
  // How often the watch is renewed and what changed unannounced is read.
  std::chrono::milliseconds renewalInterval() const { return renewalInterval_; }
  void setRenewalInterval(std::chrono::milliseconds interval) { renewalInterval_ = interval; }
  // How long the first announcement waits for others before they are
  // read, and the wait before a following reading. Not below the server's
  // 100 ms between announcements of a book.
  std::chrono::milliseconds gatherInterval() const;
  void setGatherInterval(std::chrono::milliseconds interval);

 signals:
  // The state changed (a full reading or quizzes read again).
  void changed();
  // connected() or problem() changed.
  void connectionChanged();

 private:
  void connectAndRead();
  // Notes an announcement of the book; the first one starts the wait.
  void takeAnnouncements();
  void readChanges();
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
  int changeReadings_ = 0;
  bool announced_ = false;  // an announcement not read yet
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
