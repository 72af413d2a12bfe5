/*
 * Keeps path, name and published flag in step when the book changes; only show() emits
 * shownChanged, so windows refresh then.
 */
#include "CurrentBook.h"

#include "BookPath.h"

void CurrentBook::setPath(const QString& path) {
  path_ = path;
  name_ = bookName(path);
  published_ = false;
}

void CurrentBook::setPublished(const QString& name) {
  path_.clear();
  name_ = name;
  published_ = true;
}

void CurrentBook::show(const QString& text, bool startEnabled) {
  shownText_ = text;
  startEnabled_ = startEnabled;
  emit shownChanged();
}
