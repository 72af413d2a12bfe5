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
--
-- Only books a teacher's window watches are announced. PostgreSQL commits
-- the transactions of a database that NOTIFY one at a time, each waiting
-- for its own flush to the disk, so announcing every answer would take the
-- sharing of flushes away from every class, watched or not. A window
-- watches a book through watch_live(), renewed while it is open; a watch
-- not renewed for 90 seconds (a window that crashed) ends by itself.

CREATE TABLE korubera.live_watches (
  book_name text NOT NULL,
  watcher uuid NOT NULL,
  until timestamptz NOT NULL,
  PRIMARY KEY (book_name, watcher)
);

CREATE FUNCTION korubera_api.watch_live(p_book text, p_watcher uuid)
RETURNS void
LANGUAGE sql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
  DELETE FROM korubera.live_watches WHERE until < now();
  INSERT INTO korubera.live_watches (book_name, watcher, until)
    VALUES (p_book, p_watcher, now() + interval '90 seconds')
    ON CONFLICT (book_name, watcher) DO UPDATE SET until = EXCLUDED.until;
$$;

CREATE FUNCTION korubera_api.unwatch_live(p_watcher uuid)
RETURNS void
LANGUAGE sql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
  DELETE FROM korubera.live_watches WHERE watcher = p_watcher;
$$;

CREATE FUNCTION korubera.announce_quiz_change()
RETURNS trigger
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
  PERFORM pg_notify('korubera_live',
    json_build_object('book', z.book_name, 'quiz', z.quiz_id)::text)
  FROM korubera.quizzes z
  WHERE z.quiz_id = NEW.quiz_id
    AND EXISTS (SELECT 1 FROM korubera.live_watches w
                WHERE w.book_name = z.book_name AND w.until >= now());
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
REVOKE ALL ON FUNCTION korubera_api.watch_live(text, uuid), korubera_api.unwatch_live(uuid) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION korubera_api.watch_live(text, uuid), korubera_api.unwatch_live(uuid)
  TO korubera_teacher;
