#include "Login.h"

#include "AppContext.h"
#include "BookCursor.h"
#include "Boxes.h"
#include "Cp932.h"
#include "FolderTable.h"
#include "FormQ.h"
#include "Guarded.h"
#include "MaintenanceWord.h"
#include "TableLayout.h"

namespace {

// The user table's index on UserName, used for the lookup by name.
const QString kUserNameIndex = QStringLiteral("UserName");

// The UserID of `name` in "KUSER.DB", adding the name as a new user when it
// is not there yet. The store cuts the name to the column's capacity both as
// a key and when stored, so names equal in that prefix are one user.
qint64 userIdFor(AppContext& ctx, const QString& name) {
  FolderTable opened(ctx.session(), ctx.exeFolder(), QStringLiteral("KUSER.DB"),
                     FolderTable::Access::Editable, kUserNameIndex);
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

}  // namespace

void ButtonStartClick(AppContext& ctx, QWidget* parent, TFormQ& formQ,
                      const std::function<void()>& openMaintenance) {
  InputRequest prompt;
  prompt.caption = QStringLiteral("ログイン");
  prompt.prompt = QStringLiteral("あなたの名前は？");
  prompt.maxBytes = 255;
  const std::optional<QString> typed = ctx.dialogs().input(parent, prompt);
  if (!typed) return;

  // The whole text exactly as typed, letter case and spaces included.
  if (MaintenanceWord::matches(*typed, ctx.settings().wordHash())) {
    openMaintenance();
    return;
  }

  // Anything else is the user name as typed; an empty name is a name too.
  const QString& name = *typed;
  if (const auto bad = cp932::firstUnmappable(name)) {
    Boxes::error(ctx.dialogs(), parent, cp932::unmappableMessage(*bad));
    return;
  }

  bool startQuiz = false;
  guarded(ctx.dialogs(), parent, [&] {
    {
      BookCursor book(ctx.session(), ctx.book().path(), ctx.book().name());
      if (book.table().IsEmpty()) {
        Boxes::error(ctx.dialogs(), parent, QStringLiteral("問題が作成されていません。"));
        return;
      }
    }  // the book is closed again before the user table is opened
    ctx.setCurrentUserId(userIdFor(ctx, name));
    startQuiz = true;
  });
  if (startQuiz) formQ.exec();
}
