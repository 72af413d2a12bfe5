#pragma once

#include <QString>
#include <functional>

class AppContext;
class QWidget;
class TFormQ;

// The main window's start button: asks for the quiz taker's name, turns it
// into a user number (registering a new name) and opens the quiz window
// modally on the current book. The maintenance word typed instead of a name
// calls `openMaintenance` instead; a near miss of the word (other spaces
// around it, other letter case) is refused with a neutral message and never
// stored. An empty book is refused before the user
// table is touched. Store errors reach the exception box and end the login;
// the quiz window is then not shown.
//
// With a `registry` (a classroom server), the book is looked at and the name
// registered there instead of in the data folder, under the same rules and
// messages.
class UserRegistry;
void ButtonStartClick(AppContext& ctx, QWidget* parent, TFormQ& formQ,
                      const std::function<void()>& openMaintenance,
                      UserRegistry* registry = nullptr);

// Where users are registered when it is not the data folder.
class UserRegistry {
 public:
  virtual ~UserRegistry() = default;
  // Whether the current book has questions. Throws StoreError.
  virtual bool bookHasQuestions() = 0;
  // The user number of `name`, registered when new. Throws StoreError.
  virtual qint64 userIdFor(const QString& name) = 0;
  // Called once the user is known, before the quiz window opens; may show
  // what the user is owed (a closed test's review). Never throws.
  virtual void loggedIn(QWidget* /*parent*/) {}
};
