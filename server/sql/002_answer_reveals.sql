-- The answer's reply also tells, now that the answer is recorded, which
-- button carried the right answer and which button the recorded answer was
-- given on: the quiz window marks the buttons and lists the mistakes from
-- them. Before the answer, next_question still never tells it.
--
-- The reply of a repeated answer is still the recorded one, so a client
-- that lost its connection may send the same answer again; its
-- chosen_position is the button recorded first.
--
-- A function's result columns cannot be changed in place: the old one goes.
DROP FUNCTION korubera_api.answer(uuid, integer, integer, double precision);

CREATE FUNCTION korubera_api.answer(p_token uuid, p_place integer, p_position integer,
                                    p_seconds double precision)
RETURNS TABLE (is_right boolean, explanation text, right_count integer, wrong_count integer,
               answer_position integer, chosen_position integer)
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
  v_quiz bigint;
  v_count integer;
  v_answered integer;
  v_right_count integer;
  v_shown korubera.quiz_questions%ROWTYPE;
BEGIN
  -- One answer of a quiz at a time.
  SELECT z.quiz_id, z.question_count INTO v_quiz, v_count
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

  RETURN QUERY
    SELECT a.is_right, qq.explanation, v_right_count, v_answered - v_right_count,
           qq.answer_pos::integer, a.chosen_pos::integer
    FROM korubera.answers a
    JOIN korubera.quiz_questions qq ON qq.quiz_id = a.quiz_id AND qq.place = a.place
    WHERE a.quiz_id = v_quiz AND a.place = p_place;
END
$$;

REVOKE ALL ON FUNCTION korubera_api.answer(uuid, integer, integer, double precision) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION korubera_api.answer(uuid, integer, integer, double precision)
  TO korubera_learner;

-- The reports link a result to the answers of its quiz (none for results
-- moved in from a data folder). A view may gain columns at its end in place.
CREATE OR REPLACE VIEW korubera_report."Results" AS
  SELECT r.book_name AS "BookName", u.user_name AS "UserName", r.rate AS "Rate",
         r.edate AS "EDate", r.user_id AS "UserID", r.quiz_id AS "QuizID"
  FROM korubera.results r JOIN korubera.users u ON u.user_id = r.user_id;
