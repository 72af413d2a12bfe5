#include <QDialog>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include "Cp932.h"
#include "MaintenanceWord.h"
#include "QuizFixture.h"
#include "TextRules.h"

namespace {

// Closes the quiz window as soon as it shows, so that a quiz started where
// none may start fails the test instead of waiting for a click.
class ClosesOnShow : public QObject {
 public:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show)
      QTimer::singleShot(0, static_cast<QDialog*>(watched), &QDialog::reject);
    return false;
  }
};

class Login : public QuizFixture {
 protected:
  void SetUp() override { useBook(QStringLiteral("算数.kqb"), sampleQuestions(2)); }

  // Logs in with `name` and closes the quiz window at once; the user number
  // the login set.
  qint64 userIdOf(const QString& name) {
    const int shownBefore = quizShows.count;
    login(name, [](TFormQ&) {});
    EXPECT_EQ(quizShows.count, shownBefore + 1) << "no quiz for " << name.toStdString();
    return ctx.currentUserId();
  }
};

TEST_F(Login, AsksForTheNameWithAnEmptyPromptOf255Bytes) {
  login(QStringLiteral("山田"), [](TFormQ&) {});
  ASSERT_FALSE(dialogs.asked().isEmpty());
  const ScriptedDialogs::Asked& asked = dialogs.asked().front();
  ASSERT_EQ(asked.kind, ScriptedDialogs::Asked::Input);
  EXPECT_EQ(asked.input.caption, QStringLiteral("ログイン"));
  EXPECT_EQ(asked.input.prompt, QStringLiteral("あなたの名前は？"));
  EXPECT_EQ(asked.input.text, QString());
  EXPECT_EQ(asked.input.maxBytes, 255);
}

TEST_F(Login, ANameIsOneUserWhicheverTimeItIsGivenAndANewNameAddsOneRow) {
  const qint64 known = folder.addUser(QStringLiteral("既存"));
  EXPECT_EQ(userIdOf(QStringLiteral("既存")), known);
  EXPECT_EQ(userRows(), 1);

  const qint64 yamada = userIdOf(QStringLiteral("山田"));
  EXPECT_NE(yamada, known);
  EXPECT_EQ(userRows(), 2);
  EXPECT_EQ(userIdOf(QStringLiteral("山田")), yamada);
  EXPECT_EQ(userRows(), 2);

  // An empty name is a name like any other.
  const qint64 empty = userIdOf(QString());
  EXPECT_EQ(userRows(), 3);
  EXPECT_NE(empty, yamada);
  EXPECT_EQ(userIdOf(QString()), empty);

  // Names are kept to 20 bytes: two that agree that far are one user.
  const qint64 longName = userIdOf(QStringLiteral("あいうえおかきくけこさ"));
  EXPECT_EQ(userIdOf(QStringLiteral("あいうえおかきくけこし")), longName);
  EXPECT_EQ(userRows(), 4);

  // A wave dash as Linux input methods type it is the full-width tilde that
  // Windows users type: one user, not a refusal.
  const qint64 tilde = userIdOf(QStringLiteral("一～二"));
  EXPECT_EQ(userIdOf(QStringLiteral("一\u301C二")), tilde);
  EXPECT_EQ(userRows(), 5);
  EXPECT_EQ(maintenanceCalls, 0);
  EXPECT_TRUE(dialogs.messages().isEmpty());
}

TEST_F(Login, CancellingThePromptChangesNothing) {
  ctx.setCurrentUserId(42);
  login(std::nullopt);
  EXPECT_EQ(quizShows.count, 0);
  EXPECT_EQ(maintenanceCalls, 0);
  EXPECT_EQ(userRows(), 0);
  EXPECT_EQ(ctx.currentUserId(), 42);
  EXPECT_TRUE(dialogs.messages().isEmpty());
}

// The word typed with other spaces or in other letter case must not end up
// in Kuser.DB (and from there in the reports). A folder set up without the
// near form's hash gets it from the first login with the word.
TEST_F(Login, NearMissesOfTheWordAreRefusedWithANeutralMessageAndNeverStored) {
  ASSERT_TRUE(ctx.settings().nearWordHash().isEmpty());
  login(TestDataFolder::word());
  EXPECT_EQ(maintenanceCalls, 1);
  EXPECT_EQ(quizShows.count, 0);
  EXPECT_EQ(ctx.settings().nearWordHash(), MaintenanceWord::nearHash(TestDataFolder::word()));

  ClosesOnShow closer;
  formQ.installEventFilter(&closer);
  const QString word = TestDataFolder::word();
  const QString nearMisses[] = {word.toUpper(),       word + ' ',
                                ' ' + word,           QStringLiteral("Testword"),
                                word + QChar(0x3000), "\t" + word + "  "};
  for (const QString& typed : nearMisses) {
    SCOPED_TRACE(typed.toStdString());
    dialogs.clear();
    login(typed);
    EXPECT_EQ(quizShows.count, 0);
    EXPECT_EQ(maintenanceCalls, 1);
    ASSERT_EQ(dialogs.messages().size(), 1);
    const MessageRequest box = dialogs.messages().front();
    EXPECT_EQ(box.icon, BoxIcon::Error);
    EXPECT_EQ(box.text, QStringLiteral("この名前は使えません。ほかの名前を入力してください。"));
  }
  EXPECT_EQ(userRows(), 0);
  formQ.removeEventFilter(&closer);

  // Texts that only resemble the word are names.
  userIdOf(word.chopped(1));
  userIdOf(QStringLiteral("test word"));
  EXPECT_EQ(userRows(), 2);
  login(word);
  EXPECT_EQ(maintenanceCalls, 2);

  // Neither the word nor a near miss is written anywhere in the data folder.
  for (const QFileInfo& file : QDir(folder.exeFolder()).entryInfoList(QDir::Files)) {
    QFile opened(file.filePath());
    ASSERT_TRUE(opened.open(QIODevice::ReadOnly));
    const QByteArray bytes = opened.readAll();
    EXPECT_FALSE(bytes.contains(word.toUtf8())) << file.fileName().toStdString();
    EXPECT_FALSE(bytes.contains(word.toUpper().toUtf8())) << file.fileName().toStdString();
  }
}

// A folder set up before the login compared a check salted by the folder
// has only the word's hash: the first login with the word adds the folder's
// salt and the check, and from then on the check alone opens maintenance, so
// a check made in another folder, put in its place, does not.
TEST_F(Login, TheFirstLoginWithTheWordAddsTheFolderSaltedCheck) {
  const MaintenanceWord::Stored older = ctx.settings().storedWord();
  ASSERT_FALSE(MaintenanceWord::hasCheck(older));
  login(TestDataFolder::word());
  EXPECT_EQ(maintenanceCalls, 1);
  const MaintenanceWord::Stored checked = ctx.settings().storedWord();
  EXPECT_TRUE(MaintenanceWord::hasCheck(checked));
  EXPECT_EQ(checked.hash, older.hash);
  EXPECT_TRUE(MaintenanceWord::matches(TestDataFolder::word(), checked));

  const MaintenanceWord::Stored elsewhere = MaintenanceWord::stored(TestDataFolder::word(), {});
  ctx.settings().setStoredWord({checked.hash, checked.salt, elsewhere.check});
  ClosesOnShow closer;
  formQ.installEventFilter(&closer);
  login(TestDataFolder::word());
  formQ.removeEventFilter(&closer);
  EXPECT_EQ(maintenanceCalls, 1);
}

TEST_F(Login, WithoutAConfiguredWordEveryTextIsAName) {
  ctx.settings().setWordHash({});
  userIdOf(TestDataFolder::word());
  EXPECT_EQ(maintenanceCalls, 0);
  EXPECT_EQ(userRows(), 1);
}

TEST_F(Login, AnEmptyBookIsRefusedBeforeAnyUserIsAdded) {
  useBook(QStringLiteral("空.kqb"), {});
  login(QStringLiteral("山田"));
  EXPECT_EQ(quizShows.count, 0);
  EXPECT_EQ(userRows(), 0);
  ASSERT_EQ(dialogs.messages().size(), 1);
  const MessageRequest box = dialogs.messages().front();
  EXPECT_EQ(box.text, QStringLiteral("問題が作成されていません。"));
  EXPECT_EQ(box.caption, QStringLiteral("エラー"));
  EXPECT_EQ(box.icon, BoxIcon::Error);
  EXPECT_TRUE(box.beep);
}

TEST_F(Login, ANameWithoutACodePage932FormIsRefused) {
  const QString name = QStringLiteral("山田😀");
  login(name);
  EXPECT_EQ(quizShows.count, 0);
  EXPECT_EQ(userRows(), 0);
  ASSERT_EQ(dialogs.messages().size(), 1);
  EXPECT_EQ(dialogs.messages().front().icon, BoxIcon::Error);
  EXPECT_EQ(dialogs.messages().front().text, cp932::unmappableMessage(U'😀'));
}

// Names that would read otherwise on screen, in the reports or in their CSV
// files than they are stored.
TEST_F(Login, ANameWithAControlCharacterOrDirectionMarkIsRefusedAndNeverStored) {
  const struct {
    QString name;
    char32_t refused;
  } cases[] = {
      {QStringLiteral("山田\n花子"), U'\n'}, {QStringLiteral("山田\r"), U'\r'},
      {QStringLiteral("\t山田"), U'\t'},     {QString(QChar(0)) + QStringLiteral("a"), 0},
      {QStringLiteral("a\u001Bb"), 0x1B},    {QStringLiteral("a\u007F"), 0x7F},
      {QStringLiteral("a\u0085"), 0x85},     {QStringLiteral("\u202E林"), 0x202E},
      {QStringLiteral("林\u2066"), 0x2066},  {QStringLiteral("林\u200F"), 0x200F},
      {QStringLiteral("林\u061C"), 0x061C},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(QString::number(uint(c.refused), 16).toStdString());
    dialogs.clear();
    login(c.name);
    EXPECT_EQ(quizShows.count, 0);
    EXPECT_EQ(userRows(), 0);
    ASSERT_EQ(dialogs.messages().size(), 1);
    EXPECT_EQ(dialogs.messages().front().icon, BoxIcon::Error);
    EXPECT_EQ(dialogs.messages().front().text, TextRules::forbiddenMessage(c.refused));
  }
}

TEST_F(Login, AStoreErrorReachesTheExceptionBoxAndNoQuizStarts) {
  QFile users(folder.path(QStringLiteral("Kuser.DB")));
  ASSERT_TRUE(users.open(QIODevice::WriteOnly | QIODevice::Truncate));
  users.write("not a table");
  users.close();

  login(QStringLiteral("山田"));
  EXPECT_EQ(quizShows.count, 0);
  ASSERT_EQ(dialogs.messages().size(), 1);
  EXPECT_EQ(dialogs.messages().front().icon, BoxIcon::Stop);
  EXPECT_TRUE(
      dialogs.messages().front().text.contains(QStringLiteral("Kuser"), Qt::CaseInsensitive));
}

}  // namespace
