#include "BookPublishing.h"

#include "AppContext.h"
#include "BookRows.h"
#include "Boxes.h"
#include "ClassroomClient.h"
#include "TeacherServer.h"

namespace BookPublishing {

void publishCurrentBook(AppContext& ctx, QWidget* parent) {
  const CurrentBook& book = ctx.book();
  // A book chosen from the server's list has no file here to publish.
  if (book.path().isEmpty() || !book.startEnabled()) {
    Boxes::error(ctx.dialogs(), parent,
                 QStringLiteral("公開する問題集ファイルを選択してください。"));
    return;
  }
  const QList<Classroom::BookRow> rows = readBookRows(ctx.session(), book.path());
  if (rows.isEmpty()) {
    Boxes::error(ctx.dialogs(), parent, QStringLiteral("問題が作成されていません。"));
    return;
  }
  ClassroomClient server(TeacherServer::connectionOf(ctx.settings()));
  for (const Classroom::PublishedBook& published : server.listBooks()) {
    if (published.name != book.name()) continue;
    if (!Boxes::question(ctx.dialogs(), parent,
                         QStringLiteral("問題集「%1」はすでに公開されています。\n"
                                        "公開されている問題を置き換えますか？")
                             .arg(book.name()),
                         BoxButton::No))
      return;
    break;
  }
  const int count = server.publishBook(book.name(), rows);
  Boxes::notice(ctx.dialogs(), parent, QStringLiteral("問題集の公開"),
                QStringLiteral("問題集「%1」の %2 問を公開しました。").arg(book.name()).arg(count));
}

}  // namespace BookPublishing
