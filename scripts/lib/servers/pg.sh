#!/usr/bin/env bash
# Throwaway PostgreSQL server on loopback for the pg tests and benchmarks.
# server_pg_start exports DBC_PG_HOST, DBC_PG_PORT, DBC_PG_USER, DBC_PG_PASSWORD,
# DBC_PG_DATABASE, DBC_PG_TLS (1 when the server offers TLS) and
# DBC_PG_SOCKET_DIR (its Unix socket directory, where TLS never applies),
# plus DBC_PG_SCRATCH_PORT and DBC_PG_RESTART: a second, scratch server
# (user postgres, no password) and a script that restarts it, so a test can
# restart a server under a live connection without disturbing the others;
# server_pg_stop stops it and removes its directory.
# The server refuses to run as root, so under root it runs as the postgres
# system user; its directory lives under /tmp so that user can reach it.
# TCP logins need a password (SCRAM) and the server offers TLS with a
# throwaway self-signed certificate, so both client paths are exercised.

source "$(dirname "${BASH_SOURCE[0]}")/../ports.sh"

_PG_DIR=""
_PG_PID=""

_pg_bindir() {
  pg_config --bindir 2>/dev/null
}

# Runs a command as the server's user: postgres under root, ourselves otherwise.
_pg_as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    setpriv --reuid=postgres --regid=postgres --init-groups -- "$@"
  else
    "$@"
  fi
}

# The same, replacing the calling (sub)shell: started in the background, $!
# is then the server's own pid, which server_pg_stop signals.
_pg_exec_as_owner() {
  if [ "$(id -u)" -eq 0 ]; then
    exec setpriv --reuid=postgres --regid=postgres --init-groups -- "$@"
  else
    exec "$@"
  fi
}

server_pg_start() {
  local bindir
  bindir=$(_pg_bindir)
  if [ -z "$bindir" ] || [ ! -x "$bindir/postgres" ]; then
    ensure_packages postgresql libpq-dev openssl || return 1
    bindir=$(_pg_bindir)
  fi

  _PG_DIR=$(mktemp -d /tmp/dbc-pg.XXXXXX) || return 1
  local dir=$_PG_DIR
  [ "$(id -u)" -eq 0 ] && chown postgres:postgres "$dir"
  if ! _pg_as_owner "$bindir/initdb" -D "$dir/data" -U postgres --auth-local=trust \
      --auth-host=scram-sha-256 --no-sync -E UTF8 --no-locale >"$dir/initdb.log" 2>&1; then
    echo "pg: initdb failed:" >&2
    tail -n 20 "$dir/initdb.log" >&2
    server_pg_stop
    return 1
  fi

  local tls=()
  export DBC_PG_TLS=0
  if _pg_as_owner openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=127.0.0.1" \
      -keyout "$dir/server.key" -out "$dir/server.crt" >/dev/null 2>&1; then
    chmod 600 "$dir/server.key"
    tls=(-c ssl=on -c "ssl_cert_file=$dir/server.crt" -c "ssl_key_file=$dir/server.key")
    DBC_PG_TLS=1
  else
    echo "pg: openssl failed; the server runs without TLS" >&2
  fi

  local port
  port=$(free_loopback_port 25432 25532) || { echo "pg: no free loopback port" >&2; server_pg_stop; return 1; }
  _pg_exec_as_owner "$bindir/postgres" -D "$dir/data" -p "$port" -k "$dir" \
    -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=200 "${tls[@]}" \
    >"$dir/server.log" 2>&1 &
  _PG_PID=$!

  local i
  for i in $(seq 1 200); do
    "$bindir/pg_isready" -q -h 127.0.0.1 -p "$port" && break
    kill -0 "$_PG_PID" 2>/dev/null || break
    sleep 0.05
  done
  if ! "$bindir/pg_isready" -q -h 127.0.0.1 -p "$port"; then
    echo "pg: server did not start:" >&2
    tail -n 20 "$dir/server.log" >&2
    server_pg_stop
    return 1
  fi

  local password
  password="t$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')"
  # Over the socket (trust); the password travels on stdin, not the command line.
  if ! _pg_as_owner "$bindir/psql" -X -q -v ON_ERROR_STOP=1 -v "pw=$password" \
      -h "$dir" -p "$port" -U postgres -d postgres >>"$dir/initdb.log" 2>&1 <<'SQL'
CREATE ROLE dbc LOGIN CREATEDB PASSWORD :'pw';
CREATE DATABASE dbc_test OWNER dbc;
SQL
  then
    echo "pg: creating the test user failed" >&2
    tail -n 5 "$dir/initdb.log" >&2
    server_pg_stop
    return 1
  fi

  local scratch_port
  scratch_port=$(free_loopback_port 25432 25532) || { echo "pg: no free loopback port" >&2; server_pg_stop; return 1; }
  if ! _pg_as_owner "$bindir/initdb" -D "$dir/scratch" -U postgres --auth=trust --no-sync \
      -E UTF8 --no-locale >>"$dir/initdb.log" 2>&1 ||
    ! _pg_as_owner "$bindir/pg_ctl" -D "$dir/scratch" -l "$dir/scratch.log" -w -s \
      -o "-p $scratch_port -k $dir -c listen_addresses=127.0.0.1 -c fsync=off" start; then
    echo "pg: the scratch server did not start:" >&2
    tail -n 20 "$dir/scratch.log" >&2 2>/dev/null
    server_pg_stop
    return 1
  fi
  local as_owner=""
  [ "$(id -u)" -eq 0 ] && as_owner="setpriv --reuid=postgres --regid=postgres --init-groups --"
  cat >"$dir/restart-scratch.sh" <<SCRIPT
#!/bin/sh
# Restarts the scratch server (fast shutdown: live sessions are cut off) and
# waits until it accepts connections again. The new server must not hold the
# caller's output open, so it logs to its file and inherits nothing else.
exec $as_owner "$bindir/pg_ctl" -D "$dir/scratch" -l "$dir/scratch.log" -m fast -w -s restart \\
  </dev/null >/dev/null 2>&1
SCRIPT
  chmod 755 "$dir/restart-scratch.sh"

  export DBC_PG_HOST=127.0.0.1
  export DBC_PG_PORT=$port
  export DBC_PG_USER=dbc
  export DBC_PG_PASSWORD=$password
  export DBC_PG_DATABASE=dbc_test
  export DBC_PG_SOCKET_DIR=$dir
  export DBC_PG_SCRATCH_PORT=$scratch_port
  export DBC_PG_RESTART=$dir/restart-scratch.sh
  echo "pg: test server on 127.0.0.1:$port" >&2
}

server_pg_stop() {
  if [ -n "$_PG_PID" ]; then
    # SIGINT is the server's fast shutdown: sessions end, nothing is flushed for ever.
    kill -INT "$_PG_PID" 2>/dev/null || true
    local i
    for i in $(seq 1 100); do
      kill -0 "$_PG_PID" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$_PG_PID" 2>/dev/null || true
    wait "$_PG_PID" 2>/dev/null || true
    _PG_PID=""
  fi
  if [ -n "$_PG_DIR" ]; then
    if [ -f "$_PG_DIR/scratch/postmaster.pid" ]; then
      _pg_as_owner "$(_pg_bindir)/pg_ctl" -D "$_PG_DIR/scratch" -m immediate -w -s stop \
        >/dev/null 2>&1 || true
    fi
    rm -rf "$_PG_DIR"
    _PG_DIR=""
  fi
  unset DBC_PG_HOST DBC_PG_PORT DBC_PG_USER DBC_PG_PASSWORD DBC_PG_DATABASE DBC_PG_TLS \
    DBC_PG_SOCKET_DIR DBC_PG_SCRATCH_PORT DBC_PG_RESTART
}
