-- A book may be given as a test ("テストとして出題"): while its test is
-- open, a quiz of that book says after each answer only that it was
-- recorded (no verdict, no explanation, no counts), its finish stores the
-- result without telling the rate, and each user name may finish one quiz
-- of the test. Once the teacher closes the test, test_review() shows a quiz
-- its right answers, explanations and rate. A quiz started while the book
-- is not a test is an ordinary quiz, as before.
--
-- New errors:
--   KR013 the user has finished a quiz of this test already
--   KR014 the test is not closed yet (no review)
--   KR015 the test was closed while the quiz was unanswered
--   KR016 the book has no open test

-- One test of a book, from its opening to its closing. A book has at most
-- one open test; publishing the book again leaves it open.
CREATE TABLE korubera.tests (
  test_id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  book_id bigint NOT NULL REFERENCES korubera.books ON DELETE CASCADE,
  opened_at timestamptz NOT NULL DEFAULT now(),
  closed_at timestamptz
);
CREATE UNIQUE INDEX tests_one_open ON korubera.tests (book_id) WHERE closed_at IS NULL;

ALTER TABLE korubera.quizzes ADD COLUMN test_id bigint REFERENCES korubera.tests;
CREATE INDEX quizzes_test_user ON korubera.quizzes (test_id, user_id) WHERE test_id IS NOT NULL;

-- Whether the quiz belongs to a test that is not closed: its answers and
-- rate are then told to no learner.
CREATE FUNCTION korubera.quiz_is_secret(p_test_id bigint)
RETURNS boolean
LANGUAGE sql STABLE
SET search_path = pg_catalog, pg_temp
AS $$
  SELECT p_test_id IS NOT NULL
         AND (SELECT t.closed_at IS NULL FROM korubera.tests t WHERE t.test_id = p_test_id)
$$;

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
       AND NOT EXISTS (SELECT FROM korubera.results r WHERE r.quiz_id = z.quiz_id)));
  PERFORM korubera.refuse_over_limit('unfinished_per_user',
    (SELECT count(*) FROM korubera.quizzes z
     WHERE z.user_id = p_user_id AND z.started_at > now() - interval '1 hour'
       AND NOT EXISTS (SELECT FROM korubera.results r WHERE r.quiz_id = z.quiz_id)));

  -- The quiz and its questions from one snapshot of the book: publishing at
  -- the same moment gives either the old questions or the new, never a mix.
  WITH drawn AS (
    SELECT q.*, (1 + floor(random() * 3))::smallint AS pos,
           row_number() OVER (ORDER BY q.question_id) AS place,
           count(*) OVER () AS total
    FROM korubera.questions q WHERE q.book_id = v_book),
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

-- As before; for a quiz of a test that is not closed the reply tells only
-- the recorded button (every other column is null), and a test closed
-- before the answer refuses it.
CREATE OR REPLACE FUNCTION korubera_api.answer(p_token uuid, p_place integer, p_position integer,
                                               p_seconds double precision)
RETURNS TABLE (is_right boolean, explanation text, right_count integer, wrong_count integer,
               answer_position integer, chosen_position integer)
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
  v_quiz bigint;
  v_count integer;
  v_test bigint;
  v_answered integer;
  v_right_count integer;
  v_shown korubera.quiz_questions%ROWTYPE;
BEGIN
  -- One answer of a quiz at a time.
  SELECT z.quiz_id, z.question_count, z.test_id INTO v_quiz, v_count, v_test
  FROM korubera.quizzes z WHERE z.token = p_token FOR UPDATE;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'no such quiz' USING ERRCODE = 'KR003';
  END IF;
  -- The recorded answers are places 1..v_answered (see next_question).
  SELECT count(*), count(*) FILTER (WHERE a.is_right) INTO v_answered, v_right_count
  FROM korubera.answers a WHERE a.quiz_id = v_quiz;

  IF NOT (p_place BETWEEN 1 AND v_answered) THEN
    IF p_place IS DISTINCT FROM v_answered + 1 OR p_place > v_count THEN
      RAISE EXCEPTION 'question % is not the one being asked', p_place USING ERRCODE = 'KR004';
    END IF;
    IF p_position IS NULL OR p_position NOT BETWEEN 1 AND 3 THEN
      RAISE EXCEPTION 'no button %', p_position USING ERRCODE = 'KR005';
    END IF;
    IF p_seconds IS NULL OR NOT (p_seconds >= 0 AND p_seconds < 1e9) THEN
      RAISE EXCEPTION 'bad seconds %', p_seconds USING ERRCODE = 'KR009';
    END IF;
    IF v_test IS NOT NULL AND NOT korubera.quiz_is_secret(v_test) THEN
      RAISE EXCEPTION 'the test is closed' USING ERRCODE = 'KR015';
    END IF;
    SELECT * INTO v_shown FROM korubera.quiz_questions qq
    WHERE qq.quiz_id = v_quiz AND qq.place = p_place;
    INSERT INTO korubera.answers (quiz_id, place, chosen_pos, chosen_answer, is_right, seconds)
    VALUES (v_quiz, p_place, p_position,
            CASE (p_position - v_shown.answer_pos + 3) % 3
              WHEN 0 THEN 'Correct' WHEN 1 THEN 'Mistake1' ELSE 'Mistake2' END,
            p_position = v_shown.answer_pos, p_seconds);
    v_answered := v_answered + 1;
    v_right_count := v_right_count + (p_position = v_shown.answer_pos)::integer;
  END IF;

  IF v_test IS NOT NULL THEN
    RETURN QUERY
      SELECT NULL::boolean, NULL::text, NULL::integer, NULL::integer, NULL::integer,
             a.chosen_pos::integer
      FROM korubera.answers a WHERE a.quiz_id = v_quiz AND a.place = p_place;
    RETURN;
  END IF;
  RETURN QUERY
    SELECT a.is_right, qq.explanation, v_right_count, v_answered - v_right_count,
           qq.answer_pos::integer, a.chosen_pos::integer
    FROM korubera.answers a
    JOIN korubera.quiz_questions qq ON qq.quiz_id = a.quiz_id AND qq.place = a.place
    WHERE a.quiz_id = v_quiz AND a.place = p_place;
END
$$;

-- As before; a quiz of a test stores at most one result per user name and
-- test, and tells its rate and right count only once the test is closed
-- (null before).
CREATE OR REPLACE FUNCTION korubera_api.finish(p_token uuid)
RETURNS TABLE (rate double precision, right_count integer, question_count integer,
               edate timestamptz)
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
  v_quiz korubera.quizzes%ROWTYPE;
  v_answered integer;
  v_right integer;
BEGIN
  SELECT * INTO v_quiz FROM korubera.quizzes z WHERE z.token = p_token FOR UPDATE;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'no such quiz' USING ERRCODE = 'KR003';
  END IF;
  PERFORM FROM korubera.results r WHERE r.quiz_id = v_quiz.quiz_id;
  IF NOT FOUND THEN
    SELECT count(*), count(*) FILTER (WHERE a.is_right) INTO v_answered, v_right
    FROM korubera.answers a WHERE a.quiz_id = v_quiz.quiz_id;
    IF v_answered < v_quiz.question_count THEN
      RAISE EXCEPTION '% of % questions answered', v_answered, v_quiz.question_count
        USING ERRCODE = 'KR006';
    END IF;
    IF v_quiz.test_id IS NOT NULL THEN
      -- The user's finishes of one test take turns, so only one stores.
      PERFORM FROM korubera.users u WHERE u.user_id = v_quiz.user_id FOR NO KEY UPDATE;
      IF EXISTS (SELECT FROM korubera.quizzes z JOIN korubera.results r ON r.quiz_id = z.quiz_id
                 WHERE z.test_id = v_quiz.test_id AND z.user_id = v_quiz.user_id) THEN
        RAISE EXCEPTION 'test taken already' USING ERRCODE = 'KR013';
      END IF;
    END IF;
    INSERT INTO korubera.results (user_id, book_name, rate, quiz_id, right_count, question_count)
    VALUES (v_quiz.user_id, v_quiz.book_name,
            korubera.quiz_rate(v_right, v_quiz.question_count),
            v_quiz.quiz_id, v_right, v_quiz.question_count);
  END IF;
  IF korubera.quiz_is_secret(v_quiz.test_id) THEN
    RETURN QUERY
      SELECT NULL::double precision, NULL::integer, r.question_count, r.edate
      FROM korubera.results r WHERE r.quiz_id = v_quiz.quiz_id;
    RETURN;
  END IF;
  RETURN QUERY
    SELECT r.rate, r.right_count, r.question_count, r.edate
    FROM korubera.results r WHERE r.quiz_id = v_quiz.quiz_id;
END
$$;

-- The answered questions of a quiz with the right button, the recorded one
-- and the explanation, and the quiz's rate once stored (else null). For a
-- quiz of a test only after the teacher has closed it (KR014 before).
CREATE FUNCTION korubera_api.test_review(p_token uuid)
RETURNS TABLE (place integer, question_id bigint, question text, button1 text, button2 text,
               button3 text, answer_position integer, chosen_position integer,
               is_right boolean, explanation text, rate double precision)
LANGUAGE plpgsql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
  v_quiz korubera.quizzes%ROWTYPE;
BEGIN
  SELECT * INTO v_quiz FROM korubera.quizzes z WHERE z.token = p_token;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'no such quiz' USING ERRCODE = 'KR003';
  END IF;
  IF korubera.quiz_is_secret(v_quiz.test_id) THEN
    RAISE EXCEPTION 'the test is not closed' USING ERRCODE = 'KR014';
  END IF;
  RETURN QUERY
    SELECT qq.place, qq.question_id, qq.question, qq.button1, qq.button2, qq.button3,
           qq.answer_pos::integer, a.chosen_pos::integer, a.is_right, qq.explanation,
           (SELECT r.rate FROM korubera.results r WHERE r.quiz_id = v_quiz.quiz_id)
    FROM korubera.answers a
    JOIN korubera.quiz_questions qq ON qq.quiz_id = a.quiz_id AND qq.place = a.place
    WHERE a.quiz_id = v_quiz.quiz_id
    ORDER BY qq.place;
END
$$;

-- The teacher's: gives the published book as a test from now on. Returns
-- false when its test is open already (nothing changes).
CREATE FUNCTION korubera_api.open_test(p_book_name text)
RETURNS boolean
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
  v_book bigint;
BEGIN
  SELECT b.book_id INTO v_book FROM korubera.books b WHERE b.book_name = p_book_name;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'no published book %', p_book_name USING ERRCODE = 'KR001';
  END IF;
  INSERT INTO korubera.tests (book_id) VALUES (v_book) ON CONFLICT DO NOTHING;
  RETURN FOUND;
END
$$;

-- The teacher's: closes the book's open test, so that its quizzes may be
-- reviewed, and the book is an ordinary one again. Returns the number of
-- results the test stored.
CREATE FUNCTION korubera_api.close_test(p_book_name text)
RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
  v_test bigint;
BEGIN
  UPDATE korubera.tests t SET closed_at = now()
  FROM korubera.books b
  WHERE b.book_id = t.book_id AND b.book_name = p_book_name AND t.closed_at IS NULL
  RETURNING t.test_id INTO v_test;
  IF v_test IS NULL THEN
    RAISE EXCEPTION 'no open test of %', p_book_name USING ERRCODE = 'KR016';
  END IF;
  RETURN (SELECT count(*) FROM korubera.quizzes z JOIN korubera.results r ON r.quiz_id = z.quiz_id
          WHERE z.test_id = v_test);
END
$$;

-- The published books with the opening time of their open test (null when
-- none). A view may gain columns at its end in place.
CREATE OR REPLACE VIEW korubera_report."Books" AS
  SELECT b.book_name AS "BookName", b.published_at AS "Published",
         (SELECT count(*) FROM korubera.questions q WHERE q.book_id = b.book_id) AS "Questions",
         (SELECT t.opened_at FROM korubera.tests t
          WHERE t.book_id = b.book_id AND t.closed_at IS NULL) AS "TestOpened"
  FROM korubera.books b;

REVOKE ALL ON ALL TABLES IN SCHEMA korubera FROM PUBLIC;
REVOKE ALL ON ALL FUNCTIONS IN SCHEMA korubera, korubera_api FROM PUBLIC;
GRANT EXECUTE ON FUNCTION korubera_api.test_review(uuid) TO korubera_learner;
GRANT EXECUTE ON FUNCTION korubera_api.open_test(text), korubera_api.close_test(text)
  TO korubera_teacher;
