-- Two things for the teacher and the quizzes.
--
-- 1. The question analysis shows, beside each question's facility, the share
-- of the class expected to answer it right today. That share comes from each
-- learner's memory of the question, which the model replays from every
-- answer the learner gave to the book, in quizzes and in reviews alike
-- (korubera.learner_memory, the same memory that picks the learner's
-- 今日の復習). The teacher's views show quizzes only, so the memory is read
-- here, summed over the learners: a teacher's report, never a learner's.
--
-- 2. A question's three texts are put on the buttons by one rule, the right
-- answer on button `pos`, then mistake1 and mistake2 on the buttons after
-- it in cyclic order. Every function that arranges a question calls
-- korubera.arranged_answers.

-- The texts of buttons 1, 2 and 3 for a question whose right answer is on
-- button `p_pos` (1 to 3).
CREATE FUNCTION korubera.arranged_answers(p_pos integer, p_correct text, p_mistake1 text,
                                          p_mistake2 text,
                                          OUT button1 text, OUT button2 text, OUT button3 text)
LANGUAGE sql IMMUTABLE
SET search_path = pg_catalog, pg_temp
AS $$
  SELECT CASE p_pos WHEN 1 THEN p_correct WHEN 2 THEN p_mistake2 ELSE p_mistake1 END,
         CASE p_pos WHEN 1 THEN p_mistake1 WHEN 2 THEN p_correct ELSE p_mistake2 END,
         CASE p_pos WHEN 1 THEN p_mistake2 WHEN 2 THEN p_mistake1 ELSE p_correct END
$$;

-- Per question of the book answered by at least one learner, on `p_day`:
-- the number of learners who answered it and the mean of their chances of
-- recalling it. Every learner who took the book counts, by every answer
-- they gave to it.
CREATE FUNCTION korubera_report.question_recall(p_book_name text, p_day date)
RETURNS TABLE (question_id bigint, learners integer, mean_retrievability double precision)
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
  SELECT m.question_id, count(*)::integer, avg(m.retrievability)
  FROM (SELECT DISTINCT z.user_id FROM korubera.quizzes z WHERE z.book_name = p_book_name) u
  CROSS JOIN LATERAL korubera.learner_memory(u.user_id, p_book_name, p_day) m
  GROUP BY m.question_id
  ORDER BY m.question_id
$$;

-- As before, with the buttons arranged by korubera.arranged_answers.
CREATE OR REPLACE FUNCTION korubera_api.start_review(p_user_id bigint, p_book_name text, p_limit integer)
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
    SELECT z.quiz_id, d.place, d.question_id, d.question, b.button1, b.button2, b.button3,
           d.pos, d.correct_answer
    FROM drawn d CROSS JOIN quiz z
    CROSS JOIN LATERAL korubera.arranged_answers(d.pos, d.correct, d.mistake1, d.mistake2) b)
  SELECT z.quiz_id, z.token, z.question_count INTO v_quiz, v_token, v_count FROM quiz z;
  IF v_quiz IS NOT NULL THEN
    RETURN QUERY SELECT v_token, v_count;
  END IF;
END
$$;

-- As before, with the buttons arranged by korubera.arranged_answers.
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
    SELECT z.quiz_id, d.place, d.question_id, d.question, b.button1, b.button2, b.button3,
           d.pos, d.correct_answer
    FROM drawn d CROSS JOIN quiz z
    CROSS JOIN LATERAL korubera.arranged_answers(d.pos, d.correct, d.mistake1, d.mistake2) b)
  SELECT z.quiz_id, z.token, z.question_count INTO v_quiz, v_token, v_count FROM quiz z;
  IF v_quiz IS NULL THEN
    RAISE EXCEPTION 'book % has no questions', p_book_name USING ERRCODE = 'KR002';
  END IF;

  RETURN QUERY SELECT v_token, v_count;
END
$$;

REVOKE ALL ON ALL FUNCTIONS IN SCHEMA korubera, korubera_api, korubera_report FROM PUBLIC;
GRANT EXECUTE ON FUNCTION korubera_report.question_recall(text, date) TO korubera_teacher;
