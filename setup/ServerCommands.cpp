/*
 * Carries out the three commands for the classroom server, each over one PgConnection opened for
 * that run. The connection string comes from the caller; only the import can take it from the data
 * folder's settings file instead. The work on the schema, roles and rows is done by ServerSchema,
 * LoginRoles and FolderImport, while the code here checks input, fixes the order of the steps and
 * prints the outcome. Errors leave as exceptions, so the lines reporting a step appear only once
 * that step has returned.
 */
#include "ServerCommands.h"

#include <QFileInfo>

#include "BookPath.h"
#include "CommandRun.h"
#include "FolderImport.h"
#include "LoginRoles.h"
#include "PgConnection.h"
#include "ServerError.h"
#include "ServerSchema.h"
#include "Settings.h"
#include "StoreError.h"
#include "WordInput.h"

namespace ServerCommands {

void serverInit(const QString& connection) {
  PgConnection admin(connection);
  const ServerSchema::Installed installed = ServerSchema::install(admin);
  // Equal numbers are tested first, so a repeated run reports that nothing changed. After that,
  // from 0 means there was no schema before: 0 to 3 is told as prepared, 2 to 3 as updated.
  if (installed.from == installed.to)
    printLine(QStringLiteral("サーバーのデータベースは最新の形式 %1 です。").arg(installed.to));
  else if (installed.from == 0)
    printLine(QStringLiteral("サーバーのデータベースを準備しました (形式 %1)。").arg(installed.to));
  else
    printLine(QStringLiteral("サーバーのデータベースを形式 %1 から %2 に更新しました。")
                  .arg(installed.from)
                  .arg(installed.to));
  printLine(
      QStringLiteral("ロール korubera_learner と korubera_teacher があります。"
                     "ログインロールは korubera-setup server-add-login で作ってください。"));
  // Runs after install, which provides the two group roles looked up here. Logins that already
  // exist get their settings again on each run, so a changed setting reaches them without creating
  // them anew.
  for (const LoginRoles::Group group : {LoginRoles::Group::Learner, LoginRoles::Group::Teacher}) {
    const QStringList logins = LoginRoles::loginsIn(admin, group);
    printLine(QStringLiteral("%1 のログインロールに設定する値: %2")
                  .arg(LoginRoles::groupRole(group), LoginRoles::settingsText(group)));
    for (const QString& login : logins) {
      LoginRoles::applySettings(admin, login, group);
      printLine(QStringLiteral("  設定しました: %1").arg(login));
    }
    if (logins.isEmpty()) printLine(QStringLiteral("  (ログインロールはまだありません)"));
  }
}

void serverAddLogin(const QString& connection, const QString& name, const QString& groupOption) {
  LoginRoles::Group group;
  // Both accepted options set the group and anything else throws, so group has a value from here
  // on.
  if (groupOption == QLatin1String("--learner"))
    group = LoginRoles::Group::Learner;
  else if (groupOption == QLatin1String("--teacher"))
    group = LoginRoles::Group::Teacher;
  else
    throw StoreError(StoreCause::BadValue,
                     QStringLiteral("--learner か --teacher を指定してください。"));
  // The option and the name are checked before the connection is opened and before a password is
  // typed, so a mistake in the arguments costs the user nothing.
  if (!LoginRoles::validName(name))
    throw ServerError(ServerCause::BadValue,
                      QStringLiteral("ログインロールの名前「%1」は使えません").arg(name));
  PgConnection admin(connection);
  // ask() returns the line with its marks turned into their code page 932 forms. The role
  // therefore gets the converted text as its password, and both entries are compared in that form.
  const QString password = WordInput::ask(QStringLiteral("%1 のパスワード: ").arg(name));
  // ask() throws only when the input ends; an empty line comes back as an empty string and has to
  // be refused here.
  if (password.isEmpty())
    throw StoreError(StoreCause::BadValue, QStringLiteral("パスワードが空です。"));
  if (WordInput::ask(QStringLiteral("もう一度: ")) != password)
    throw StoreError(StoreCause::BadValue, QStringLiteral("二つのパスワードが違います。"));
  LoginRoles::create(admin, name, group, password.toUtf8());
  printLine(QStringLiteral("ログインロール %1 を %2 に作りました (パスワードは SCRAM-SHA-256 の"
                           "検証子だけを送りました)。")
                .arg(name, LoginRoles::groupRole(group)));
  printLine(QStringLiteral("設定: %1").arg(LoginRoles::settingsText(group)));
}

void serverImport(const QString& folder, const QString& connection) {
  // Made absolute once, so that the settings file, the import and the printed lines all name the
  // same folder.
  const QString dir = QFileInfo(folder).absoluteFilePath();
  QString target = connection;
  // An empty connection means the same as none given. The settings file is read only in that case,
  // so a connection on the command line wins over korubera.ini.
  if (target.isEmpty()) {
    const QString settings = dataFolderSettingsFile(dir);
    target = Settings(settings).serverConnection();
    if (target.isEmpty())
      throw ServerError(ServerCause::BadConnectionString,
                        QStringLiteral("%1 に [Server] Connection がありません").arg(settings));
  }
  PgConnection admin(target);
  const FolderImport::Report report = FolderImport::run(dir, admin);
  printLine(QStringLiteral("データフォルダ: %1").arg(dir));
  printLine(QStringLiteral("ユーザー %1 人のうち %2 人を追加しました。")
                .arg(report.usersInFolder)
                .arg(report.usersAdded));
  printLine(QStringLiteral("結果 %1 件のうち %2 件を追加しました (すでにあるものは追加しません)。")
                .arg(report.resultsInFolder)
                .arg(report.resultsAdded));
  // Told only when there were some, as these results are the ones that neither were added nor were
  // on the server already.
  if (report.resultsSkipped > 0)
    printLine(QStringLiteral("ユーザーか日時のない結果 %1 件は移しませんでした。")
                  .arg(report.resultsSkipped));
}

}  // namespace ServerCommands
