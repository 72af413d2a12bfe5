#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// The plain text that HTML from a learning platform shows, as a book holds
// it: character references decoded, <br> and the ends of blocks (paragraphs,
// list items, headings, table rows) as line breaks, runs of spaces and line
// breaks in the source as one space (as a browser shows them, <pre> aside),
// every other tag dropped. What cannot be held is named: an image, a table,
// a formula, sound or video.
namespace HtmlText {

struct Plain {
  QString text;
  // What was dropped, in Japanese, each once, in the order met: "画像",
  // "表", "数式", "音声・動画".
  QStringList dropped;
};

Plain toPlain(QStringView html);

// "画像と表を取り除きました": the warning a question with dropped parts gets.
QString droppedMessage(const QStringList& dropped);

}  // namespace HtmlText
