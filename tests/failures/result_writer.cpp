// Stores results into Krecord.DB with the code the quiz uses, one after the
// other, for the failure tests that kill it, run two of it at once or run it
// while another program shows a report.
//   result_writer [--keep] [--answers <n>] [--kill-at <k>]
//                 <data folder> <writer number> <count> [<user name>]
// (count 0: endless). Result n has UserID = the writer number, BookName
// "writer<number>" and Rate = n; n is printed on its own line once its row
// has been posted. With --keep, each result goes through the rule the quiz
// window follows: what cannot be stored is kept pending. With --answers,
// each result has that many answers (writerAnswer below), stored with it.
// With --kill-at, the writer kills itself (SIGKILL) just before the k-th
// change SQLite makes to a file. With a user name, the name is registered in
// Kuser.DB first, as the login does, and "user" is printed.
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <cstdio>
#include <cstdlib>

#include "KillingVfs.h"
#include "ResultKeeper.h"
#include "ResultStore.h"
#include "StoreError.h"
#include "TSession.h"
#include "TableCheck.h"
#include "Users.h"

int main(int argc, char** argv) {
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  bool keep = false;
  int answers = 0;
  while (!args.isEmpty() && args.front().startsWith(QStringLiteral("--"))) {
    const QString option = args.takeFirst();
    if (option == QStringLiteral("--keep")) {
      keep = true;
    } else if (option == QStringLiteral("--answers") && !args.isEmpty()) {
      answers = args.takeFirst().toInt();
    } else if (option == QStringLiteral("--kill-at") && !args.isEmpty()) {
      killBeforeFileChange(args.takeFirst().toLongLong());
    } else {
      args.clear();
    }
  }
  if (args.size() != 3 && args.size() != 4) {
    std::fprintf(stderr,
                 "usage: result_writer [--keep] [--answers <n>] [--kill-at <k>] <data folder> "
                 "<writer number> <count> [<user>]\n");
    return 2;
  }
  const QString folder = args[0];
  const qint64 writer = args[1].toLongLong();
  const long long count = args[2].toLongLong();
  const QString bookName = QStringLiteral("writer%1").arg(writer);

  TSession session;
  try {
    if (args.size() == 4) {
      userIdFor(session, folder, args[3]);
      std::printf("user\n");
      std::fflush(stdout);
    }
    ResultKeeper keeper(session, folder);
    for (long long n = 1; count == 0 || n <= count; ++n) {
      FinishedQuiz quiz{writer, bookName, double(n), QDateTime::currentDateTime(), {}};
      for (int i = 1; i <= answers; ++i) quiz.answers << TableCheck::writerAnswer(writer, n, i);
      if (!keep) {
        storeFinishedQuiz(session, folder, quiz);
      } else if (const KeptResult kept = keeper.keep(quiz);
                 kept.where == KeptResult::Where::Nowhere) {
        std::fprintf(stderr, "%s\n", keptResultMessage(kept, quiz).toLocal8Bit().constData());
        return 1;
      }
      std::printf("%lld\n", n);
      std::fflush(stdout);
    }
  } catch (const StoreError& error) {
    std::fprintf(stderr, "%s\n", error.message().toLocal8Bit().constData());
    return 1;
  }
  return 0;
}
