#include "ResultKeeper.h"

#include "FieldValue.h"
#include "ResultStore.h"

namespace {

// A failure owed to one result's values, not to the table: the other
// results may still be stored.
bool concernsOnlyThisResult(const StoreError& error) {
  return error.cause() == StoreCause::Unmappable || error.cause() == StoreCause::BadValue;
}

}  // namespace

ResultKeeper::ResultKeeper(TSession& session, QString dataFolder)
    : ResultKeeper(session, dataFolder, PendingResults::inDataFolder(dataFolder),
                   PendingResults::inUserLocation(dataFolder)) {}

ResultKeeper::ResultKeeper(TSession& session, QString dataFolder, PendingResults inDataFolder,
                           PendingResults inUserLocation)
    : session_(session),
      dataFolder_(std::move(dataFolder)),
      inDataFolder_(std::move(inDataFolder)),
      inUserLocation_(std::move(inUserLocation)) {}

std::optional<StoreError> ResultKeeper::storePending() {
  for (PendingResults* file : {&inDataFolder_, &inUserLocation_}) {
    QList<FinishedQuiz> pending;
    try {
      pending = file->load();
    } catch (const StoreError&) {
      continue;  // left as it is, for a program that can read it
    }
    QList<FinishedQuiz> stored;
    std::optional<StoreError> stopped;
    for (const FinishedQuiz& quiz : std::as_const(pending)) {
      try {
        storeFinishedQuiz(session_, dataFolder_, quiz);
        stored << quiz;
      } catch (const StoreError& error) {
        if (!concernsOnlyThisResult(error)) {
          stopped = error;
          break;
        }
      }
    }
    try {
      file->remove(stored);
    } catch (const StoreError&) {
      // The stored results stay listed; storing them again finds their rows
      // and adds none.
    }
    if (stopped) return stopped;
  }
  return std::nullopt;
}

KeptResult ResultKeeper::keep(const FinishedQuiz& quiz) {
  KeptResult kept;
  // Older results first, so that the table keeps the order they were made
  // in. When the table failed for them, it would fail for this one too.
  kept.storeError = storePending();
  if (!kept.storeError) {
    try {
      storeFinishedQuiz(session_, dataFolder_, quiz, QuizOrigin::JustFinished);
      return kept;
    } catch (const StoreError& error) {
      kept.storeError = error;
    }
  }
  try {
    inDataFolder_.add(quiz);
    kept.where = KeptResult::Where::DataFolder;
    kept.pendingFile = inDataFolder_.filePath();
    return kept;
  } catch (const StoreError& error) {
    kept.keepError = error;
  }
  try {
    inUserLocation_.add(quiz);
    kept.where = KeptResult::Where::UserLocation;
    kept.pendingFile = inUserLocation_.filePath();
  } catch (const StoreError&) {
    kept.where = KeptResult::Where::Nowhere;
  }
  return kept;
}

QString keptResultMessage(const KeptResult& kept, const FinishedQuiz& quiz) {
  if (kept.where == KeptResult::Where::Stored) return {};
  QString text = QStringLiteral("結果を保存できませんでした。\n");
  if (kept.storeError) text += kept.storeError->message() + QLatin1Char('\n');
  text += QLatin1Char('\n');
  const QString later =
      QStringLiteral("次に結果を保存するとき、またはコルベラを次に起動したときに保存します。");
  switch (kept.where) {
    case KeptResult::Where::DataFolder:
      text +=
          QStringLiteral("結果は次のファイルに預かりました。\n%1\n").arg(kept.pendingFile) + later;
      break;
    case KeptResult::Where::UserLocation:
      text +=
          QStringLiteral(
              "データフォルダーには預けられないため (%1)、結果は次のファイルに預かりました。\n%2\n")
              .arg(kept.keepError ? kept.keepError->message() : QString(), kept.pendingFile) +
          later;
      break;
    case KeptResult::Where::Nowhere:
      text += QStringLiteral(
                  "結果を預けることもできませんでした (%1)。\nこの結果は残りません: "
                  "ユーザー番号 %2、問題集 %3、正解率 %4%、実施日時 %5")
                  .arg(kept.keepError ? kept.keepError->message() : QString(),
                       QString::number(quiz.userId), quiz.bookName, QString::number(quiz.rate),
                       FieldValue::dateTimeText(quiz.finishedAt));
      break;
    case KeptResult::Where::Stored:
      break;
  }
  return text;
}
