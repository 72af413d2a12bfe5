#include "ResultKeeper.h"

#include <QSet>

#include "BookPath.h"
#include "FieldValue.h"
#include "FolderTable.h"
#include "Rate.h"
#include "ResultCheck.h"
#include "ResultStore.h"
#include "TTable.h"
#include "TableLayout.h"

namespace {

// Pending results stored in one transaction each: a transaction per result
// costs a sync of the disk each, which made 20,000 results take a minute.
constexpr qsizetype kBatchSize = 500;

// A failure owed to one result's values, not to the table: the other
// results may still be stored.
bool concernsOnlyThisResult(const StoreError& error) {
  return error.cause() == StoreCause::Unmappable || error.cause() == StoreCause::BadValue;
}

// `quiz` with the rate its kept answers give, when it kept them: a rate in
// the file that contradicts them is not what the quiz taker was shown.
FinishedQuiz withRateOfItsAnswers(FinishedQuiz quiz) {
  if (quiz.answers.isEmpty()) return quiz;
  qint64 right = 0;
  for (const KeptAnswer& answer : std::as_const(quiz.answers))
    right += answer.choice == AnswerKind::Right ? 1 : 0;
  quiz.rate = quizRate(right, quiz.answers.size() - right);
  return quiz;
}

// Every UserID of the data folder's Kuser.DB.
QSet<qint64> knownUsers(TSession& session, const QString& dataFolder) {
  FolderTable users(session, dataFolder, DataFiles::kUser, FolderTable::Access::ReadOnly);
  QSet<qint64> ids;
  for (TTable& table = users.table(); !table.IsEmpty() && !table.Eof(); table.Next())
    ids.insert(table.AsInteger(Col::UserID));
  return ids;
}

QString describeResult(const FinishedQuiz& quiz) {
  return QStringLiteral("ユーザー番号 %1、問題集 %2、正解率 %3%、実施日時 %4")
      .arg(QString::number(quiz.userId), quiz.bookName, QString::number(quiz.rate),
           FieldValue::dateTimeText(quiz.finishedAt));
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
    if (pending.isEmpty()) continue;
    QSet<qint64> users;
    try {
      users = knownUsers(session_, dataFolder_);
    } catch (const StoreError& error) {
      return error;  // all stay pending
    }

    // What the file holds, and what is stored for it.
    QList<FinishedQuiz> kept, toStore, refused;
    QStringList reasons;  // of those refused
    for (const FinishedQuiz& quiz : std::as_const(pending)) {
      const FinishedQuiz checked = withRateOfItsAnswers(quiz);
      const QString problem =
          ResultCheck::problem(checked.rate, checked.finishedAt, users.contains(checked.userId));
      if (problem.isEmpty()) {
        kept << quiz;
        toStore << checked;
      } else {
        refused << quiz;
        reasons << describeResult(quiz) + QStringLiteral(": ") + problem;
      }
    }

    QList<FinishedQuiz> done;  // stored now, or found stored already
    std::optional<StoreError> stopped;
    for (qsizetype start = 0; start < toStore.size() && !stopped; start += kBatchSize) {
      const QList<FinishedQuiz> batch = toStore.mid(start, kBatchSize);
      try {
        storeFinishedQuizzes(session_, dataFolder_, batch);
        done << kept.mid(start, kBatchSize);
        continue;
      } catch (const StoreError& error) {
        if (!concernsOnlyThisResult(error)) {
          stopped = error;
          break;
        }
      }
      // One result's value failed the batch: each is stored alone, so that
      // the others are not held back by it. It stays pending.
      for (qsizetype i = 0; i < batch.size(); ++i) {
        try {
          storeFinishedQuiz(session_, dataFolder_, batch[i]);
          done << kept[start + i];
        } catch (const StoreError& error) {
          if (!concernsOnlyThisResult(error)) {
            stopped = error;
            break;
          }
        }
      }
    }

    // Refused entries are moved aside before they leave the pending file,
    // so that a failure or a kill in between loses none of them.
    if (!refused.isEmpty()) {
      try {
        // A kill after the move and before the pending file changed left
        // some there already.
        PendingResults aside = file->setAside();
        const QList<FinishedQuiz> there = aside.load();
        QList<FinishedQuiz> moving;
        for (const FinishedQuiz& quiz : std::as_const(refused))
          if (!there.contains(quiz)) moving << quiz;
        aside.add(moving);
        done << refused;
        setAside_ << reasons;
        setAsideFile_ = aside.filePath();
      } catch (const StoreError&) {
        // They stay pending, and are looked at again next time.
      }
    }
    try {
      file->remove(done);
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
  kept.setAside = setAside_;
  kept.setAsideFile = setAsideFile_;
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

QString setAsideMessage(const QStringList& setAside, const QString& file) {
  if (setAside.isEmpty()) return {};
  return QStringLiteral(
             "預かっていた結果のうち %1 "
             "件は、ありえない値のため保存せず、次のファイルに移しました。\n"
             "%2\n\n")
             .arg(setAside.size())
             .arg(file) +
         setAside.join(QLatin1Char('\n'));
}
