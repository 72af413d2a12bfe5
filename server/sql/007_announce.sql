-- Recorded answers are announced to the teacher's live view from a
-- transaction of their own, no longer from the one that records them.
--
-- PostgreSQL takes a database-wide lock before the commit of a transaction
-- that sent a NOTIFY and holds it until that commit is flushed to the disk,
-- so a watched class's answers, announced by triggers, committed one flush
-- after another instead of sharing flushes. Now the answer's transaction
-- notifies nothing and commits (synced) as every other does; the client
-- then calls announce(), a tiny transaction that commits without waiting
-- for its flush, so the lock is held for a moment only. The answer was
-- flushed already: an announcement lost in a crash announced nothing that
-- is not on the disk, and the window's periodic renewal reads whatever
-- changed without being announced (a client that died between the calls).
--
-- An announcement carries what the triggers' did: which book and which
-- quiz changed, never a name, an answer or a result; and only while a
-- teacher's window watches the book.

DROP TRIGGER quizzes_announce ON korubera.quizzes;
DROP TRIGGER answers_announce ON korubera.answers;
DROP TRIGGER results_announce ON korubera.results;
DROP FUNCTION korubera.announce_quiz_change();

CREATE FUNCTION korubera_api.announce(p_token uuid)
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
  WHERE z.token = p_token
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

REVOKE ALL ON FUNCTION korubera_api.announce(uuid) FROM PUBLIC;
GRANT EXECUTE ON FUNCTION korubera_api.announce(uuid) TO korubera_learner;
