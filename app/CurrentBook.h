#pragma once

#include <QObject>
#include <QString>

// The current book and what the main window shows of it. SelectBook is its
// only writer; every window reads it.
class CurrentBook : public QObject {
  Q_OBJECT

 public:
  // Full path of the current book file; empty until SelectBook has accepted
  // or rejected a file.
  const QString& path() const { return path_; }
  // Its book name (file name without folder and last extension).
  const QString& name() const { return name_; }

  // What the main window's book box shows, and whether a quiz may start.
  const QString& shownText() const { return shownText_; }
  bool startEnabled() const { return startEnabled_; }

  // True when the current book is one published on the classroom server:
  // it has a name and no file (path() is empty).
  bool published() const { return published_; }

  void setPath(const QString& path);
  // Makes the book published on the classroom server under `name` current.
  void setPublished(const QString& name);
  void show(const QString& text, bool startEnabled);

 signals:
  void shownChanged();

 private:
  QString path_;
  QString name_;
  QString shownText_;
  bool startEnabled_ = false;
  bool published_ = false;
};
