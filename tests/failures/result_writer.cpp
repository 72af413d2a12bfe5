// Stores results into Krecord.DB with the code the quiz uses, one after the
// other, for the failure tests that kill it, run two of it at once or run it
// while another program shows a report.
//   result_writer <data folder> <writer number> <count> [<user name>]
// (count 0: endless). Result n has UserID = the writer number, BookName
// "writer<number>" and Rate = n; n is printed on its own line once its row
// has been posted. With a user name, the name is registered in Kuser.DB
// first, as the login does, and "user" is printed.
#include <QDateTime>
#include <QString>
#include <cstdio>
#include <cstdlib>

#include "ResultStore.h"
#include "StoreError.h"
#include "TSession.h"
#include "Users.h"

int main(int argc, char** argv) {
  if (argc != 4 && argc != 5) {
    std::fprintf(stderr, "usage: result_writer <data folder> <writer number> <count> [<user>]\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  const qint64 writer = std::atoll(argv[2]);
  const long long count = std::atoll(argv[3]);
  const QString bookName = QStringLiteral("writer%1").arg(writer);

  TSession session;
  try {
    if (argc == 5) {
      userIdFor(session, folder, QString::fromLocal8Bit(argv[4]));
      std::printf("user\n");
      std::fflush(stdout);
    }
    for (long long n = 1; count == 0 || n <= count; ++n) {
      storeFinishedQuiz(session, folder,
                        FinishedQuiz{writer, bookName, double(n), QDateTime::currentDateTime()});
      std::printf("%lld\n", n);
      std::fflush(stdout);
    }
  } catch (const StoreError& error) {
    std::fprintf(stderr, "%s\n", error.message().toLocal8Bit().constData());
    return 1;
  }
  return 0;
}
