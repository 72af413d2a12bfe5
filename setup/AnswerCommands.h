#pragma once

#include <QString>
#include <ostream>

// korubera-setup's command that sorts the kept answers of a data folder by
// book (AnswerSorting), for a teacher to run at a quiet moment: on a folder
// of millions of answers it takes minutes, and quizzes finished meanwhile
// keep their results pending until it is done.
namespace AnswerCommands {

// Sorts the answers table of the data folder `folder`, printing how far it
// has come to `out`; run again after a cut-off run, it goes on from where
// that one stopped. Throws StoreError when it cannot finish.
void sortAnswers(const QString& folder, std::ostream& out);

}  // namespace AnswerCommands
