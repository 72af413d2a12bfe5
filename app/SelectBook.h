#pragma once

#include <QString>

class AppContext;
class QWidget;

inline const QString kPleaseSelectBook = QStringLiteral("問題集を選択してください。");

// Validates the file at `path` and makes it the current book: it must exist,
// must not be the template itself, its book name must have a code page 932
// form (the results table keeps it so), and its columns must be named as the
// template's are. Updates ctx.book(). Throws StoreError when the book or the
// template cannot be opened; the current book then names the failed file and
// no quiz can start on it. `parent` owns the error boxes.
void SelectBook(AppContext& ctx, QWidget* parent, const QString& path);
