/*
 * Gives the windows their font, text colours and starting position. font() names only
 * kWindowFontFamily, so on a system without that face the look depends on the substitutions having
 * been registered first.
 */
#include "Look.h"

#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QWidget>

namespace Look {

QFont font(int pixelSize, bool bold) {
  QFont f(kWindowFontFamily);
  f.setPixelSize(pixelSize);
  f.setBold(bold);
  return f;
}

void setFont(QWidget* widget, int pixelSize, bool bold) { widget->setFont(font(pixelSize, bold)); }

void setTextColor(QWidget* widget, const QColor& color) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, color);
  palette.setColor(QPalette::ButtonText, color);
  palette.setColor(QPalette::Text, color);
  widget->setPalette(palette);
}

void registerFontSubstitutions() {
  const QStringList faces{QStringLiteral("IPAPGothic"), QStringLiteral("Noto Sans CJK JP")};
  QFont::insertSubstitutions(kWindowFontFamily, faces);
  QFont::insertSubstitutions(QStringLiteral("MS PGothic"), faces);
}

void centreOnScreen(QWidget* window) {
  QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
  if (!screen) return;
  // The frame rectangle includes the title bar, and move() places the frame's corner, so both
  // steps measure the same rectangle.
  QRect frame = window->frameGeometry();
  frame.moveCenter(screen->availableGeometry().center());
  window->move(frame.topLeft());
}

}  // namespace Look
