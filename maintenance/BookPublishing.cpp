/*
 * Copies the current book to the classroom server and opens or closes it as a test. Each call
 * makes its own client from the teacher connection in the settings, and the server knows the book
 * by its name. Errors of the store or the server are not caught here: the caller wraps both
 * functions in guarded().
 */
#include "BookPublishing.h"

#include "AppContext.h"
#include "BookDraw.h"
#include "BookPath.h"
#include "BookRows.h"
#include "Boxes.h"
#include "ClassroomClient.h"
#include "TeacherServer.h"

namespace BookPublishing {

void publishCurrentBook(AppContext& ctx, QWidget* parent, bool asTest) {
  const CurrentBook& book = ctx.book();
  // A book chosen from the server's list has no file here to publish.
  if (book.path().isEmpty() || !book.startEnabled()) {
    Boxes::error(ctx.dialogs(), parent,
                 QStringLiteral("公開する問題集ファイルを選択してください。"));
    return;
  }
  // Read before the server is contacted, so an unreadable or empty book ends here with nothing
  // sent.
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
  // The server draws each quiz's questions as the book file says.
  const DrawSettings draw = BookDraw::read(bookTablePath(book.path()), ctx.session());
  const int count = server.publishBook(book.name(), rows, draw.count, draw.shuffled);
  QString told = QStringLiteral("問題集「%1」の %2 問を公開しました。").arg(book.name()).arg(count);
  // The test is opened by book name, so the upload has to come first. An exception here skips the
  // notice below, which reports both steps together.
  if (asTest) {
    server.openTest(book.name());
    told += QStringLiteral(
        "\nテストとして出題しました。締め切るまで、解答の正誤と解説は表示されず、"
        "一人一回だけ受けられます。");
  }
  Boxes::notice(ctx.dialogs(), parent, QStringLiteral("問題集の公開"), told);
}

void closeTestOfCurrentBook(AppContext& ctx, QWidget* parent) {
  // Only the name is required, not a path: the server finds the test by it and no file is read.
  const QString name = ctx.book().name();
  if (name.isEmpty()) {
    Boxes::error(ctx.dialogs(), parent, QStringLiteral("問題集を選択してください。"));
    return;
  }
  ClassroomClient server(TeacherServer::connectionOf(ctx.settings()));
  // Asked before the confirmation, so that the teacher is not asked to close a test that is not
  // open.
  if (!server.testOpen(name)) {
    Boxes::error(ctx.dialogs(), parent,
                 QStringLiteral("問題集「%1」はテストとして出題されていません。").arg(name));
    return;
  }
  if (!Boxes::question(ctx.dialogs(), parent,
                       QStringLiteral("問題集「%1」のテストを締め切りますか？\n"
                                      "締め切ると、受けた人の正解と解説を見られるようになり、"
                                      "これからの出題はテストではなくなります。")
                           .arg(name),
                       BoxButton::No))
    return;
  const int results = server.closeTest(name);
  Boxes::notice(
      ctx.dialogs(), parent, QStringLiteral("テストの締め切り"),
      QStringLiteral("問題集「%1」のテストを締め切りました (結果 %2 件)。").arg(name).arg(results));
}

}  // namespace BookPublishing
