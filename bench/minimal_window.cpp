// The floor for any Qt Widgets program: one empty window of the main
// window's size, shown, then the event loop. The start-up and memory
// benchmarks measure it exactly as they measure the program.
//
// With --text the window also shows one line of Japanese in a Japanese face:
// the floor for a program that shows any text, which must load the font
// system the empty window never touches.
#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget window;
  window.setFixedSize(446, 202);
  if (QApplication::arguments().contains(QStringLiteral("--text"))) {
    auto* label = new QLabel(QStringLiteral("問題集を選択してください。"), &window);
    label->setFont(QFont(QStringLiteral("IPAPGothic"), 12));
    label->move(20, 20);
  }
  window.show();
  return app.exec();
}
