// Stores results into Krecord.DB with the code the quiz uses, one after the
// other, for the failure tests that kill it or run two of it at once.
//   result_writer <data folder> <writer number> <count>   (count 0: endless)
// Result n has UserID = the writer number, BookName "writer<number>" and
// Rate = n; n is printed on its own line once its row has been posted.
#include <QDateTime>
#include <QString>
#include <cstdio>
#include <cstdlib>

#include "ResultStore.h"
#include "StoreError.h"
#include "TSession.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: result_writer <data folder> <writer number> <count>\n");
    return 2;
  }
  const QString folder = QString::fromLocal8Bit(argv[1]);
  const qint64 writer = std::atoll(argv[2]);
  const long long count = std::atoll(argv[3]);
  const QString bookName = QStringLiteral("writer%1").arg(writer);

  TSession session;
  try {
    for (long long n = 1; count == 0 || n <= count; ++n) {
      storeResult(session, folder, writer, bookName, double(n), QDateTime::currentDateTime());
      std::printf("%lld\n", n);
      std::fflush(stdout);
    }
  } catch (const StoreError& error) {
    std::fprintf(stderr, "%s\n", error.message().toLocal8Bit().constData());
    return 1;
  }
  return 0;
}
