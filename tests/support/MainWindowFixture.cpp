/*
 * Runs the main window inside a test and checks what it shows, stores and asks. Starting builds an
 * AppContext over the test's folder, settings file and dialogs, then a form that refers to that
 * context, so the form has to be destroyed first. The pick helpers set an answer in the shared
 * dialogs object and click the real button. The free functions at the end compare one message
 * request with an expected kind of box.
 */
#include "MainWindowFixture.h"

#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include "ModalDriver.h"

void MainWindowTest::TearDown() {
  ModalDriver::closeAll();
  form.reset();  // before the state it refers to
  ctx.reset();
}

bool MainWindowTest::start() {
  // A path set before the first start is kept, and so is the one chosen here, so a restart reads
  // the same settings file.
  if (settingsFile.isEmpty()) settingsFile = folder.settingsFile();
  // Assigning ctx below destroys the old context, which a form from an earlier start would still
  // refer to.
  form.reset();
  ctx = std::make_unique<AppContext>(folder.exeFolder(), settingsFile, dialogs);
  form = std::make_unique<TFormMenu>(*ctx);
  return form->startUp();
}

void MainWindowTest::startAndShow() {
  ASSERT_TRUE(start());
  form->show();
}

void MainWindowTest::restart() {
  form.reset();
  ctx.reset();
  dialogs.clear();
  startAndShow();
}

QLineEdit* MainWindowTest::editBook() const {
  auto* edit = form->findChild<QLineEdit*>(QStringLiteral("EditBook"));
  EXPECT_NE(edit, nullptr);
  return edit;
}

QPushButton* MainWindowTest::button(const char* name) const {
  auto* found = form->findChild<QPushButton*>(QString::fromLatin1(name));
  // EXPECT rather than ASSERT, since ASSERT needs a function returning void.
  EXPECT_NE(found, nullptr) << name;
  return found;
}

bool MainWindowTest::startEnabled() const { return button("ButtonStart")->isEnabled(); }

QString MainWindowTest::shownBook() const { return editBook()->text(); }

void MainWindowTest::pick(const std::optional<QString>& answer) {
  // Set before the click, because mouseClick delivers the event before it returns.
  dialogs.answerOpenFile(answer);
  QTest::mouseClick(button("ButtonSelect"), Qt::LeftButton);
}

void MainWindowTest::pickAccepted(const QString& path) {
  // Compares counts, so earlier boxes don't matter: with 2 before, there must still be 2 after.
  const qsizetype before = dialogs.messages().size();
  pick(path);
  EXPECT_EQ(dialogs.messages().size(), before) << "unexpected box for " << path.toStdString();
  EXPECT_TRUE(startEnabled());
  EXPECT_EQ(ctx->book().path(), path);
}

QByteArray MainWindowTest::settingsBytes() const {
  QFile file(settingsFile);
  // A file that can't be opened and an empty one both give an empty array.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

std::optional<QString> MainWindowTest::savedBookPath() const {
  const QSettings settings(settingsFile, QSettings::IniFormat);
  const QVariant value = settings.value(QStringLiteral("Book/Path"));
  // Tells a missing key (nullopt) from a stored empty path (an empty string).
  if (!value.isValid()) return std::nullopt;
  return value.toString();
}

void expectErrorBox(const MessageRequest& box, const QString& text) {
  EXPECT_EQ(box.caption, QStringLiteral("エラー"));
  EXPECT_EQ(box.text, text);
  EXPECT_EQ(box.icon, BoxIcon::Error);
  EXPECT_EQ(box.buttons, QList<BoxButton>{BoxButton::Ok});
  EXPECT_TRUE(box.beep);
}

void expectExceptionBox(const MessageRequest& box) {
  EXPECT_EQ(box.caption, QStringLiteral("コルベラ"));
  EXPECT_EQ(box.icon, BoxIcon::Stop);
  EXPECT_EQ(box.buttons, QList<BoxButton>{BoxButton::Ok});
  EXPECT_FALSE(box.beep);
  EXPECT_FALSE(box.text.isEmpty());
}

void expectQuitQuestion(const MessageRequest& box) {
  EXPECT_EQ(box.caption, QStringLiteral("確認"));
  EXPECT_EQ(box.text, QStringLiteral("コルベラを終わりますか？"));
  EXPECT_EQ(box.icon, BoxIcon::Question);
  // The extra parentheses stop the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ((box.buttons), (QList<BoxButton>{BoxButton::Yes, BoxButton::No}));
  EXPECT_EQ(box.defaultButton, BoxButton::Yes);
  EXPECT_EQ(box.escapeButton, BoxButton::No);
  EXPECT_FALSE(box.beep);
}
