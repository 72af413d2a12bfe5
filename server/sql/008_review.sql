-- 今日の復習 on the server: the questions of a book that have come due for
-- a learner, by the memory model the program uses (FSRS-6 with its
-- published default weights, review/Fsrs.cpp), computed here from every
-- answer the learner gave to the book, in quizzes and in reviews, and asked
-- as a review: a quiz of kind 1, whose answers are judged and kept like any
-- quiz's, that stores no result and that no teacher's view shows.
--
-- Every kept answer is a review of its question on the day it was given
-- (the date of answered_at in the session's time zone): a right answer is
-- graded Good, a wrong one Again. A right answer may be a lucky guess (one
-- in three); as in the program it is still Good, and a guess shows at the
-- next answer, whose Again brings the question back the next day.
--
-- New errors:
--   KR017 a review of a number of questions out of range
--   KR018 a review stores no result

-- 0 a quiz, 1 a review (今日の復習), as Kanswer.DB's Kind. Older quizzes are 0.
ALTER TABLE korubera.quizzes
  ADD COLUMN kind smallint NOT NULL DEFAULT 0 CHECK (kind IN (0, 1));

-- The learner's quizzes of a book, for the replay.
CREATE INDEX quizzes_user_book ON korubera.quizzes (user_id, book_name);

-- A review's answers are kept; its result never is.
CREATE FUNCTION korubera.refuse_review_result()
RETURNS trigger
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
  IF EXISTS (SELECT FROM korubera.quizzes z WHERE z.quiz_id = NEW.quiz_id AND z.kind = 1) THEN
    RAISE EXCEPTION 'a review stores no result' USING ERRCODE = 'KR018';
  END IF;
  RETURN NEW;
END
$$;

CREATE TRIGGER results_not_of_reviews BEFORE INSERT OR UPDATE ON korubera.results
  FOR EACH ROW WHEN (NEW.quiz_id IS NOT NULL) EXECUTE FUNCTION korubera.refuse_review_result();

-- The learner's memory on `p_day` of each question of the book answered at
-- least once: its stability (days until the chance of recall falls to
-- 90 %), its difficulty (1 to 10), the day of its last answer, the number
-- of answers, the day it comes due (the last answer plus the model's
-- interval, in whole days from 1 to 36500) and its chance of recall on
-- `p_day`. Answers are replayed in the order they were given, one question
-- after another, with the model's formulas for the grades Good and Again.
CREATE FUNCTION korubera.learner_memory(p_user_id bigint, p_book_name text, p_day date)
RETURNS TABLE (question_id bigint, stability double precision, difficulty double precision,
               last_day date, answers integer, due_on date, retrievability double precision)
LANGUAGE plpgsql STABLE
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
  -- w0 .. w20 are w[1] .. w[21].
  w constant double precision[] := ARRAY[
    0.212, 1.2931, 2.3065, 8.2956, 6.4133, 0.8334, 3.0194, 0.001, 1.8722, 0.1666, 0.796,
    1.4835, 0.0614, 0.2629, 1.6483, 0.6014, 1.8729, 0.5425, 0.0912, 0.0658, 0.1542];
  decay constant double precision := -w[21];
  -- So that the chance of recall after `stability` days is 90 %.
  factor constant double precision := 0.9 ^ (1 / decay) - 1;
  -- The difficulty of a first Easy, towards which every change reverts a little.
  easy_difficulty constant double precision := w[5] - exp(w[6] * 3) + 1;
  -- A lapse keeps at most the stability divided by this.
  lapse_divisor constant double precision := exp(w[18] * w[19]);
  a record;
  s double precision;
  d double precision;
  r double precision;
  g integer;
  elapsed integer;
BEGIN
  -- A last row without a question closes the last question's answers.
  FOR a IN
    SELECT qq.question_id AS id, x.is_right AS right_answer, (x.answered_at)::date AS day,
           x.answered_at AS at, x.quiz_id AS quiz, x.place AS place
    FROM korubera.quizzes z
    JOIN korubera.answers x ON x.quiz_id = z.quiz_id
    JOIN korubera.quiz_questions qq ON qq.quiz_id = x.quiz_id AND qq.place = x.place
    WHERE z.user_id = p_user_id AND z.book_name = p_book_name
    UNION ALL SELECT NULL, NULL, NULL, NULL, NULL, NULL
    ORDER BY 1 NULLS LAST, 4, 5, 6
  LOOP
    IF question_id IS DISTINCT FROM a.id THEN
      IF question_id IS NOT NULL THEN
        due_on := last_day + least(greatest(
          floor(stability / factor * (0.9 ^ (1 / decay) - 1) + 0.5), 1), 36500)::integer;
        retrievability := (1 + factor * greatest(p_day - last_day, 0) / stability) ^ decay;
        RETURN NEXT;
      END IF;
      EXIT WHEN a.id IS NULL;
      g := CASE WHEN a.right_answer THEN 3 ELSE 1 END;
      question_id := a.id;
      stability := greatest(w[g], 0.001);
      difficulty := least(greatest(w[5] - exp(w[6] * (g - 1)) + 1, 1), 10);
      last_day := a.day;
      answers := 1;
      CONTINUE;
    END IF;
    g := CASE WHEN a.right_answer THEN 3 ELSE 1 END;
    s := stability;
    d := difficulty;
    elapsed := greatest(a.day - last_day, 0);
    IF elapsed = 0 THEN
      -- The same day: the grade alone changes the stability, and a right
      -- answer never lowers it.
      r := exp(w[18] * (g - 3 + w[19])) * s ^ (-w[20]);
      IF g >= 3 THEN
        r := greatest(r, 1);
      END IF;
      stability := s * r;
    ELSE
      r := (1 + factor * elapsed / s) ^ decay;
      IF g = 1 THEN
        stability := greatest(least(
          w[12] * d ^ (-w[13]) * ((s + 1) ^ w[14] - 1) * exp(w[15] * (1 - r)),
          s / lapse_divisor), 0.001);
      ELSE
        stability := s * (1 + exp(w[9]) * (11 - d) * s ^ (-w[10]) * (exp(w[11] * (1 - r)) - 1));
      END IF;
    END IF;
    stability := least(greatest(stability, 0.001), 36500);
    difficulty := least(greatest(
      w[8] * easy_difficulty + (1 - w[8]) * (d - w[7] * (g - 3) * (10 - d) / 9), 1), 10);
    last_day := greatest(last_day, a.day);
    answers := answers + 1;
  END LOOP;
END
$$;

-- The questions due on `p_day` with their chance of recall that day, the
-- lowest first (then by question number). Questions never answered are not
-- due: a quiz brings them first.
CREATE FUNCTION korubera.due_questions(p_user_id bigint, p_book_name text, p_day date)
RETURNS TABLE (question_id bigint, retrievability double precision, due_on date)
LANGUAGE sql STABLE
SET search_path = pg_catalog, pg_temp
AS $$
  SELECT m.question_id, m.retrievability, m.due_on
  FROM korubera.learner_memory(p_user_id, p_book_name, p_day) m
  WHERE m.due_on <= p_day
  ORDER BY m.retrievability, m.question_id
$$;

-- Starts 今日の復習 of the book for the user: at most `p_limit` of the
-- questions due today that the published book still holds, the lowest
-- chance of recall first, each arranged as a quiz's. No row (and nothing
-- stored) when none is due, or while the book is given as a test: a review
-- tells its verdicts. The review is then answered with next_question() and
-- answer() like a quiz; it is never finished, since it stores no result.
CREATE FUNCTION korubera_api.start_review(p_user_id bigint, p_book_name text, p_limit integer)
RETURNS TABLE (token uuid, question_count integer)
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
  v_book bigint;
  v_quiz bigint;
  v_token uuid;
  v_count integer;
BEGIN
  IF p_limit IS NULL OR p_limit NOT BETWEEN 1 AND 1000 THEN
    RAISE EXCEPTION 'a review of % questions', p_limit USING ERRCODE = 'KR017';
  END IF;
  PERFORM FROM korubera.users u WHERE u.user_id = p_user_id;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'no user %', p_user_id USING ERRCODE = 'KR008';
  END IF;
  SELECT b.book_id INTO v_book FROM korubera.books b WHERE b.book_name = p_book_name;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'no published book %', p_book_name USING ERRCODE = 'KR001';
  END IF;
  IF EXISTS (SELECT FROM korubera.tests t WHERE t.book_id = v_book AND t.closed_at IS NULL) THEN
    RETURN;
  END IF;
  PERFORM korubera.refuse_over_limit('quizzes_per_login_per_hour',
    (SELECT count(*) FROM korubera.quizzes z
     WHERE z.started_by = session_user AND z.started_at > now() - interval '1 hour'));

  WITH due AS (
    SELECT q.*, (1 + floor(random() * 3))::smallint AS pos,
           row_number() OVER (ORDER BY d.retrievability, d.question_id) AS place
    FROM korubera.due_questions(p_user_id, p_book_name, current_date) d
    JOIN korubera.questions q ON q.book_id = v_book AND q.question_id = d.question_id),
  drawn AS (
    SELECT d.*, count(*) OVER () AS total FROM due d WHERE d.place <= p_limit),
  quiz AS (
    INSERT INTO korubera.quizzes (user_id, book_name, question_count, started_by, kind)
    SELECT p_user_id, p_book_name, (SELECT max(d.total) FROM drawn d), session_user, 1
    WHERE EXISTS (SELECT FROM drawn)
    RETURNING quizzes.quiz_id, quizzes.token, quizzes.question_count),
  shown AS (
    INSERT INTO korubera.quiz_questions
      (quiz_id, place, question_id, question, button1, button2, button3, answer_pos, explanation)
    SELECT z.quiz_id, d.place, d.question_id, d.question,
           CASE d.pos WHEN 1 THEN d.correct WHEN 2 THEN d.mistake2 ELSE d.mistake1 END,
           CASE d.pos WHEN 1 THEN d.mistake1 WHEN 2 THEN d.correct ELSE d.mistake2 END,
           CASE d.pos WHEN 1 THEN d.mistake2 WHEN 2 THEN d.mistake1 ELSE d.correct END,
           d.pos, d.correct_answer
    FROM drawn d CROSS JOIN quiz z)
  SELECT z.quiz_id, z.token, z.question_count INTO v_quiz, v_token, v_count FROM quiz z;
  IF v_quiz IS NOT NULL THEN
    RETURN QUERY SELECT v_token, v_count;
  END IF;
END
$$;

-- As before, with reviews left out of the unfinished quizzes: a review
-- never stores a result, so it would count as unfinished for an hour.
CREATE OR REPLACE FUNCTION korubera_api.start_quiz(p_user_id bigint, p_book_name text)
RETURNS TABLE (token uuid, question_count integer)
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
  v_book bigint;
  v_test bigint;
  v_count integer;
  v_quiz bigint;
  v_token uuid;
BEGIN
  PERFORM FROM korubera.users u WHERE u.user_id = p_user_id;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'no user %', p_user_id USING ERRCODE = 'KR008';
  END IF;
  SELECT b.book_id INTO v_book FROM korubera.books b WHERE b.book_name = p_book_name;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'no published book %', p_book_name USING ERRCODE = 'KR001';
  END IF;
  SELECT t.test_id INTO v_test FROM korubera.tests t
  WHERE t.book_id = v_book AND t.closed_at IS NULL;
  IF v_test IS NOT NULL AND EXISTS (
       SELECT FROM korubera.quizzes z JOIN korubera.results r ON r.quiz_id = z.quiz_id
       WHERE z.test_id = v_test AND z.user_id = p_user_id) THEN
    RAISE EXCEPTION 'test taken already' USING ERRCODE = 'KR013';
  END IF;
  PERFORM korubera.refuse_over_limit('quizzes_per_login_per_hour',
    (SELECT count(*) FROM korubera.quizzes z
     WHERE z.started_by = session_user AND z.started_at > now() - interval '1 hour'));
  PERFORM korubera.refuse_over_limit('unfinished_per_login',
    (SELECT count(*) FROM korubera.quizzes z
     WHERE z.started_by = session_user AND z.started_at > now() - interval '1 hour'
       AND z.kind = 0
       AND NOT EXISTS (SELECT FROM korubera.results r WHERE r.quiz_id = z.quiz_id)));
  PERFORM korubera.refuse_over_limit('unfinished_per_user',
    (SELECT count(*) FROM korubera.quizzes z
     WHERE z.user_id = p_user_id AND z.started_at > now() - interval '1 hour'
       AND z.kind = 0
       AND NOT EXISTS (SELECT FROM korubera.results r WHERE r.quiz_id = z.quiz_id)));

  -- The quiz, its settings and its questions from one snapshot of the book:
  -- publishing at the same moment gives either the old book or the new,
  -- never a mix.
  WITH settings AS (
    SELECT b.draw_count, b.draw_shuffled FROM korubera.books b WHERE b.book_id = v_book),
  pool AS (
    SELECT q.*, random() AS lot, random() AS turn
    FROM korubera.questions q WHERE q.book_id = v_book),
  picked AS (
    SELECT p.* FROM pool p CROSS JOIN settings s
    ORDER BY CASE WHEN s.draw_count > 0 THEN p.lot END, p.question_id
    LIMIT (SELECT nullif(s.draw_count, 0) FROM settings s)),
  drawn AS (
    SELECT p.*, (1 + floor(random() * 3))::smallint AS pos,
           row_number() OVER (ORDER BY CASE WHEN s.draw_shuffled THEN p.turn END,
                                       p.question_id) AS place,
           count(*) OVER () AS total
    FROM picked p CROSS JOIN settings s),
  quiz AS (
    INSERT INTO korubera.quizzes (user_id, book_name, question_count, started_by, test_id)
    SELECT p_user_id, p_book_name, (SELECT max(d.total) FROM drawn d), session_user, v_test
    WHERE EXISTS (SELECT FROM drawn)
    RETURNING quizzes.quiz_id, quizzes.token, quizzes.question_count),
  shown AS (
    INSERT INTO korubera.quiz_questions
      (quiz_id, place, question_id, question, button1, button2, button3, answer_pos, explanation)
    SELECT z.quiz_id, d.place, d.question_id, d.question,
           CASE d.pos WHEN 1 THEN d.correct WHEN 2 THEN d.mistake2 ELSE d.mistake1 END,
           CASE d.pos WHEN 1 THEN d.mistake1 WHEN 2 THEN d.correct ELSE d.mistake2 END,
           CASE d.pos WHEN 1 THEN d.mistake2 WHEN 2 THEN d.mistake1 ELSE d.correct END,
           d.pos, d.correct_answer
    FROM drawn d CROSS JOIN quiz z)
  SELECT z.quiz_id, z.token, z.question_count INTO v_quiz, v_token, v_count FROM quiz z;
  IF v_quiz IS NULL THEN
    RAISE EXCEPTION 'book % has no questions', p_book_name USING ERRCODE = 'KR002';
  END IF;

  RETURN QUERY SELECT v_token, v_count;
END
$$;

-- A review is the learner's own practice: the teacher's live view is not
-- told of it.
CREATE OR REPLACE FUNCTION korubera_api.announce(p_token uuid)
RETURNS void
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
  v_quiz bigint;
  v_book text;
BEGIN
  SELECT z.quiz_id, z.book_name INTO v_quiz, v_book
  FROM korubera.quizzes z
  WHERE z.token = p_token AND z.kind = 0
    AND EXISTS (SELECT 1 FROM korubera.live_watches w
                WHERE w.book_name = z.book_name AND w.until >= now());
  IF NOT FOUND THEN
    RETURN;
  END IF;
  -- Only a transaction that has written nothing commits without waiting
  -- for the disk: called in the same transaction as an answer, the answer
  -- stays synced.
  IF txid_current_if_assigned() IS NULL THEN
    PERFORM set_config('synchronous_commit', 'off', true);
  END IF;
  PERFORM pg_notify('korubera_live', json_build_object('book', v_book, 'quiz', v_quiz)::text);
END
$$;

-- The teacher's views of answers and quizzes show quizzes only, never a
-- review (the results have none).
CREATE OR REPLACE VIEW korubera_report."Answers" AS
  SELECT z.quiz_id AS "QuizID", z.user_id AS "UserID", u.user_name AS "UserName",
         z.book_name AS "BookName", z.started_at AS "Started", qq.place AS "Place",
         z.question_count AS "QuestionCount", qq.question_id AS "QuestionID",
         qq.question AS "Question", qq.button1 AS "Button1", qq.button2 AS "Button2",
         qq.button3 AS "Button3", qq.answer_pos AS "AnswerPos", a.chosen_pos AS "ChosenPos",
         a.chosen_answer AS "ChosenAnswer", a.is_right AS "IsRight", a.seconds AS "Seconds",
         a.answered_at AS "Answered"
  FROM korubera.answers a
  JOIN korubera.quiz_questions qq ON qq.quiz_id = a.quiz_id AND qq.place = a.place
  JOIN korubera.quizzes z ON z.quiz_id = a.quiz_id
  JOIN korubera.users u ON u.user_id = z.user_id
  WHERE z.kind = 0;

CREATE OR REPLACE VIEW korubera_report."LiveQuizzes" AS
  SELECT z.quiz_id AS "QuizID", u.user_name AS "UserName", z.book_name AS "BookName",
         z.started_at AS "Started", z.question_count AS "QuestionCount",
         r.rate AS "Rate", r.right_count AS "RightCount", r.edate AS "Finished"
  FROM korubera.quizzes z
  JOIN korubera.users u ON u.user_id = z.user_id
  LEFT JOIN korubera.results r ON r.quiz_id = z.quiz_id
  WHERE z.kind = 0;

CREATE OR REPLACE VIEW korubera_report."LiveAnswers" AS
  SELECT a.quiz_id AS "QuizID", z.book_name AS "BookName", z.started_at AS "Started",
         a.place AS "Place", qq.question_id AS "QuestionID", qq.question AS "Question",
         a.chosen_answer AS "ChosenAnswer", a.is_right AS "IsRight",
         a.answered_at AS "Answered"
  FROM korubera.answers a
  JOIN korubera.quiz_questions qq ON qq.quiz_id = a.quiz_id AND qq.place = a.place
  JOIN korubera.quizzes z ON z.quiz_id = a.quiz_id
  WHERE z.kind = 0;

REVOKE ALL ON ALL TABLES IN SCHEMA korubera FROM PUBLIC;
REVOKE ALL ON ALL FUNCTIONS IN SCHEMA korubera, korubera_api FROM PUBLIC;
GRANT EXECUTE ON FUNCTION korubera_api.start_review(bigint, text, integer) TO korubera_learner;
