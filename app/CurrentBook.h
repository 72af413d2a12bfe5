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

  void setPath(const QString& path);
  void show(const QString& text, bool startEnabled);

 signals:
  void shownChanged();

 private:
  QString path_;
  QString name_;
  QString shownText_;
  bool startEnabled_ = false;
};
