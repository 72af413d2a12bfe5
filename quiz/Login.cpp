#include "Login.h"

#include "AppContext.h"
#include "BookCursor.h"
#include "Boxes.h"
#include "Cp932.h"
#include "FormQ.h"
#include "Guarded.h"
#include "MaintenanceWord.h"
#include "Settings.h"
#include "StoreError.h"
#include "TextRules.h"
#include "Users.h"

namespace {

const QString kNoQuestions = QStringLiteral("問題が作成されていません。");
const QString kNameRefused = QStringLiteral("この名前は使えません。ほかの名前を入力してください。");

// A folder set up before near misses were refused has no near form's hash
// yet; the first login with the word stores it. Should the settings file not
// take it, maintenance opens all the same and the next login tries again.
void keepNearWordHash(Settings& settings, const QByteArray& nearHash) {
  if (settings.nearWordHash() == nearHash) return;
  try {
    settings.setNearWordHash(nearHash);
  } catch (const StoreError&) {
  }
}

// A folder set up before the login compared a salted check of the word has
// only the word's hash; the first login with the word stores its check with a
// salt of the folder's own. It is stored only while the settings still hold
// the hash the word matched, so that a change of the word made meanwhile is
// kept. Should the file not take it, the login compares the hash as before.
void keepWordCheck(Settings& settings, const MaintenanceWord::Stored& matched,
                   const QString& word) {
  if (MaintenanceWord::hasCheck(matched)) return;
  try {
    const MaintenanceWord::Stored checked = MaintenanceWord::stored(word, matched.salt);
    if (settings.storedWord() == matched) settings.setStoredWord(checked);
  } catch (const StoreError&) {
  }
}

}  // namespace

void ButtonStartClick(AppContext& ctx, QWidget* parent, TFormQ& formQ,
                      const std::function<void()>& openMaintenance, UserRegistry* registry) {
  InputRequest prompt;
  prompt.caption = QStringLiteral("ログイン");
  prompt.prompt = QStringLiteral("あなたの名前は？");
  prompt.maxBytes = 255;
  const std::optional<QString> typed = ctx.dialogs().input(parent, prompt);
  if (!typed) return;
  // Marks typed in forms code page 932 lacks (a wave dash, say) count as the
  // forms Windows users type, for the word and for names alike.
  const QString text = cp932::withCp932Forms(*typed);

  // The whole text exactly as typed, letter case and spaces included, opens
  // maintenance. The word with other spaces around it or in other letter case
  // is refused, so that a mistyped word is never stored as a name and shown
  // in the reports; the message does not tell how near it came.
  const MaintenanceWord::Stored word = ctx.settings().storedWord();
  const MaintenanceWord::Recognition seen =
      MaintenanceWord::recognise(text, word, ctx.settings().nearWordHash());
  if (seen.kind == MaintenanceWord::Typed::Word) {
    keepNearWordHash(ctx.settings(), seen.nearHash);
    keepWordCheck(ctx.settings(), word, text);
    openMaintenance();
    return;
  }
  if (seen.kind == MaintenanceWord::Typed::NearWord) {
    Boxes::error(ctx.dialogs(), parent, kNameRefused);
    return;
  }

  // Anything else is the user name as typed; an empty name is a name too.
  const QString& name = text;
  // A line break, a tab, another control character or a direction mark would
  // make the name read otherwise in the reports and break their CSV files.
  if (const auto refusal = TextRules::nameRefusal(name)) {
    Boxes::error(ctx.dialogs(), parent, *refusal);
    return;
  }

  bool startQuiz = false;
  guarded(ctx.dialogs(), parent, [&] {
    if (registry) {
      if (!registry->bookHasQuestions()) {
        Boxes::error(ctx.dialogs(), parent, kNoQuestions);
        return;
      }
      ctx.setCurrentUserId(registry->userIdFor(name));
      registry->loggedIn(parent);
      startQuiz = true;
      return;
    }
    {
      BookCursor book(ctx.session(), ctx.book().path(), ctx.book().name());
      if (book.table().IsEmpty()) {
        Boxes::error(ctx.dialogs(), parent, kNoQuestions);
        return;
      }
    }  // the book is closed again before the user table is opened
    ctx.setCurrentUserId(userIdFor(ctx.session(), ctx.exeFolder(), name));
    startQuiz = true;
  });
  if (startQuiz) formQ.exec();
}
