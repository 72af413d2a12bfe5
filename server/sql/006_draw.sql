-- A published book carries how its quizzes draw their questions, as the
-- book file keeps it (its table `draw`): draw_count questions drawn at
-- random for each quiz (0 for all of them), asked in the book's order or,
-- with draw_shuffled, in an order drawn for each quiz. start_quiz() draws
-- here, on the server, so a learner's program never chooses what it is
-- asked. A book published before has the default: every question, in the
-- book's order.
--
-- The settings are read only inside these functions; no learner reads the
-- books table, and list_books() tells what it told before.

ALTER TABLE korubera.books
  ADD COLUMN draw_count integer NOT NULL DEFAULT 0 CHECK (draw_count >= 0),
  ADD COLUMN draw_shuffled boolean NOT NULL DEFAULT false;

-- Publishes the book as publish_book(p_book_name, p_rows) does, with its
-- draw settings, in one transaction. The two-argument form leaves the
-- settings of a book published before as they were (the default for a new
-- one).
CREATE FUNCTION korubera_api.publish_book(p_book_name text, p_rows jsonb, p_draw_count integer,
                                          p_draw_shuffled boolean)
RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
  v_count integer;
BEGIN
  IF p_draw_count IS NULL OR p_draw_count < 0 OR p_draw_shuffled IS NULL THEN
    RAISE EXCEPTION 'draw settings missing or negative' USING ERRCODE = 'KR010';
  END IF;
  v_count := korubera_api.publish_book(p_book_name, p_rows);
  UPDATE korubera.books b SET draw_count = p_draw_count, draw_shuffled = p_draw_shuffled
  WHERE b.book_name = p_book_name;
  RETURN v_count;
END
$$;

-- As before, but the questions of the quiz are those the book's settings
-- draw: with a count, that many taken at random (every set alike), else
-- all; placed in QuestionID order or, shuffled, in a random order. The
-- default draws exactly the quiz it always did.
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

REVOKE ALL ON ALL TABLES IN SCHEMA korubera FROM PUBLIC;
REVOKE ALL ON ALL FUNCTIONS IN SCHEMA korubera, korubera_api FROM PUBLIC;
GRANT EXECUTE ON FUNCTION korubera_api.publish_book(text, jsonb, integer, boolean)
  TO korubera_teacher;
