#include "SetupCommands.h"

#include <QFileInfo>
#include <iostream>

#include "BookPath.h"
#include "CommandRun.h"
#include "DataFolder.h"
#include "MaintenanceWord.h"
#include "SampleQuestions.h"
#include "Settings.h"
#include "StoreError.h"
#include "WordChange.h"
#include "WordInput.h"

namespace SetupCommands {
namespace {

// Finishes a change of the word that was cut off, before anything else is
// done in the folder. True when there was one.
bool finishInterruptedChange(const QString& folder, Settings& settings) {
  const std::optional<QStringList> changed = WordChange::finishInterrupted(folder, settings);
  if (!changed) return false;
  printLine(QStringLiteral("中断されていた合言葉の変更を完了しました。"));
  for (const QString& path : *changed) printLine(QStringLiteral("保護し直しました: %1").arg(path));
  return true;
}

}  // namespace

void init(const QString& folder) {
  const QString dir = QFileInfo(folder).absoluteFilePath();
  const QList<DataFolder::Question> questions = SampleQuestions::load();
  Settings settings(dataFolderSettingsFile(dir));
  finishInterruptedChange(dir, settings);
  MaintenanceWord::Stored stored = settings.storedWord();
  const bool wordIsNew = stored.hash.isEmpty();
  QByteArray nearHash;
  if (wordIsNew) {
    const QString word =
        WordInput::askNew(QStringLiteral("メンテナンス用の合言葉を決めてください: "));
    stored = MaintenanceWord::stored(word, stored.salt);
    nearHash = MaintenanceWord::nearHash(word);
  }

  const QStringList created = DataFolder::create(dir, stored.hash, questions);
  // The word is stored last: when the tables could not be made, the next run
  // asks again.
  if (wordIsNew) {
    settings.setNearWordHash(nearHash);
    settings.setStoredWord(stored);
  }

  for (const QString& path : created) printLine(QStringLiteral("作成しました: %1").arg(path));
  if (created.isEmpty()) printLine(QStringLiteral("必要なファイルはすべてそろっています。"));
  if (wordIsNew) printLine(QStringLiteral("合言葉を設定しました (%1)。").arg(settings.filePath()));
  printLine(QStringLiteral("データフォルダ: %1").arg(dir));
}

void changeWord(const QString& folder, const QStringList& books) {
  const QString dir = QFileInfo(folder).absoluteFilePath();
  Settings settings(dataFolderSettingsFile(dir));
  // Run again after being cut off, the command finishes that change and
  // asks for no word.
  if (finishInterruptedChange(dir, settings)) return;
  if (settings.wordHash().isEmpty())
    throw StoreError(
        StoreCause::NoWord,
        QStringLiteral("%1 に合言葉がありません。先に korubera-setup init %2 を実行してください。")
            .arg(settings.filePath(), dir));
  const QString current = WordInput::ask(QStringLiteral("今の合言葉: "));
  // Checked at once, before the new word is asked for.
  if (!MaintenanceWord::matches(current, settings.storedWord()))
    throw StoreError(StoreCause::WrongWord, QStringLiteral("合言葉が違います。"));
  const QString newWord = WordInput::askNew(QStringLiteral("新しい合言葉: "));

  const QStringList changed = DataFolder::changeWord(dir, settings, current, newWord, books);
  printLine(QStringLiteral("合言葉を変更しました。"));
  for (const QString& path : changed) printLine(QStringLiteral("保護し直しました: %1").arg(path));
}

}  // namespace SetupCommands
