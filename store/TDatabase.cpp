/*
 * Marks the connection open once its path is set and names an existing folder; a failed check
 * leaves open_ as it was.
 */
#include "TDatabase.h"

#include <QFileInfo>

#include "SqliteDb.h"

void TDatabase::Open() {
  if (path_.isEmpty())
    throwStoreError(QStringLiteral("(フォルダー未指定)"), StoreAction::Open, StoreCause::Missing,
                    QStringLiteral("フォルダーが指定されていません"));
  if (!QFileInfo(path_).isDir())
    throwStoreError(path_, StoreAction::Open, StoreCause::Missing,
                    QStringLiteral("フォルダーがありません"));
  open_ = true;
}
