#pragma once

#include <QString>
#include <QStringList>

// The two commands of korubera-setup. Each prints what it did to standard
// output and throws StoreError when it cannot finish. Each first finishes a
// change of the word that was cut off (see WordChange).
namespace SetupCommands {

// Creates what is missing of the data folder `folder`; asks for the
// maintenance word when the settings file has none yet.
void init(const QString& folder);

// Changes the maintenance word and protects the template, the sample book
// and `books` with it anew. When a change was cut off, only finishes that one.
void changeWord(const QString& folder, const QStringList& books);

}  // namespace SetupCommands
