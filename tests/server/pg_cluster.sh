#!/usr/bin/env bash
# A PostgreSQL 15 cluster of the tests' own, from Debian's packages:
#   pg_cluster.sh start STATE            create it on first use, then start it
#   pg_cluster.sh stop STATE [MODE]      stop it (pg_ctl mode, default fast)
#   pg_cluster.sh destroy STATE          stop it and remove it
# The cluster lives in a temporary folder owned by the `postgres` system user
# (the tests run as root, and PostgreSQL refuses to run as root); STATE is a
# folder of the build tree that names it (`cluster`) and its port (`port`).
# It listens on the loopback only, on a free port, with a socket folder of
# its own, and trusts local logins but those of korubera_password_logins:
# it holds nothing but test data.
# Writes are not synced to disk unless KORUBERA_PG_FSYNC=on (the benchmark
# sets it, to measure what a real server does). KORUBERA_PG_PRELOAD names
# the libraries the server loads once for all its processes
# (shared_preload_libraries; none unless set).
set -euo pipefail

command=${1:?command}
state=${2:?state folder}
bin=/usr/lib/postgresql/15/bin

as_postgres() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    "$@"
  fi
}

cluster_dir() { cat "$state/cluster"; }

start() {
  mkdir -p "$state"
  if [ ! -f "$state/cluster" ] || [ ! -d "$(cluster_dir)/data" ]; then
    local dir
    dir=$(mktemp -d /tmp/korubera-pg.XXXXXX)
    chmod 755 "$dir"
    if [ "$(id -u)" -eq 0 ]; then chown postgres: "$dir"; fi
    as_postgres mkdir "$dir/socket"
    as_postgres "$bin/initdb" -D "$dir/data" -U postgres -A trust -E UTF8 --no-locale \
      --no-sync >"$state/initdb.log" 2>&1 || { cat "$state/initdb.log" >&2; exit 1; }
    # Members of korubera_password_logins log in over TCP with a password
    # (the password-file test); everyone else is trusted.
    as_postgres tee "$dir/data/pg_hba.conf" >/dev/null <<'HBA'
local all all trust
host all +korubera_password_logins 127.0.0.1/32 scram-sha-256
host all all 127.0.0.1/32 trust
HBA
    echo "$dir" >"$state/cluster"
    rm -f "$state/port"
  fi
  local dir
  dir=$(cluster_dir)
  if as_postgres "$bin/pg_ctl" status -D "$dir/data" >/dev/null 2>&1; then
    return 0  # running already
  fi
  # The port of an earlier start is kept, so a restarted server is found
  # where it was; a new cluster tries random ports until one is free.
  local ports
  if [ -f "$state/port" ]; then
    ports=$(cat "$state/port")
  else
    ports=$(for _ in 1 2 3 4 5 6 7 8; do echo $((20000 + RANDOM % 40000)); done)
  fi
  for port in $ports; do
    if as_postgres "$bin/pg_ctl" start -w -t 60 -D "$dir/data" -l "$dir/server.log" \
      -o "-c port=$port -c listen_addresses=127.0.0.1 -c unix_socket_directories=$dir/socket \
          -c fsync=${KORUBERA_PG_FSYNC:-off} -c full_page_writes=${KORUBERA_PG_FSYNC:-off} \
          -c max_connections=${KORUBERA_PG_MAX_CONNECTIONS:-100} \
          -c shared_preload_libraries=${KORUBERA_PG_PRELOAD:-''}" \
      >/dev/null; then
      echo "$port" >"$state/port"
      echo "PostgreSQL on 127.0.0.1:$port ($dir)"
      return 0
    fi
  done
  tail -n 20 "$dir/server.log" >&2 || true
  echo "PostgreSQL did not start" >&2
  exit 1
}

stop() {
  local mode=${1:-fast}
  [ -f "$state/cluster" ] || return 0
  local dir
  dir=$(cluster_dir)
  if [ -f "$dir/data/postmaster.pid" ]; then
    as_postgres "$bin/pg_ctl" stop -w -t 60 -m "$mode" -D "$dir/data" >/dev/null || true
  fi
}

case $command in
  start) start ;;
  stop) stop "${3:-fast}" ;;
  destroy)
    stop immediate
    if [ -f "$state/cluster" ]; then rm -rf "$(cluster_dir)"; fi
    rm -rf "$state"
    ;;
  *)
    echo "unknown command: $command" >&2
    exit 2
    ;;
esac
