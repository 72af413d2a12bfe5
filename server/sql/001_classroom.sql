-- The classroom: users, published books, quizzes with every answer, and
-- results. Runs as korubera_owner inside server-init's transaction.
--
-- Tables live in the schema korubera, which no other role may even use.
-- Learners reach the data only through the SECURITY DEFINER functions of
-- korubera_api; teachers also read the views of korubera_report.
--
-- Errors meant for the program carry SQLSTATEs of the class KR:
--   KR001 no such published book       KR002 the book has no questions
--   KR003 no such quiz                  KR004 not the question being asked
--   KR005 no such button                KR006 the quiz is not answered to the end
--   KR007 a name or text too long       KR008 no such user
--   KR009 a bad number of seconds       KR010 bad rows for a book

ALTER DEFAULT PRIVILEGES FOR ROLE korubera_owner REVOKE EXECUTE ON FUNCTIONS FROM PUBLIC;

-- Names and texts are cut by the client to their bytes in code page 932; a
-- text of n such bytes has at most n characters, which is what the server
-- can check.
CREATE TABLE korubera.users (
  user_id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  user_name text NOT NULL UNIQUE CHECK (char_length(user_name) <= 20),
  registered_at timestamptz NOT NULL DEFAULT now()
);

-- A published book is a copy; publishing again replaces its questions.
-- Quizzes keep their own copy of the texts they were given.
CREATE TABLE korubera.books (
  book_id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  book_name text NOT NULL UNIQUE CHECK (char_length(book_name) <= 20),
  published_at timestamptz NOT NULL DEFAULT now()
);

CREATE TABLE korubera.questions (
  book_id bigint NOT NULL REFERENCES korubera.books ON DELETE CASCADE,
  question_id bigint NOT NULL,
  question text NOT NULL CHECK (char_length(question) <= 200),
  correct text NOT NULL CHECK (char_length(correct) <= 20),
  mistake1 text NOT NULL CHECK (char_length(mistake1) <= 20),
  mistake2 text NOT NULL CHECK (char_length(mistake2) <= 20),
  correct_answer text NOT NULL CHECK (char_length(correct_answer) <= 50),
  PRIMARY KEY (book_id, question_id)
);

CREATE TABLE korubera.quizzes (
  quiz_id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  -- The learner's only handle on the quiz: random, so not guessable.
  token uuid NOT NULL UNIQUE DEFAULT gen_random_uuid(),
  user_id bigint NOT NULL REFERENCES korubera.users,
  book_name text NOT NULL,
  question_count integer NOT NULL CHECK (question_count > 0),
  started_at timestamptz NOT NULL DEFAULT now()
);

-- Every question of a quiz as it is shown: drawn once when the quiz starts.
CREATE TABLE korubera.quiz_questions (
  quiz_id bigint NOT NULL REFERENCES korubera.quizzes ON DELETE CASCADE,
  place integer NOT NULL CHECK (place >= 1),
  question_id bigint NOT NULL,
  question text NOT NULL,
  button1 text NOT NULL,
  button2 text NOT NULL,
  button3 text NOT NULL,
  answer_pos smallint NOT NULL CHECK (answer_pos BETWEEN 1 AND 3),
  explanation text NOT NULL,
  PRIMARY KEY (quiz_id, place)
);

CREATE TABLE korubera.answers (
  quiz_id bigint NOT NULL,
  place integer NOT NULL,
  chosen_pos smallint NOT NULL CHECK (chosen_pos BETWEEN 1 AND 3),
  chosen_answer text NOT NULL CHECK (chosen_answer IN ('Correct', 'Mistake1', 'Mistake2')),
  is_right boolean NOT NULL,
  seconds double precision NOT NULL CHECK (seconds >= 0 AND seconds < 1e9),
  answered_at timestamptz NOT NULL DEFAULT now(),
  PRIMARY KEY (quiz_id, place),
  FOREIGN KEY (quiz_id, place) REFERENCES korubera.quiz_questions ON DELETE CASCADE
);

-- The same meaning as Krecord.DB. quiz_id is null for results moved in from
-- a data folder; a quiz stores at most one result.
CREATE TABLE korubera.results (
  result_id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  user_id bigint NOT NULL REFERENCES korubera.users,
  book_name text NOT NULL CHECK (char_length(book_name) <= 20),
  rate double precision NOT NULL CHECK (rate >= 0 AND rate <= 100),
  edate timestamptz NOT NULL DEFAULT now(),
  quiz_id bigint UNIQUE REFERENCES korubera.quizzes,
  right_count integer,
  question_count integer
);
CREATE INDEX results_book_name ON korubera.results (book_name);
CREATE INDEX results_user_id ON korubera.results (user_id);

-- The rate of right answers in percent to one decimal: the share as a
-- percentage with four decimals, a tie to the even neighbour, then rounded
-- half up to one decimal. The same exact integer steps as the program's own.
CREATE FUNCTION korubera.quiz_rate(right_count bigint, total bigint)
RETURNS double precision
LANGUAGE plpgsql IMMUTABLE STRICT
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
  scaled bigint := right_count * 1000000;
  quotient bigint := scaled / total;
  twice_remainder bigint := 2 * (scaled % total);
  p bigint;
  t bigint;
BEGIN
  p := quotient + CASE
         WHEN twice_remainder > total THEN 1
         WHEN twice_remainder = total THEN quotient % 2
         ELSE 0
       END;
  t := (p * 10 + 5000) / 10000;
  RETURN t::double precision / 10;
END
$$;

-- Kept under this name in every later version: the program reads it first.
CREATE FUNCTION korubera_api.schema_version()
RETURNS integer
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$ SELECT max(version) FROM korubera.schema_version $$;

-- Finds the user of that name or adds one; returns the user's number.
CREATE FUNCTION korubera_api.register_user(p_name text)
RETURNS bigint
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
  found_id bigint;
BEGIN
  IF p_name IS NULL OR char_length(p_name) > 20 THEN
    RAISE EXCEPTION 'user name missing or longer than 20 characters' USING ERRCODE = 'KR007';
  END IF;
  INSERT INTO korubera.users (user_name) VALUES (p_name)
    ON CONFLICT (user_name) DO NOTHING
    RETURNING user_id INTO found_id;
  IF found_id IS NULL THEN
    SELECT u.user_id INTO found_id FROM korubera.users u WHERE u.user_name = p_name;
  END IF;
  RETURN found_id;
END
$$;

CREATE FUNCTION korubera_api.list_books()
RETURNS TABLE (book_name text, question_count bigint)
LANGUAGE sql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
  SELECT b.book_name, count(q.question_id)
  FROM korubera.books b LEFT JOIN korubera.questions q ON q.book_id = b.book_id
  GROUP BY b.book_id, b.book_name
  ORDER BY b.book_name
$$;

-- Starts a quiz: every question gets its arrangement now, the right answer on
-- button 1, 2 or 3 with equal chance and the wrong answers in their cyclic
-- order:  1: Correct Mistake1 Mistake2   2: Mistake2 Correct Mistake1
--         3: Mistake1 Mistake2 Correct
CREATE FUNCTION korubera_api.start_quiz(p_user_id bigint, p_book_name text)
RETURNS TABLE (token uuid, question_count integer)
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
  v_book bigint;
  v_count integer;
  v_quiz bigint;
  v_token uuid;
BEGIN
  PERFORM FROM korubera.users u WHERE u.user_id = p_user_id;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'no user %', p_user_id USING ERRCODE = 'KR008';
  END IF;
  -- Shared lock: publishing the same book waits until the copy is taken.
  SELECT b.book_id INTO v_book FROM korubera.books b WHERE b.book_name = p_book_name FOR SHARE;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'no published book %', p_book_name USING ERRCODE = 'KR001';
  END IF;
  SELECT count(*) INTO v_count FROM korubera.questions q WHERE q.book_id = v_book;
  IF v_count = 0 THEN
    RAISE EXCEPTION 'book % has no questions', p_book_name USING ERRCODE = 'KR002';
  END IF;

  INSERT INTO korubera.quizzes (user_id, book_name, question_count)
    VALUES (p_user_id, p_book_name, v_count)
    RETURNING quizzes.quiz_id, quizzes.token INTO v_quiz, v_token;

  INSERT INTO korubera.quiz_questions
    (quiz_id, place, question_id, question, button1, button2, button3, answer_pos, explanation)
  SELECT v_quiz, row_number() OVER (ORDER BY d.question_id), d.question_id, d.question,
         CASE d.pos WHEN 1 THEN d.correct WHEN 2 THEN d.mistake2 ELSE d.mistake1 END,
         CASE d.pos WHEN 1 THEN d.mistake1 WHEN 2 THEN d.correct ELSE d.mistake2 END,
         CASE d.pos WHEN 1 THEN d.mistake2 WHEN 2 THEN d.mistake1 ELSE d.correct END,
         d.pos, d.correct_answer
  FROM (SELECT q.*, (1 + floor(random() * 3))::smallint AS pos
        FROM korubera.questions q WHERE q.book_id = v_book) d;

  RETURN QUERY SELECT v_token, v_count;
END
$$;

-- The first question of the quiz not yet answered: its place, the number of
-- questions and what is shown. Never which button is right. No row when
-- every question has been answered. Answers are recorded strictly in order
-- (answer() refuses any other place), so they are always places 1..n.
CREATE FUNCTION korubera_api.next_question(p_token uuid)
RETURNS TABLE (place integer, question_count integer, question_id bigint, question text,
               button1 text, button2 text, button3 text)
LANGUAGE plpgsql STABLE SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
  v_quiz bigint;
  v_count integer;
  v_answered integer;
BEGIN
  SELECT z.quiz_id, z.question_count INTO v_quiz, v_count
  FROM korubera.quizzes z WHERE z.token = p_token;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'no such quiz' USING ERRCODE = 'KR003';
  END IF;
  SELECT count(*) INTO v_answered FROM korubera.answers a WHERE a.quiz_id = v_quiz;
  RETURN QUERY
    SELECT qq.place, v_count, qq.question_id, qq.question, qq.button1, qq.button2, qq.button3
    FROM korubera.quiz_questions qq
    WHERE qq.quiz_id = v_quiz AND qq.place = v_answered + 1;
END
$$;

-- Records the answer to the question at `p_place` (the one being asked) and
-- tells whether it was right, with the explanation and the counts so far.
-- Answering a place again returns what was recorded and changes nothing, so
-- a client that lost its connection may send the same answer again.
CREATE FUNCTION korubera_api.answer(p_token uuid, p_place integer, p_position integer,
                                    p_seconds double precision)
RETURNS TABLE (is_right boolean, explanation text, right_count integer, wrong_count integer)
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
  v_quiz bigint;
  v_count integer;
  v_answered integer;
  v_right_count integer;
  v_right boolean;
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

  IF p_place BETWEEN 1 AND v_answered THEN
    SELECT a.is_right INTO v_right FROM korubera.answers a
    WHERE a.quiz_id = v_quiz AND a.place = p_place;
  ELSE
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
    v_right := p_position = v_shown.answer_pos;
    INSERT INTO korubera.answers (quiz_id, place, chosen_pos, chosen_answer, is_right, seconds)
    VALUES (v_quiz, p_place, p_position,
            CASE (p_position - v_shown.answer_pos + 3) % 3
              WHEN 0 THEN 'Correct' WHEN 1 THEN 'Mistake1' ELSE 'Mistake2' END,
            v_right, p_seconds);
    v_answered := v_answered + 1;
    v_right_count := v_right_count + v_right::integer;
  END IF;

  RETURN QUERY
    SELECT v_right,
           (SELECT qq.explanation FROM korubera.quiz_questions qq
            WHERE qq.quiz_id = v_quiz AND qq.place = p_place),
           v_right_count, v_answered - v_right_count;
END
$$;

-- Computes the rate from the recorded answers and stores the result once;
-- calling it again returns the stored result and stores nothing.
CREATE FUNCTION korubera_api.finish(p_token uuid)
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
    INSERT INTO korubera.results (user_id, book_name, rate, quiz_id, right_count, question_count)
    VALUES (v_quiz.user_id, v_quiz.book_name,
            korubera.quiz_rate(v_right, v_quiz.question_count),
            v_quiz.quiz_id, v_right, v_quiz.question_count);
  END IF;
  RETURN QUERY
    SELECT r.rate, r.right_count, r.question_count, r.edate
    FROM korubera.results r WHERE r.quiz_id = v_quiz.quiz_id;
END
$$;

-- Publishes a book: `p_rows` is a JSON array of objects with the book's
-- columns (QuestionID, Question, Correct, Mistake1, Mistake2, CorrectAnswer).
-- Publishing the same name again replaces the copy. Returns the number of
-- questions published.
CREATE FUNCTION korubera_api.publish_book(p_book_name text, p_rows jsonb)
RETURNS integer
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
  v_book bigint;
  v_count integer;
BEGIN
  IF p_book_name IS NULL OR char_length(p_book_name) > 20 THEN
    RAISE EXCEPTION 'book name missing or longer than 20 characters' USING ERRCODE = 'KR007';
  END IF;
  IF p_rows IS NULL OR jsonb_typeof(p_rows) <> 'array' THEN
    RAISE EXCEPTION 'rows must be a JSON array' USING ERRCODE = 'KR010';
  END IF;
  INSERT INTO korubera.books (book_name) VALUES (p_book_name)
    ON CONFLICT (book_name) DO UPDATE SET published_at = now()
    RETURNING book_id INTO v_book;
  DELETE FROM korubera.questions q WHERE q.book_id = v_book;
  INSERT INTO korubera.questions
    (book_id, question_id, question, correct, mistake1, mistake2, correct_answer)
  SELECT v_book, r."QuestionID", r."Question", r."Correct", r."Mistake1", r."Mistake2",
         coalesce(r."CorrectAnswer", '')
  FROM jsonb_to_recordset(p_rows) AS r("QuestionID" bigint, "Question" text, "Correct" text,
                                       "Mistake1" text, "Mistake2" text, "CorrectAnswer" text);
  GET DIAGNOSTICS v_count = ROW_COUNT;
  RETURN v_count;
END
$$;

-- Moves a data folder's users and results in, for server-import (run by the
-- set-up's own connection; granted to no role). Users are matched by name.
-- A result is (user name, book name, rate, date); as many copies of each are
-- added as the folder holds beyond those already moved in, so running it
-- again adds nothing.
CREATE FUNCTION korubera.import_folder(p_users jsonb, p_results jsonb)
RETURNS TABLE (users_added integer, results_added integer)
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
  v_users integer;
  v_results integer;
BEGIN
  -- Two imports at once would both see a result as missing.
  PERFORM pg_advisory_xact_lock(1263686210, 2);
  WITH added AS (
    INSERT INTO korubera.users (user_name)
    SELECT DISTINCT u."UserName" FROM jsonb_to_recordset(p_users) AS u("UserName" text)
    ON CONFLICT (user_name) DO NOTHING
    RETURNING 1)
  SELECT count(*) INTO v_users FROM added;

  WITH wanted AS (
    SELECT u.user_id, r."BookName" AS book_name, r."Rate" AS rate, r."EDate" AS edate,
           count(*) AS copies
    FROM jsonb_to_recordset(p_results)
           AS r("UserName" text, "BookName" text, "Rate" double precision, "EDate" timestamptz)
    JOIN korubera.users u ON u.user_name = r."UserName"
    GROUP BY 1, 2, 3, 4),
  present AS (
    SELECT x.user_id, x.book_name, x.rate, x.edate, count(*) AS copies
    FROM korubera.results x WHERE x.quiz_id IS NULL
    GROUP BY 1, 2, 3, 4),
  added AS (
    INSERT INTO korubera.results (user_id, book_name, rate, edate)
    SELECT w.user_id, w.book_name, w.rate, w.edate
    FROM wanted w
    LEFT JOIN present p USING (user_id, book_name, rate, edate)
    CROSS JOIN LATERAL generate_series(1, w.copies - coalesce(p.copies, 0))
    RETURNING 1)
  SELECT count(*) INTO v_results FROM added;

  RETURN QUERY SELECT v_users, v_results;
END
$$;

-- Views shaped like the data folder's tables, for the teacher's reports.
CREATE VIEW korubera_report."Kuser" AS
  SELECT u.user_id AS "UserID", u.user_name AS "UserName" FROM korubera.users u;

CREATE VIEW korubera_report."Krecord" AS
  SELECT r.user_id AS "UserID", r.book_name AS "BookName", r.rate AS "Rate", r.edate AS "EDate"
  FROM korubera.results r;

-- Results joined with their users' names, as the report windows list them.
CREATE VIEW korubera_report."Results" AS
  SELECT r.book_name AS "BookName", u.user_name AS "UserName", r.rate AS "Rate",
         r.edate AS "EDate", r.user_id AS "UserID"
  FROM korubera.results r JOIN korubera.users u ON u.user_id = r.user_id;

CREATE VIEW korubera_report."Books" AS
  SELECT b.book_name AS "BookName", b.published_at AS "Published",
         (SELECT count(*) FROM korubera.questions q WHERE q.book_id = b.book_id) AS "Questions"
  FROM korubera.books b;

CREATE VIEW korubera_report."Questions" AS
  SELECT b.book_name AS "BookName", q.question_id AS "QuestionID", q.question AS "Question",
         q.correct AS "Correct", q.mistake1 AS "Mistake1", q.mistake2 AS "Mistake2",
         q.correct_answer AS "CorrectAnswer"
  FROM korubera.questions q JOIN korubera.books b ON b.book_id = q.book_id;

-- Every answer with what was shown; the quiz's token is left out.
CREATE VIEW korubera_report."Answers" AS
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
  JOIN korubera.users u ON u.user_id = z.user_id;

-- Rights: nothing for anyone but what is granted here.
REVOKE ALL ON ALL TABLES IN SCHEMA korubera, korubera_report FROM PUBLIC;
REVOKE ALL ON ALL FUNCTIONS IN SCHEMA korubera, korubera_api FROM PUBLIC;

GRANT USAGE ON SCHEMA korubera_api TO korubera_learner, korubera_teacher;
GRANT EXECUTE ON FUNCTION korubera_api.schema_version(), korubera_api.list_books()
  TO korubera_learner, korubera_teacher;
GRANT EXECUTE ON FUNCTION
  korubera_api.register_user(text),
  korubera_api.start_quiz(bigint, text),
  korubera_api.next_question(uuid),
  korubera_api.answer(uuid, integer, integer, double precision),
  korubera_api.finish(uuid)
  TO korubera_learner;

GRANT EXECUTE ON FUNCTION korubera_api.publish_book(text, jsonb) TO korubera_teacher;
GRANT USAGE ON SCHEMA korubera_report TO korubera_teacher;
GRANT SELECT ON ALL TABLES IN SCHEMA korubera_report TO korubera_teacher;
