// korubera-setup: prepares the data folder beside the program, sets or
// changes the maintenance word, and moves books and results in and out.
#include <QCoreApplication>
#include <QStringList>
#include <iostream>
#include <optional>

#include "AnswerCommands.h"
#include "BookCommands.h"
#include "CommandRun.h"
#include "ProgramInfo.h"
#include "SetupCommands.h"
#include "SetupModules.h"

namespace {

// Covers part of the commands; BookCommands::kUsage holds further text and is printed right after
// this wherever the usage is shown.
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

// Done gives 0 and every other outcome 1. Only BadArguments prints the usage; the other failures
// print nothing here.
int exitCode(CommandOutcome outcome) {
  if (outcome == CommandOutcome::BadArguments) return usageError();
  return outcome == CommandOutcome::Done ? 0 : 1;
}

// The libraries of the modules too, loading each.
CommandOutcome printVersion() {
  QList<ProgramInfo::Library> libraries = ProgramInfo::coreLibraries();
  // A module that cannot be loaded ends the loop with an exception, and the version text is then
  // not printed at all, so a partial list of libraries never appears.
  const CommandOutcome outcome = runCommand([&] {
    for (const SetupModules::Module module :
         {SetupModules::Module::Server, SetupModules::Module::OldFormat})
      libraries.append(SetupModules::load(module, QStringLiteral("--version")).library());
    return true;
  });
  if (outcome == CommandOutcome::Done)
    std::cout
        << ProgramInfo::versionText(QStringLiteral("korubera-setup"), libraries).toStdString();
  return outcome;
}

// The commands of the executable itself; those of a module are its own.
bool runOwnCommand(const QStringList& args) {
  // args needs at least two entries, which main checks before calling. change-word relies on that
  // for args[1] and takes whatever follows as books, possibly none.
  const QString& command = args[0];
  if (command == QLatin1String("init") && args.size() == 2)
    SetupCommands::init(args[1]);
  else if (command == QLatin1String("change-word"))
    SetupCommands::changeWord(args[1], args.mid(2));
  else if (command == QLatin1String("sort-answers") && args.size() == 2)
    AnswerCommands::sortAnswers(args[1], std::cout);
  else if (command == QLatin1String("import-book"))
    return BookCommands::importBook(args.mid(1), std::cout);
  else if (command == QLatin1String("export-book"))
    return BookCommands::exportBook(args.mid(1), std::cout);
  else
    return false;
  // Reached by the commands that return nothing; they report failure by throwing. The two book
  // commands return their own verdict on the arguments instead.
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  // Must exist before arguments() is called below, which reads the command line through it.
  QCoreApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments().mid(1);
  // The whole list is compared, so --help counts only when it stands alone. With another word
  // after it, it falls through as an unknown command and ends in the usage error with status 1.
  if (args == QStringList{QStringLiteral("--help")}) {
    std::cout << kUsage << BookCommands::kUsage;
    return 0;
  }
  if (args == QStringList{QStringLiteral("--version")}) return exitCode(printVersion());
  // Past the two options above, each command takes at least one argument, so \"init\" alone stops
  // here.
  if (args.size() < 2) return usageError();
  const std::optional<SetupModules::Module> module = SetupModules::moduleFor(args[0]);
  if (!module) return exitCode(runCommand([&] { return runOwnCommand(args); }));
  // Stays null when load throws, and outcome then holds the failure to return. Once it is set, the
  // result of the module's run counts instead.
  const SetupModule* loaded = nullptr;
  // Only the loading is wrapped here, since a module's run wraps its own work in runCommand.
  const CommandOutcome outcome = runCommand([&] {
    loaded = &SetupModules::load(*module, args[0]);
    return true;
  });
  return exitCode(loaded ? loaded->run(args) : outcome);
}
