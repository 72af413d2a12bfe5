-- Run by server-init before the versioned files, every time, as the
-- connection that runs it (a superuser or a role allowed to create roles).
-- Role names are shared by every database of the server.
--
--   korubera_owner    NOLOGIN; owns every table, view and function
--   korubera_learner  the lab PCs' login roles are made members of it
--   korubera_teacher  may publish books and read every report view
--
-- Nothing here creates a login role or a password.
DO $roles$
DECLARE
  role_name text;
BEGIN
  FOREACH role_name IN ARRAY ARRAY['korubera_owner', 'korubera_learner', 'korubera_teacher'] LOOP
    IF NOT EXISTS (SELECT FROM pg_catalog.pg_roles WHERE rolname = role_name) THEN
      BEGIN
        EXECUTE pg_catalog.format('CREATE ROLE %I NOLOGIN', role_name);
      EXCEPTION WHEN duplicate_object OR unique_violation THEN
        NULL;  -- made at the same moment by a set-up on another database
      END;
    END IF;
  END LOOP;

  -- The rest of the set-up runs as korubera_owner, so that it owns what is
  -- made; a role that is not a superuser must be a member to switch to it.
  IF NOT (SELECT rolsuper FROM pg_catalog.pg_roles WHERE rolname = current_user)
     AND NOT pg_catalog.pg_has_role(current_user, 'korubera_owner', 'MEMBER') THEN
    EXECUTE pg_catalog.format('GRANT korubera_owner TO %I', current_user);
  END IF;
END
$roles$;

CREATE SCHEMA IF NOT EXISTS korubera AUTHORIZATION korubera_owner;
CREATE SCHEMA IF NOT EXISTS korubera_api AUTHORIZATION korubera_owner;
CREATE SCHEMA IF NOT EXISTS korubera_report AUTHORIZATION korubera_owner;
