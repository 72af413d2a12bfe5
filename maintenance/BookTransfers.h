#pragma once

class AppContext;
class QWidget;

// What the maintenance window's buttons for books in and out do: questions
// read from a CSV or text file, or a platform's Moodle XML, GIFT, Aiken or
// QTI file, into a new or the current book, the current book written out in
// one of those formats, the older program's tables converted, and the
// current book checked for likely mistakes. Each asks what it needs, shows
// what went wrong in the exception box and leaves every file as it was then.
namespace BookTransfers {

// "問題集の読み込み": a new book becomes the current book.
void importQuestions(AppContext& ctx, QWidget* parent);
// "問題集の書き出し"
void exportQuestions(AppContext& ctx, QWidget* parent);
// "旧形式の取り込み": the older program's data folder; its books go beside the
// current book (into the data folder when there is none).
void importOldFolder(AppContext& ctx, QWidget* parent);
// "問題集の点検"
void checkBook(AppContext& ctx, QWidget* parent);

}  // namespace BookTransfers
