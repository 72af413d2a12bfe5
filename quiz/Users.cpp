#include "Users.h"

#include "FolderTable.h"
#include "StoreError.h"
#include "TableLayout.h"
#include "TextRules.h"

namespace {

// The user table's index on UserName, used for the lookup by name.
const QString kUserNameIndex = QStringLiteral("UserName");

}  // namespace

qint64 userIdFor(TSession& session, const QString& dataFolder, const QString& name) {
  // The login refuses such names first; this keeps every other way in honest.
  if (const auto bad = TextRules::firstForbidden(name, TextRules::LineBreaks::Refused))
    throw StoreError(StoreCause::Refused, TextRules::forbiddenMessage(bad->character));
  FolderTable opened(session, dataFolder, QStringLiteral("KUSER.DB"), FolderTable::Access::Editable,
                     kUserNameIndex);
  TTable& users = opened.table();
  users.SetKey();
  users.SetKeyField(Col::UserName, name);
  if (!users.GotoKey()) {
    users.Insert();
    users.SetField(Col::UserName, name);
    users.Post();
  }
  return users.AsInteger(0);
}
