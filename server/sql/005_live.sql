-- The teacher's live view of a class: every quiz started, answer recorded
-- and quiz finished is announced on the channel korubera_live, and the
-- window reads what changed through two views only teachers may read.
--
-- PostgreSQL lets any role LISTEN on any channel, so a learner's login hears
-- these announcements too: they carry only which book and which quiz
-- changed ({"book": ..., "quiz": ...}), never a name, an answer or a result.
-- The book names are those list_books() gives every learner anyway, and a
-- quiz number opens nothing (the functions take the quiz's token).
--
-- The announcements come from triggers on the rows that start_quiz(),
-- answer() and finish() insert, so they are sent when those functions'
-- transactions commit, and never for a call that recorded nothing (a
-- repeated answer or finish). PostgreSQL sends one announcement per
-- distinct payload and transaction.

CREATE FUNCTION korubera.announce_quiz_change()
RETURNS trigger
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
  PERFORM pg_notify('korubera_live',
    json_build_object('book', z.book_name, 'quiz', z.quiz_id)::text)
  FROM korubera.quizzes z WHERE z.quiz_id = NEW.quiz_id;
  RETURN NULL;
END
$$;

CREATE TRIGGER quizzes_announce AFTER INSERT ON korubera.quizzes
  FOR EACH ROW EXECUTE FUNCTION korubera.announce_quiz_change();
CREATE TRIGGER answers_announce AFTER INSERT ON korubera.answers
  FOR EACH ROW EXECUTE FUNCTION korubera.announce_quiz_change();
-- Results moved in from a data folder belong to no quiz.
CREATE TRIGGER results_announce AFTER INSERT ON korubera.results
  FOR EACH ROW WHEN (NEW.quiz_id IS NOT NULL) EXECUTE FUNCTION korubera.announce_quiz_change();

-- The window asks for the quizzes of one book started since a moment.
CREATE INDEX quizzes_book_started ON korubera.quizzes (book_name, started_at);

-- One row per quiz: who, when, how many questions, and the result once
-- stored (null before).
CREATE VIEW korubera_report."LiveQuizzes" AS
  SELECT z.quiz_id AS "QuizID", u.user_name AS "UserName", z.book_name AS "BookName",
         z.started_at AS "Started", z.question_count AS "QuestionCount",
         r.rate AS "Rate", r.right_count AS "RightCount", r.edate AS "Finished"
  FROM korubera.quizzes z
  JOIN korubera.users u ON u.user_id = z.user_id
  LEFT JOIN korubera.results r ON r.quiz_id = z.quiz_id;

-- One row per recorded answer: which question, which of the book's answers
-- was chosen, whether it was right and when.
CREATE VIEW korubera_report."LiveAnswers" AS
  SELECT a.quiz_id AS "QuizID", z.book_name AS "BookName", z.started_at AS "Started",
         a.place AS "Place", qq.question_id AS "QuestionID", qq.question AS "Question",
         a.chosen_answer AS "ChosenAnswer", a.is_right AS "IsRight",
         a.answered_at AS "Answered"
  FROM korubera.answers a
  JOIN korubera.quiz_questions qq ON qq.quiz_id = a.quiz_id AND qq.place = a.place
  JOIN korubera.quizzes z ON z.quiz_id = a.quiz_id;

REVOKE ALL ON ALL TABLES IN SCHEMA korubera, korubera_report FROM PUBLIC;
REVOKE ALL ON ALL FUNCTIONS IN SCHEMA korubera FROM PUBLIC;
GRANT SELECT ON korubera_report."LiveQuizzes", korubera_report."LiveAnswers" TO korubera_teacher;
