#pragma once

// Which of a question's three answers: the right one (the book's Correct) or
// the first or second wrong one (Mistake1, Mistake2). The values are those
// Kanswer.DB keeps in its Choice column.
enum class AnswerKind { Right = 0, FirstWrong = 1, SecondWrong = 2 };
