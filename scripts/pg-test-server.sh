#!/usr/bin/env bash
# A throw-away PostgreSQL server for the database tests, reachable only through a Unix socket in a
# temporary folder of its own.
#   pg-test-server.sh start   makes the folder, a fresh cluster in it and starts the server; prints the
#                             folder (the socket directory; port 5432). The superuser "postgres" logs in
#                             without a password; every other role needs its password (scram-sha-256).
#   pg-test-server.sh stop DIR   stops that server and removes its folder.
# initdb and the server refuse to run as root: under root they run as the "postgres" user.
set -euo pipefail

bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n 1)
if [ -z "$bin" ] || [ ! -x "$bin/initdb" ]; then
  echo "PostgreSQL server programs not found (scripts/install-deps.sh installs them)" >&2
  exit 2
fi

as_server_user() {
  if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi
}

# Its shared buffers are kept small (1 MB), so that a test table of a few megabytes is past a quarter of them:
# the server then scans it in step with the scans beside it, as a large table of a real server is.
case "${1:-}" in
  start)
    # Under /tmp (not $TMPDIR, which may be a folder the server user cannot enter).
    dir=$(mktemp -d "/tmp/qr-pg.XXXXXX")
    chmod 755 "$dir"
    if [ "$(id -u)" -eq 0 ]; then chown postgres "$dir"; fi
    if ! as_server_user "$bin/initdb" -D "$dir/data" -U postgres -A trust --no-sync -E UTF8 \
        >"$dir/initdb.log" 2>&1; then
      cat "$dir/initdb.log" >&2
      rm -rf "$dir"
      exit 1
    fi
    printf 'local all postgres trust\nlocal all all scram-sha-256\n' >"$dir/data/pg_hba.conf"
    if ! as_server_user "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 60 \
        -o "-k $dir -c listen_addresses= -p 5432 -c fsync=off -c shared_buffers=1MB" start >/dev/null 2>&1; then
      cat "$dir/server.log" >&2 || true
      rm -rf "$dir"
      exit 1
    fi
    echo "$dir"
    ;;
  stop)
    dir=${2:?folder}
    if [ -d "$dir/data" ]; then
      as_server_user "$bin/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1 || true
    fi
    rm -rf "$dir"
    ;;
  *)
    echo "usage: $0 start | stop DIR" >&2
    exit 2
    ;;
esac
