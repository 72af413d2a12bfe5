/*
 * Builds the error that store operations throw: a cause that code can test, with a Japanese
 * message that people can read. Callers normally go through throwStoreError(), whose path, action,
 * cause and optional detail are joined by composed() into one line. The wording comes from two
 * switches, one for what was attempted and one for why it failed. storeCauseText() is also usable
 * alone, as SafeFile does when it passes a cause's text as the detail.
 */
#include "StoreError.h"

namespace {

// Each phrase starts with a particle because it follows the file name. None gives an empty string,
// and composed() then shows the name without a phrase.
QString actionText(StoreAction action) {
  switch (action) {
    case StoreAction::Open:
      return QStringLiteral("を開けません");
    case StoreAction::Read:
      return QStringLiteral("を読めません");
    case StoreAction::Write:
      return QStringLiteral("に書き込めません");
    case StoreAction::Create:
      return QStringLiteral("を作れません");
    case StoreAction::Query:
      return QStringLiteral("の問い合わせを実行できません");
    case StoreAction::Edit:
      return QStringLiteral("を編集できません");
    case StoreAction::Load:
      return QStringLiteral("を読み込めません");
    case StoreAction::Save:
      return QStringLiteral("に保存できません");
    case StoreAction::None:
      break;
  }
  return {};
}

// For "a.db", Open and Missing with no detail this gives "a.db を開けません: ファイルがありません". With None as
// the action it gives "a.db: ファイルがありません".
QString composed(StoreCause cause, const QString& file, StoreAction action, const QString& detail) {
  const QString what = actionText(action);
  // A detail replaces the cause's own text rather than adding to it. Unwritable without a detail
  // adds nothing, as "に書き込めません" already says it; the message then ends after the action, with no
  // colon.
  const QString causeText =
      !detail.isEmpty() || cause == StoreCause::Unwritable ? detail : storeCauseText(cause);
  // The action phrase cannot stand without a name before it, so it is dropped too. Unwritable with
  // neither file nor detail therefore gives an empty message.
  if (file.isEmpty()) return causeText;
  // Both values go in through one arg() call, so a "%2" inside a file name stays as it is; chained
  // calls would replace it.
  QString message = what.isEmpty() ? file : QStringLiteral("%1 %2").arg(file, what);
  if (!causeText.isEmpty()) message += QStringLiteral(": ") + causeText;
  return message;
}

}  // namespace

// There is no default case, so a compiler's switch warning can point out a new cause that has no
// text yet.
QString storeCauseText(StoreCause cause) {
  switch (cause) {
    case StoreCause::NotATable:
      return QStringLiteral("コルベラのテーブルではありません");
    case StoreCause::Corrupt:
      return QStringLiteral("ファイルが壊れています");
    case StoreCause::CannotAccess:
      return QStringLiteral("ファイルにアクセスできません");
    case StoreCause::Busy:
      return QStringLiteral("ほかのプログラムが使用中です");
    case StoreCause::ReadOnly:
      return QStringLiteral("書き込みが禁止されています");
    case StoreCause::DiskFull:
      return QStringLiteral("ディスクがいっぱいです");
    case StoreCause::IoError:
      return QStringLiteral("ディスクの読み書きに失敗しました");
    case StoreCause::AccessDenied:
      return QStringLiteral("アクセスが許可されていません");
    case StoreCause::OutOfMemory:
      return QStringLiteral("メモリが足りません");
    case StoreCause::Constraint:
      return QStringLiteral("値が制約に反します");
    case StoreCause::Engine:
      return QStringLiteral("テーブルエンジンのエラーです");
    case StoreCause::Missing:
      return QStringLiteral("ファイルがありません");
    case StoreCause::IsFolder:
      return QStringLiteral("フォルダーです (テーブルのファイルではありません)");
    case StoreCause::NotRegularFile:
      return QStringLiteral("通常のファイルではありません");
    case StoreCause::Exists:
      return QStringLiteral("ファイルがすでにあります");
    case StoreCause::UnsupportedFormat:
      return QStringLiteral("このコルベラでは読めない形式です");
    case StoreCause::UnexpectedSchema:
      return QStringLiteral("コルベラが作らないものが含まれています");
    case StoreCause::Unwritable:
      return QStringLiteral("書き込めません");
    case StoreCause::NoPassword:
      return QStringLiteral("パスワードで保護されています (パスワードが登録されていません)");
    case StoreCause::WrongPassword:
      return QStringLiteral("パスワードが違います");
    case StoreCause::ProtectionDamaged:
      return QStringLiteral("パスワードの保護情報が壊れています");
    case StoreCause::NotProtected:
      return QStringLiteral("パスワードで保護されたテーブルではありません");
    case StoreCause::CryptoUnavailable:
      return QStringLiteral("暗号ライブラリを初期化できません");
    case StoreCause::NoWord:
      return QStringLiteral("合言葉が設定されていません");
    // This text and the next three end with a full stop, unlike the others; composed() adds no
    // punctuation after a cause.
    case StoreCause::WrongWord:
      return QStringLiteral("合言葉が違います。");
    case StoreCause::UnusableWord:
      return QStringLiteral("その合言葉は使えません。");
    case StoreCause::WordNotEntered:
      return QStringLiteral("合言葉が入力されませんでした。");
    case StoreCause::WordsDiffer:
      return QStringLiteral("合言葉が一致しません。");
    case StoreCause::NoColumns:
      // Reads the same as MissingColumn below, so only the cause value tells the two apart.
      return QStringLiteral("列がありません");
    case StoreCause::MissingColumn:
      return QStringLiteral("列がありません");
    case StoreCause::UnsupportedColumn:
      return QStringLiteral("対応していない列があります");
    case StoreCause::ColumnMismatch:
      return QStringLiteral("列の種類か長さが違います");
    case StoreCause::MissingIndex:
      return QStringLiteral("索引がありません");
    case StoreCause::NotAKey:
      return QStringLiteral("キーではありません");
    case StoreCause::AutoIncrement:
      return QStringLiteral("自動で番号が振られる列は変更できません");
    case StoreCause::BadValue:
      return QStringLiteral("値が列の種類に合いません");
    case StoreCause::Unmappable:
      return QStringLiteral("シフトJISで表せない文字があります");
    case StoreCause::NotOpen:
      return QStringLiteral("テーブルが開かれていません");
    case StoreCause::ReadOnlyTable:
      return QStringLiteral("読み取り専用で開かれています");
    case StoreCause::NotEditing:
      return QStringLiteral("行が編集中ではありません");
    case StoreCause::NoRow:
      return QStringLiteral("行がありません");
    case StoreCause::RowDeleted:
      return QStringLiteral("この行はほかで削除されています");
    case StoreCause::RowChanged:
      return QStringLiteral("この行は読み込んだあとでほかで変更されています");
    case StoreCause::KeySearch:
      return QStringLiteral("キーで探せません");
    case StoreCause::BadText:
      return QStringLiteral("テキストを読めません");
    case StoreCause::TooLarge:
      return QStringLiteral("大きすぎます");
    case StoreCause::Refused:
      return QStringLiteral("受け付けられません");
    case StoreCause::Cancelled:
      return QStringLiteral("中止しました");
    case StoreCause::Other:
      break;
  }
  // Reached for Other and for a value outside the enumeration, so the result is never empty.
  return QStringLiteral("エラーが起きました");
}

// The message is held twice: as UTF-8 for what() and as a QString in message_. Action and detail
// survive only inside that text, while cause and file stay separate so that handlers can test
// them.
StoreError::StoreError(StoreCause cause, const QString& file, StoreAction action,
                       const QString& detail)
    : std::runtime_error(composed(cause, file, action, detail).toStdString()),
      cause_(cause),
      file_(file),
      message_(composed(cause, file, action, detail)) {}

// Takes the finished message as it stands, without adding the cause's text, and leaves file_
// empty.
StoreError::StoreError(StoreCause cause, const QString& message)
    : std::runtime_error(message.toStdString()), cause_(cause), message_(message) {}

// The order here is path, action, cause, while the constructor takes the cause first.
// SafeFile::copy() uses it with Read, IoError and the system's error text: the message shows that
// text, and the cause remains IoError.
void throwStoreError(const QString& path, StoreAction action, StoreCause cause,
                     const QString& detail) {
  throw StoreError(cause, path, action, detail);
}
