/*
 * Turns one server failure cause into an exception that serves two kinds of caller. Code that
 * handles any StoreError gets a coarser store cause and a finished Japanese message, while code
 * that must tell server failures apart reads the original cause and the SQLSTATE. The constructor
 * derives the store cause and the message from the same ServerCause, so the two cannot disagree.
 */
#include "ServerError.h"

namespace {

// Many causes share one store cause, so the mapping cannot be undone: TestTaken and LimitReached
// both become Refused. Causes without a case, such as Busy or UnknownBook, become Other, and so
// does a newly added one until it gets a case here.
StoreCause nearestStoreCause(ServerCause cause) {
  switch (cause) {
    case ServerCause::Unreachable:
    case ServerCause::ConnectionLost:
      return StoreCause::CannotAccess;
    case ServerCause::LoginRefused:
    case ServerCause::PermissionDenied:
      return StoreCause::AccessDenied;
    case ServerCause::SchemaTooOld:
    case ServerCause::SchemaTooNew:
      return StoreCause::UnsupportedFormat;
    case ServerCause::TooLong:
    case ServerCause::NoSuchButton:
    case ServerCause::BadValue:
      return StoreCause::BadValue;
    case ServerCause::NameRefused:
    case ServerCause::LimitReached:
    case ServerCause::TestTaken:
    case ServerCause::TestNotClosed:
    case ServerCause::TestClosed:
      return StoreCause::Refused;
    default:
      return StoreCause::Other;
  }
}

// An empty detail leaves the standard wording alone, without empty brackets. Both values go into
// one arg() call, which replaces the two markers in a single pass, so a "%1" inside the wording or
// the detail is printed as it stands.
QString composed(ServerCause cause, const QString& detail) {
  const QString text = serverCauseText(cause);
  return detail.isEmpty() ? text : QStringLiteral("%1 (%2)").arg(text, detail);
}

}  // namespace

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// cause that still lacks its wording.
QString serverCauseText(ServerCause cause) {
  switch (cause) {
    case ServerCause::BadConnectionString:
      return QStringLiteral("サーバーへの接続文字列が正しくありません。");
    case ServerCause::Unreachable:
      return QStringLiteral(
          "サーバーに接続できません。サーバーが動いているか、接続先を確かめてください。");
    case ServerCause::LoginRefused:
      return QStringLiteral(
          "サーバーが接続を断りました。ユーザー名、パスワードファイル、接続の許可を確かめてください"
          "。");
    case ServerCause::PermissionDenied:
      return QStringLiteral("サーバーでこの操作は許可されていません。");
    case ServerCause::SchemaTooOld:
      return QStringLiteral(
          "サーバーのデータベースが準備されていないか古い形式です。管理者が korubera-setup "
          "server-init を実行してください。");
    case ServerCause::SchemaTooNew:
      return QStringLiteral(
          "サーバーのデータベースはこのコルベラより新しい形式です。コルベラを更新してください。");
    case ServerCause::ConnectionLost:
      return QStringLiteral(
          "サーバーとの接続が切れました。記録済みの解答は残っています。もう一度試してください。");
    case ServerCause::UnknownBook:
      return QStringLiteral("その問題集はサーバーに公開されていません。");
    case ServerCause::EmptyBook:
      return QStringLiteral("問題が作成されていません。");
    case ServerCause::UnknownQuiz:
      return QStringLiteral("サーバーにその出題がありません。");
    case ServerCause::NotAsked:
      return QStringLiteral("いま出題されている問題ではありません。");
    case ServerCause::NoSuchButton:
      return QStringLiteral("解答のボタンは 1 から 3 です。");
    case ServerCause::QuizNotAnswered:
      return QStringLiteral("まだ解答していない問題があります。");
    case ServerCause::TooLong:
      return QStringLiteral("名前か文が長すぎます。");
    case ServerCause::UnknownUser:
      return QStringLiteral("サーバーにそのユーザーがいません。");
    case ServerCause::BadValue:
      return QStringLiteral("サーバーが値を受け付けませんでした。");
    case ServerCause::NameRefused:
      return QStringLiteral(
          "この名前には使えない文字があります (制御文字、文字の向きを変える記号、"
          "シフトJISで表せない文字)。");
    case ServerCause::LimitReached:
      return QStringLiteral(
          "サーバーで決められた上限に達しました。しばらくしてからもう一度試すか、"
          "先生に相談してください。");
    case ServerCause::Busy:
      return QStringLiteral(
          "サーバーがほかの処理を待っていて応じられませんでした。しばらくしてからもう一度"
          "試してください。");
    case ServerCause::TestTaken:
      return QStringLiteral("この名前では、このテストをすでに受けています。");
    case ServerCause::TestNotClosed:
      return QStringLiteral("テストはまだ締め切られていません。結果は先生が公開します。");
    case ServerCause::TestClosed:
      return QStringLiteral("テストは締め切られました。この解答は記録されません。");
    case ServerCause::NoOpenTest:
      return QStringLiteral("この問題集はテストとして出題されていません。");
    // Leaves the switch for the general wording below, which also covers a value outside the
    // enumeration.
    case ServerCause::Server:
      break;
  }
  return QStringLiteral("サーバーでエラーが起きました。");
}

// The detail survives only inside the composed message; the cause is kept in its own member
// because the store cause is too coarse to recover it.
ServerError::ServerError(ServerCause cause, const QString& detail, QString sqlState)
    : StoreError(nearestStoreCause(cause), composed(cause, detail)),
      serverCause_(cause),
      sqlState_(std::move(sqlState)) {}
