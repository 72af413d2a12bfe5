#pragma once

#include <QColor>
#include <QFont>

class QWidget;

// The windows' look, in one place: the window font "ＭＳ Ｐゴシック" (drawn
// through the font substitutions registered at start-up) at a pixel size, and
// text colours.
namespace Look {

inline const QString kWindowFontFamily = QStringLiteral("ＭＳ Ｐゴシック");

QFont font(int pixelSize = 12, bool bold = false);

// Sets `widget`'s font to the window font at `pixelSize`.
void setFont(QWidget* widget, int pixelSize, bool bold = false);
// Sets the colour of `widget`'s text (labels, buttons, edit boxes).
void setTextColor(QWidget* widget, const QColor& color);

// Registers the substitutions that draw the Windows font names with the
// Japanese Gothic faces of the system. Called once by main().
void registerFontSubstitutions();

// Centres `window` on the screen it is on (first showing of each window).
void centreOnScreen(QWidget* window);

}  // namespace Look
