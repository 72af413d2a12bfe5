#include "ServerCommands.h"

#include <QFileInfo>
#include <iostream>

#include "BookPath.h"
#include "FolderImport.h"
#include "PgConnection.h"
#include "ServerError.h"
#include "ServerSchema.h"
#include "Settings.h"

namespace ServerCommands {
namespace {

void print(const QString& text) { std::cout << text.toStdString() << '\n'; }

}  // namespace

void serverInit(const QString& connection) {
  PgConnection admin(connection);
  const ServerSchema::Installed installed = ServerSchema::install(admin);
  if (installed.from == installed.to)
    print(QStringLiteral("サーバーのデータベースは最新の形式 %1 です。").arg(installed.to));
  else if (installed.from == 0)
    print(QStringLiteral("サーバーのデータベースを準備しました (形式 %1)。").arg(installed.to));
  else
    print(QStringLiteral("サーバーのデータベースを形式 %1 から %2 に更新しました。")
              .arg(installed.from)
              .arg(installed.to));
  print(
      QStringLiteral("ロール korubera_learner と korubera_teacher があります。"
                     "教室の PC のログインロールを korubera_learner に入れてください。"));
}

void serverImport(const QString& folder, const QString& connection) {
  const QString dir = QFileInfo(folder).absoluteFilePath();
  QString target = connection;
  if (target.isEmpty()) {
    const QString settings = dataFolderSettingsFile(dir);
    target = Settings(settings).serverConnection();
    if (target.isEmpty())
      throw ServerError(ServerCause::BadConnectionString,
                        QStringLiteral("%1 に [Server] Connection がありません").arg(settings));
  }
  PgConnection admin(target);
  const FolderImport::Report report = FolderImport::run(dir, admin);
  print(QStringLiteral("データフォルダ: %1").arg(dir));
  print(QStringLiteral("ユーザー %1 人のうち %2 人を追加しました。")
            .arg(report.usersInFolder)
            .arg(report.usersAdded));
  print(QStringLiteral("結果 %1 件のうち %2 件を追加しました (すでにあるものは追加しません)。")
            .arg(report.resultsInFolder)
            .arg(report.resultsAdded));
  if (report.resultsSkipped > 0)
    print(QStringLiteral("ユーザーか日時のない結果 %1 件は移しませんでした。")
              .arg(report.resultsSkipped));
}

}  // namespace ServerCommands
