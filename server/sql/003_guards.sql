-- Guards against a careless or hostile client of the learners' login:
--
-- * Names follow the desktop's rules: no control characters, no marks that
--   change the direction of text, a code page 932 form (the marks Linux
--   input methods give in other forms are stored in the Windows forms) of at
--   most 20 bytes. Rows stored before stay as they are.
-- * Each login role may add only so many users and start only so many
--   quizzes an hour, and keep only so many quizzes unfinished, set in
--   korubera.limits (see the README): a lab PC cannot fill the server.
-- * Starting a quiz no longer locks its book: a learner's transaction left
--   open can no longer hold up publishing.
-- * The import takes its turn on a table lock no other role can take,
--   instead of an advisory lock any login could hold.
--
-- New errors:
--   KR011 a name with a character it may not hold
--   KR012 a limit of korubera.limits reached

-- What the limits count: which login added the user or started the quiz.
ALTER TABLE korubera.users ADD COLUMN added_by text;
ALTER TABLE korubera.quizzes ADD COLUMN started_by text;
CREATE INDEX users_added_by ON korubera.users (added_by, registered_at);
CREATE INDEX quizzes_started_by ON korubera.quizzes (started_by, started_at);
CREATE INDEX quizzes_user_started ON korubera.quizzes (user_id, started_at);

-- The limits, changed by the set-up's connection with UPDATE; 0 refuses all.
CREATE TABLE korubera.limits (
  name text PRIMARY KEY,
  value integer NOT NULL CHECK (value >= 0),
  meaning text NOT NULL
);
INSERT INTO korubera.limits (name, value, meaning) VALUES
  ('users_per_login_per_hour', 300,
   'new user names one login role may register in an hour'),
  ('quizzes_per_login_per_hour', 3000,
   'quizzes one login role may start in an hour'),
  ('unfinished_per_user', 5,
   'quizzes of one user name started in the last hour and not finished'),
  ('unfinished_per_login', 300,
   'quizzes started through one login role in the last hour and not finished');

CREATE FUNCTION korubera.limit_of(p_name text)
RETURNS integer
LANGUAGE sql STABLE
SET search_path = pg_catalog, pg_temp
AS $$ SELECT l.value FROM korubera.limits l WHERE l.name = p_name $$;

CREATE FUNCTION korubera.refuse_over_limit(p_name text, p_count bigint)
RETURNS void
LANGUAGE plpgsql STABLE
SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
  IF p_count >= coalesce(korubera.limit_of(p_name), 0) THEN
    RAISE EXCEPTION 'limit % reached', p_name USING ERRCODE = 'KR012', HINT = p_name;
  END IF;
END
$$;

-- The name as it is stored, or KR011/KR007. The same rule as the desktop's
-- (TextRules with line breaks refused, then code page 932 at 20 bytes).
CREATE FUNCTION korubera.checked_name(p_name text, p_bytes integer)
RETURNS text
LANGUAGE plpgsql STABLE
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
  v_name text;
  v_bad text;
  v_bytes integer;
BEGIN
  IF p_name IS NULL THEN
    RAISE EXCEPTION 'name missing' USING ERRCODE = 'KR007';
  END IF;
  v_bad := substring(p_name FROM
    E'[\\u0001-\\u001f\\u007f-\\u009f\\u202a-\\u202e\\u2066-\\u2069\\u200e\\u200f\\u061c]');
  IF v_bad IS NOT NULL THEN
    RAISE EXCEPTION 'character U+% refused', upper(lpad(to_hex(ascii(v_bad)), 4, '0'))
      USING ERRCODE = 'KR011';
  END IF;
  v_name := translate(p_name, E'\u301C\u2016\u2212\u2014\u00A2\u00A3\u00AC',
                      E'\uFF5E\u2225\uFF0D\u2015\uFFE0\uFFE1\uFFE2');
  BEGIN
    v_bytes := octet_length(convert_to(v_name, 'SJIS'));
  EXCEPTION WHEN untranslatable_character OR character_not_in_repertoire THEN
    RAISE EXCEPTION 'a character without a code page 932 form' USING ERRCODE = 'KR011';
  END;
  IF v_bytes > p_bytes THEN
    RAISE EXCEPTION 'name longer than % bytes', p_bytes USING ERRCODE = 'KR007';
  END IF;
  RETURN v_name;
END
$$;

CREATE OR REPLACE FUNCTION korubera_api.register_user(p_name text)
RETURNS bigint
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
  v_name text := korubera.checked_name(p_name, 20);
  found_id bigint;
BEGIN
  SELECT u.user_id INTO found_id FROM korubera.users u WHERE u.user_name = v_name;
  IF FOUND THEN
    RETURN found_id;
  END IF;
  PERFORM korubera.refuse_over_limit('users_per_login_per_hour',
    (SELECT count(*) FROM korubera.users u
     WHERE u.added_by = session_user AND u.registered_at > now() - interval '1 hour'));
  INSERT INTO korubera.users (user_name, added_by) VALUES (v_name, session_user)
    ON CONFLICT (user_name) DO NOTHING
    RETURNING user_id INTO found_id;
  IF found_id IS NULL THEN
    SELECT u.user_id INTO found_id FROM korubera.users u WHERE u.user_name = v_name;
  END IF;
  RETURN found_id;
END
$$;

-- As before, with the limits, and the book's questions copied in one
-- statement (one snapshot) instead of under a lock on the book.
CREATE OR REPLACE FUNCTION korubera_api.start_quiz(p_user_id bigint, p_book_name text)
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
  SELECT b.book_id INTO v_book FROM korubera.books b WHERE b.book_name = p_book_name;
  IF NOT FOUND THEN
    RAISE EXCEPTION 'no published book %', p_book_name USING ERRCODE = 'KR001';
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
    INSERT INTO korubera.quizzes (user_id, book_name, question_count, started_by)
    SELECT p_user_id, p_book_name, (SELECT max(d.total) FROM drawn d), session_user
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

-- Two imports take turns here; no other role may lock it.
CREATE TABLE korubera.import_turn ();
REVOKE ALL ON korubera.import_turn FROM PUBLIC;

CREATE OR REPLACE FUNCTION korubera.import_folder(p_users jsonb, p_results jsonb)
RETURNS TABLE (users_added integer, results_added integer)
LANGUAGE plpgsql
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
  v_users integer;
  v_results integer;
BEGIN
  -- Two imports at once would both see a result as missing.
  LOCK TABLE korubera.import_turn IN EXCLUSIVE MODE;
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

REVOKE ALL ON ALL TABLES IN SCHEMA korubera FROM PUBLIC;
REVOKE ALL ON ALL FUNCTIONS IN SCHEMA korubera FROM PUBLIC;
