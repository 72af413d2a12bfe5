-- A watched book is announced at most once every 100 ms, however many
-- answers its class records meanwhile.
--
-- PostgreSQL serialises the commits of the transactions that sent a NOTIFY
-- in a database (one lock, taken at the commit), so a class of hundreds
-- announcing each answer queued its learners' server processes behind one
-- another. Now an announcement first claims the book's row below: the
-- first caller after 100 ms takes it and notifies; the others, finding it
-- claimed lately or being claimed at that moment, write nothing and send
-- nothing, and never wait for one another (SKIP LOCKED).
--
-- An answer that was not announced for that reason committed before the
-- announcement that stood in for it was sent or within 100 ms of it; the
-- teacher's window reads every quiz of the book that changed, not only the
-- quiz announced, and reads once more a gathering interval (200 ms) after
-- every reading prompted by an announcement, so such an answer is shown by
-- that reading at the latest.
--
-- The table is unlogged: a crash forgets when a book was last announced,
-- which only lets the next answer announce at once.

CREATE UNLOGGED TABLE korubera.live_announcements (
  book_name text PRIMARY KEY,
  announced_at timestamptz NOT NULL
);

CREATE OR REPLACE FUNCTION korubera_api.announce(p_token uuid)
RETURNS void
LANGUAGE plpgsql SECURITY DEFINER
SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
  v_quiz bigint;
  v_book text;
  v_last timestamptz;
  v_gap constant interval := interval '100 milliseconds';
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

  -- Announced lately: nothing to write, so no lock and no commit record.
  SELECT a.announced_at INTO v_last
  FROM korubera.live_announcements a WHERE a.book_name = v_book;
  IF FOUND AND v_last > clock_timestamp() - v_gap THEN
    RETURN;
  END IF;

  IF FOUND THEN
    -- Another caller that holds the row is announcing now; one that
    -- committed meanwhile shows in the row read under the lock.
    SELECT a.announced_at INTO v_last
    FROM korubera.live_announcements a WHERE a.book_name = v_book
    FOR UPDATE SKIP LOCKED;
    IF NOT FOUND OR v_last > clock_timestamp() - v_gap THEN
      RETURN;
    END IF;
    UPDATE korubera.live_announcements SET announced_at = clock_timestamp()
    WHERE book_name = v_book;
  ELSE
    -- The book's first announcement; of two at once, one inserts the row.
    INSERT INTO korubera.live_announcements (book_name, announced_at)
    VALUES (v_book, clock_timestamp())
    ON CONFLICT (book_name) DO NOTHING;
    IF NOT FOUND THEN
      RETURN;
    END IF;
  END IF;
  PERFORM pg_notify('korubera_live', json_build_object('book', v_book, 'quiz', v_quiz)::text);
END
$$;

REVOKE ALL ON TABLE korubera.live_announcements FROM PUBLIC;
