// korubera-setup: prepares the data folder beside the program, sets or
// changes the maintenance word, and moves books and results in and out.
#include <QCoreApplication>
#include <QStringList>
#include <iostream>

#include "AnswerCommands.h"
#include "BookCommands.h"
#include "ProgramInfo.h"
#include "ServerCommands.h"
#include "SetupCommands.h"
#include "StoreError.h"

namespace {

const char kUsage[] =
    "使い方:\n"
    "  korubera-setup --help | --version\n"
    "      この説明、またはバージョンとライブラリを表示します。\n"
    "  korubera-setup init <フォルダ>\n"
    "      データフォルダを準備します (Krecord.DB, Kuser.DB, TableDef.DB, サンプル問題集.kqb)。\n"
    "      合言葉がまだなければ、ここで決めます。\n"
    "  korubera-setup change-word <フォルダ> [問題集.kqb ...]\n"
    "      合言葉を変更し、テンプレート、サンプル問題集と指定した問題集を保護し直します。\n"
    "  korubera-setup server-init <接続文字列>\n"
    "      教室用サーバー (PostgreSQL) のデータベースとロールを準備・更新します。\n"
    "      いまあるログインロールには、時間切れの設定をし直します。\n"
    "  korubera-setup server-add-login <接続文字列> <ロール名> --learner|--teacher\n"
    "      PC (またはクラス) ごと、先生ごとのログインロールを作ります。パスワードは\n"
    "      表示せずに二度たずね、SCRAM-SHA-256 の検証子だけをサーバーに送ります。\n"
    "  korubera-setup server-import <フォルダ> [接続文字列]\n"
    "      データフォルダのユーザーと結果をサーバーに移します。二度実行しても重複しません。\n"
    "      接続文字列がなければ <フォルダ>/korubera.ini の [Server] Connection を使います。\n";

int usageError() {
  std::cerr << kUsage << BookCommands::kUsage;
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments().mid(1);
  if (args == QStringList{QStringLiteral("--help")}) {
    std::cout << kUsage << BookCommands::kUsage;
    return 0;
  }
  if (args == QStringList{QStringLiteral("--version")}) {
    std::cout << ProgramInfo::versionText(QStringLiteral("korubera-setup")).toStdString();
    return 0;
  }
  if (args.size() < 2) return usageError();
  const QString& command = args[0];
  try {
    if (command == QLatin1String("init") && args.size() == 2)
      SetupCommands::init(args[1]);
    else if (command == QLatin1String("change-word"))
      SetupCommands::changeWord(args[1], args.mid(2));
    else if (command == QLatin1String("server-init") && args.size() == 2)
      ServerCommands::serverInit(args[1]);
    else if (command == QLatin1String("server-add-login") && args.size() == 4)
      ServerCommands::serverAddLogin(args[1], args[2], args[3]);
    else if (command == QLatin1String("server-import") && args.size() <= 3)
      ServerCommands::serverImport(args[1], args.value(2));
    else if (command == QLatin1String("sort-answers") && args.size() == 2)
      AnswerCommands::sortAnswers(args[1], std::cout);
    else if (command == QLatin1String("import-book"))
      return BookCommands::importBook(args.mid(1), std::cout) ? 0 : usageError();
    else if (command == QLatin1String("export-book"))
      return BookCommands::exportBook(args.mid(1), std::cout) ? 0 : usageError();
    else if (command == QLatin1String("import-old"))
      return BookCommands::importOld(args.mid(1), std::cout) ? 0 : usageError();
    else
      return usageError();
  } catch (const StoreError& error) {
    std::cerr << "korubera-setup: " << error.message().toStdString() << '\n';
    return 1;
  } catch (const std::exception& error) {
    std::cerr << "korubera-setup: " << error.what() << '\n';
    return 1;
  }
  return 0;
}
