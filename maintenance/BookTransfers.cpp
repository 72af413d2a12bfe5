#include "BookTransfers.h"

#include <QDir>
#include <QFileInfo>

#include "AppContext.h"
#include "BookCheckWindow.h"
#include "BookFileChoice.h"
#include "BookPath.h"
#include "Boxes.h"
#include "Guarded.h"
#include "ImportDialog.h"
#include "LongTask.h"
#include "OldDataFolder.h"
#include "QuestionFormats.h"
#include "SelectBook.h"
#include "Settings.h"
#include "WriteTarget.h"

namespace BookTransfers {
namespace {

// The folder dialogs start in: the current book's, or the data folder.
QString workFolder(AppContext& ctx) {
  return ctx.book().path().isEmpty() ? ctx.exeFolder() : bookFolder(ctx.book().path());
}

// The template and the books open with the maintenance word's hash; only
// choosing a book registers it, and the current book may have failed to open.
void registerWord(AppContext& ctx) {
  const QByteArray hash = ctx.settings().wordHash();
  if (!hash.isEmpty()) ctx.session().AddPassword(hash);
}

}  // namespace

void importQuestions(AppContext& ctx, QWidget* parent) {
  FileRequest request;
  request.filter = bookFileFilter();
  request.initialFolder = workFolder(ctx);
  const std::optional<QString> file = ctx.dialogs().openFile(parent, request);
  if (!file) return;
  registerWord(ctx);

  const QFileInfo info(*file);
  const QString newBook = QDir(info.absolutePath()).filePath(info.completeBaseName() + ".kqb");
  // Rows are appended only to a book that was accepted as the current one.
  const QString currentBook = ctx.book().startEnabled() ? ctx.book().path() : QString();
  ImportDialog dialog(ctx, *file, currentBook, newBook, parent);
  if (!dialog.load()) return;
  if (dialog.exec() != QDialog::Accepted || !dialog.madeNewBook()) return;
  guarded(ctx.dialogs(), parent, [&] { SelectBook(ctx, parent, dialog.writtenBook()); });
}

void exportQuestions(AppContext& ctx, QWidget* parent) {
  const std::optional<BookTarget> target = chooseBookTarget(
      ctx.dialogs(), parent, workFolder(ctx), ctx.book().name() + QStringLiteral(".csv"));
  if (!target) return;
  registerWord(ctx);
  QuestionFormats::Written written;
  if (!guarded(ctx.dialogs(), parent, [&] {
        WriteTarget(ctx.exeFolder(), ctx.settings().filePath())
            .require(target->path, {ctx.book().path()});
        written = QuestionFormats::toFile(ctx.book().path(), ctx.session(), target->path,
                                          target->format, target->encoding);
      }))
    return;
  QString notice = QStringLiteral("%1 問を %2 に書き出しました。")
                       .arg(written.count)
                       .arg(QDir::toNativeSeparators(target->path));
  for (const QString& note : written.notes) notice += u'\n' + note;
  Boxes::notice(ctx.dialogs(), parent, Boxes::kAppTitle, notice);
}

void importOldFolder(AppContext& ctx, QWidget* parent) {
  FileRequest request;
  request.folder = true;
  request.initialFolder = workFolder(ctx);
  const std::optional<QString> oldFolder = ctx.dialogs().openFile(parent, request);
  if (!oldFolder) return;
  registerWord(ctx);
  OldDataFolder::Report report;
  // Taken here: the work runs on another thread and touches no shared state.
  const QString dataFolder = ctx.exeFolder();
  const QString bookFolder = workFolder(ctx);
  const QByteArray password = ctx.settings().wordHash();
  const LongTask::Outcome outcome = LongTask::run(
      ctx.dialogs(), parent, QStringLiteral("旧形式のデータを取り込んでいます..."),
      [&](Progress& progress) {
        // A cancel stops the conversion with nothing written while it reads
        // and makes books; once users are being written it finishes them
        // and their results, so none is left without the other.
        report = OldDataFolder::convert(*oldFolder, dataFolder, bookFolder, password, progress);
      });
  if (outcome != LongTask::Outcome::Done) return;
  Boxes::notice(ctx.dialogs(), parent, Boxes::kAppTitle,
                QStringLiteral("旧形式のデータを取り込みました。\n") +
                    OldDataFolder::describe(report).join(QLatin1Char('\n')));
}

void checkBook(AppContext& ctx, QWidget* parent) {
  registerWord(ctx);
  BookCheckWindow window(ctx, parent);
  if (window.check(ctx.book().path())) window.exec();
}

}  // namespace BookTransfers
