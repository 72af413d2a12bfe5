/*
 * Runs the program's windows inside a test, on files copied to a small mounted tmpfs. A test
 * prepares files in the source folder, copies them to the mount, calls startProgram and then
 * drives the windows through takeQuiz or its own clicks. Dialog answers and window handlers are
 * queued before the click that needs them, because the click itself runs the dialogs.
 */
#include "MountedProgram.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>

#include "BookPath.h"
#include "LocalQuizSource.h"
#include "Login.h"
#include "ModalDriver.h"

namespace {

// Room for the tables of a small data folder and a few books.
constexpr qint64 kMountBytes = 1024 * 1024;

}  // namespace

void MountedProgram::SetUp() {
  ASSERT_TRUE(source.isValid());
  ASSERT_TRUE(scratch.isValid());
  tmpfs = std::make_unique<Tmpfs>(scratch.filePath(QStringLiteral("mnt")), kMountBytes);
  if (!tmpfs->mounted())
    GTEST_SKIP() << "cannot mount a tmpfs here (" << tmpfs->error().toStdString()
                 << "); it needs root or CAP_SYS_ADMIN";
}

// Runs after a skipped SetUp too, where the resets find null pointers. The quiz window goes before
// the result window and the context it was built on, and the mount goes last, since files still
// open on it would keep it busy.
void MountedProgram::TearDown() {
  ModalDriver::closeAll();
  formQ.reset();
  formRes.reset();
  form.reset();
  ctx.reset();
  tmpfs.reset();  // unmounts
}

QString MountedProgram::mountFolder() const { return withTrailingSeparator(tmpfs->path()); }

QString MountedProgram::onMount(const QString& fileName) const {
  return QDir(tmpfs->path()).filePath(fileName);
}

void MountedProgram::copyToMount(const QStringList& fileNames) {
  // Only the last part of the name is kept: "books/a.kqb" arrives as "a.kqb" in the mount's root.
  // QFile::copy does not overwrite, so a name copied twice fails.
  for (const QString& name : fileNames)
    ASSERT_TRUE(QFile::copy(source.path(name), onMount(QFileInfo(name).fileName())))
        << name.toStdString();
}

void MountedProgram::copyDataFolderToMount() {
  copyToMount({DataFiles::kRecord, DataFiles::kUser, DataFiles::kTemplate,
               QFileInfo(source.settingsFile()).fileName()});
}

void MountedProgram::startProgram(const QString& exeFolder, const QString& settingsFile) {
  ctx = std::make_unique<AppContext>(exeFolder, settingsFile, dialogs);
  form = std::make_unique<TFormMenu>(*ctx);
  formRes = std::make_unique<TFormRes>();
  formQ = std::make_unique<TFormQ>(*ctx, *formRes);
  form->setStartAction([this] {
    ButtonStartClick(*ctx, form.get(), *formQ, [] { ADD_FAILURE() << "maintenance opened"; });
  });
  ASSERT_TRUE(form->startUp());
  form->show();
}

bool MountedProgram::takeQuiz(const QString& name, int questions) {
  bool closedByItself = false;
  dialogs.answerInput(name);
  // This handler captures locals by reference, so it has to run during the click on ButtonStart at
  // the end, before the function returns.
  ModalDriver::whenShown(QStringLiteral("FormQ"), [&](QWidget*) {
    for (int i = 0; i < questions; ++i) {
      // Registered anew for each question, and before the answer is clicked, as that click brings
      // up the feedback window.
      ModalDriver::whenShown(QStringLiteral("FormRes"), [](QWidget* feedback) {
        QTest::mouseClick(feedback->findChild<QPushButton*>(QStringLiteral("Button1")),
                          Qt::LeftButton);
      });
      const auto* book = dynamic_cast<const LocalQuizSource*>(formQ->quiz().source());
      ASSERT_NE(book, nullptr);
      // The source's answer position picks the button by name: position 2 gives "Button2".
      auto* right =
          formQ->findChild<QPushButton*>(QStringLiteral("Button%1").arg(book->answerPos()));
      QTest::mouseClick(right, Qt::LeftButton);
    }
    // Read before reject(), which would hide the window as well and make the two endings look
    // alike.
    closedByItself = !formQ->isVisible();
    if (formQ->isVisible()) formQ->reject();  // the user closes it
  });
  QTest::mouseClick(form->findChild<QPushButton*>(QStringLiteral("ButtonStart")), Qt::LeftButton);
  return closedByItself;
}

void expectExceptionBox(const MessageRequest& box, const QString& text) {
  EXPECT_EQ(box.caption, QStringLiteral("コルベラ"));
  EXPECT_EQ(box.icon, BoxIcon::Stop);
  EXPECT_EQ(box.buttons, QList<BoxButton>{BoxButton::Ok});
  EXPECT_EQ(box.text, text);
}

QByteArray bytesOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
