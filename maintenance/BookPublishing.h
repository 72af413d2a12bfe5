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

void publishCurrentBook(AppContext& ctx, QWidget* parent);

}  // namespace BookPublishing
