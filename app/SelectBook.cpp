#include "SelectBook.h"

#include <QFileInfo>

#include "AppContext.h"
#include "BookPath.h"
#include "Boxes.h"
#include "Cp932.h"
#include "StoreError.h"
#include "TDatabase.h"
#include "TTable.h"

namespace {

QStringList columnNames(TDatabase& database, const QString& tableName) {
  TTable table(database);
  table.TableName = tableName;
  table.ReadOnly = true;
  table.Open();
  return table.FieldNames();
}

}  // namespace

void SelectBook(AppContext& ctx, QWidget* parent, const QString& path) {
  CurrentBook& book = ctx.book();

  // A folder or a device is no file to take, just as a missing one.
  if (!QFileInfo(path).isFile()) {
    book.show(kPleaseSelectBook, false);
    return;
  }
  // Deliberately a plain, case-sensitive comparison of the two strings.
  if (path == templatePath(ctx.exeFolder())) {
    Boxes::error(ctx.dialogs(), parent, QStringLiteral("TableDef.DBは選択できません。"));
    return;
  }

  // The results table keeps the book name in code page 932: a name it cannot
  // hold would lose every result taken on the book.
  const QString name = bookName(path);
  if (const std::optional<char32_t> bad = cp932::firstUnmappable(name)) {
    Boxes::error(ctx.dialogs(), parent,
                 QStringLiteral("この問題集は選べません。問題集名「%1」の%2")
                     .arg(name, cp932::unmappableMessage(*bad)));
    return;
  }

  book.setPath(path);
  try {
    TDatabase bookFolderDb(ctx.session());
    bookFolderDb.setPath(bookFolder(path));
    bookFolderDb.Open();
    const QByteArray password = ctx.settings().wordHash();
    if (!password.isEmpty()) ctx.session().AddPassword(password);
    TDatabase exeFolderDb(ctx.session());
    exeFolderDb.setPath(ctx.exeFolder());
    exeFolderDb.Open();

    const QStringList bookColumns = columnNames(bookFolderDb, bookTableFileName(book.name()));
    const QStringList templateColumns = columnNames(exeFolderDb, QStringLiteral("TableDef.db"));
    if (bookColumns == templateColumns) {
      book.show(book.name(), true);
    } else {
      Boxes::error(ctx.dialogs(), parent, QStringLiteral("問題集ファイルではありません。"));
      book.show(kPleaseSelectBook, false);
    }
  } catch (const StoreError&) {
    // The current book now names a file that failed to open: nothing may
    // work on it.
    book.show(kPleaseSelectBook, false);
    throw;
  }
}
