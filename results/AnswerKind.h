#pragma once

// Which of a question's three answers: the right one (the book's Correct) or
// the first or second wrong one (Mistake1, Mistake2). The values are those
// Kanswer.DB keeps in its Choice column.
enum class AnswerKind { Right = 0, FirstWrong = 1, SecondWrong = 2 };

// Where an answer was given, kept in Kanswer.DB's Kind column: in a quiz,
// whose result Krecord.DB keeps, or in a review of the questions due (今日の
// 復習), which keeps no result and counts in no rate, ranking or analysis.
// A file without the column holds only answers of quizzes.
enum class AnswerOrigin { Quiz = 0, Review = 1 };
