#pragma once

class AppContext;
class QWidget;

// "問題集の公開": copies the current book file's questions to the classroom
// server under its book name, so that learners can choose it. Asks before
// replacing a copy published earlier and tells how many questions were
// published. A book without questions is refused (learners could not start
// it). Throws StoreError (ServerError for the server's refusals, such as a
// login that is not a teacher's).
namespace BookPublishing {

// With `asTest` ("テストとして出題"), the published book is then given as a
// test until the teacher closes it: learners are told of each answer only
// that it was recorded, and each name may finish it once.
void publishCurrentBook(AppContext& ctx, QWidget* parent, bool asTest = false);

// "テストの締め切り": after asking, closes the test of the current book's
// published copy, so that its quizzes may be reviewed and the book is an
// ordinary one again; tells how many results the test stored.
void closeTestOfCurrentBook(AppContext& ctx, QWidget* parent);

}  // namespace BookPublishing
