#!/usr/bin/env bash
# Long-lived PostgreSQL and MariaDB servers for the catalog-scale benchmark.
# Unlike the throwaway servers of scripts/test, their data directories persist
# under $DBC_BENCH_DIR (default /var/tmp/dbc-bench), so the big tables are
# generated once and reused by every later run:
#   source bench/servers.sh
#   bench_servers_start   # starts both, exports DBC_PG_* and DBC_MYSQL_*
#   ...run benchmarks...
#   bench_servers_stop    # stops both; the data stays
# Remove $DBC_BENCH_DIR to reclaim the disk (a few GB once the tables exist).
# Logins are local throwaway accounts; each password is generated on first use
# and kept in a file of mode 600 beside the data.

source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib/ports.sh"

DBC_BENCH_DIR=${DBC_BENCH_DIR:-/var/tmp/dbc-bench}
_BENCH_PG_PID=""
_BENCH_MYSQL_PID=""

_bench_as_postgres() {
  if [ "$(id -u)" -eq 0 ]; then
    setpriv --reuid=postgres --regid=postgres --init-groups -- "$@"
  else
    "$@"
  fi
}

_bench_password() {
  local file=$1
  if [ ! -s "$file" ]; then
    (umask 077 && printf 't%s' "$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')" >"$file")
  fi
  cat "$file"
}

_bench_pg_start() {
  local bindir dir=$DBC_BENCH_DIR/pg port password fresh=0
  bindir=$(pg_config --bindir)
  mkdir -p "$dir"
  [ "$(id -u)" -eq 0 ] && chown postgres:postgres "$dir"
  if [ ! -f "$dir/data/PG_VERSION" ]; then
    _bench_as_postgres "$bindir/initdb" -D "$dir/data" -U postgres --auth-local=trust \
      --auth-host=scram-sha-256 --no-sync -E UTF8 --no-locale >"$dir/initdb.log" 2>&1 || return 1
    fresh=1
  fi
  port=$(free_loopback_port 26432 26532) || return 1
  _bench_as_postgres "$bindir/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -s \
    -o "-p $port -k $dir -c listen_addresses=127.0.0.1 -c fsync=off -c max_connections=50" \
    start || return 1
  _BENCH_PG_PID=$(head -n1 "$dir/data/postmaster.pid")
  password=$(_bench_password "$DBC_BENCH_DIR/pg.password")
  if [ $fresh -eq 1 ]; then
    _bench_as_postgres "$bindir/psql" -X -q -v ON_ERROR_STOP=1 -v "pw=$password" \
      -h "$dir" -p "$port" -U postgres -d postgres >>"$dir/initdb.log" 2>&1 <<'SQL' || return 1
CREATE ROLE dbc LOGIN CREATEDB PASSWORD :'pw';
CREATE DATABASE dbc_test OWNER dbc;
SQL
  fi
  export DBC_PG_HOST=127.0.0.1 DBC_PG_PORT=$port DBC_PG_USER=dbc DBC_PG_PASSWORD=$password
  export DBC_PG_DATABASE=dbc_test
  echo "bench: PostgreSQL on 127.0.0.1:$port, data in $dir" >&2
}

_bench_mysql_start() {
  local dir=$DBC_BENCH_DIR/mysql port password fresh=0 i
  mkdir -p "$dir"
  if [ ! -d "$dir/data/mysql" ]; then
    mariadb-install-db --no-defaults --user=root --datadir="$dir/data" \
      --auth-root-authentication-method=normal --skip-test-db --skip-name-resolve \
      >"$dir/install.log" 2>&1 || return 1
    fresh=1
  fi
  # Its own tmpdir: a server starting up deletes every "#sql*" file in its tmpdir.
  mkdir -p "$dir/tmp"
  port=$(free_loopback_port 26306 26406) || return 1
  "$(command -v mariadbd || echo /usr/sbin/mariadbd)" --no-defaults --user=root \
    --datadir="$dir/data" --bind-address=127.0.0.1 --port="$port" --socket="$dir/mysqld.sock" \
    --pid-file="$dir/mysqld.pid" --log-error="$dir/error.log" --tmpdir="$dir/tmp" \
    --skip-name-resolve \
    --skip-log-bin --innodb-buffer-pool-size=512M --innodb-log-file-size=256M \
    --innodb-flush-log-at-trx-commit=2 >/dev/null 2>&1 &
  _BENCH_MYSQL_PID=$!
  for i in $(seq 1 600); do
    mariadb-admin --no-defaults -S "$dir/mysqld.sock" -uroot ping >/dev/null 2>&1 && break
    kill -0 "$_BENCH_MYSQL_PID" 2>/dev/null || return 1
    sleep 0.1
  done
  password=$(_bench_password "$DBC_BENCH_DIR/mysql.password")
  if [ $fresh -eq 1 ]; then
    mariadb --no-defaults -S "$dir/mysqld.sock" -uroot >>"$dir/install.log" 2>&1 <<SQL || return 1
CREATE USER 'dbc'@'%' IDENTIFIED BY '$password';
GRANT ALL PRIVILEGES ON *.* TO 'dbc'@'%' WITH GRANT OPTION;
FLUSH PRIVILEGES;
SQL
  fi
  export DBC_MYSQL_HOST=127.0.0.1 DBC_MYSQL_PORT=$port DBC_MYSQL_USER=dbc
  export DBC_MYSQL_PASSWORD=$password DBC_MYSQL_DATABASE=dbc_test
  echo "bench: MariaDB on 127.0.0.1:$port, data in $dir" >&2
}

bench_servers_start() {
  mkdir -p "$DBC_BENCH_DIR" && chmod 755 "$DBC_BENCH_DIR"
  _bench_pg_start || { echo "bench: PostgreSQL did not start" >&2; return 1; }
  _bench_mysql_start || { echo "bench: MariaDB did not start" >&2; return 1; }
}

bench_servers_stop() {
  if [ -n "$_BENCH_PG_PID" ]; then
    _bench_as_postgres "$(pg_config --bindir)/pg_ctl" -D "$DBC_BENCH_DIR/pg/data" -m fast -w -s \
      stop >/dev/null 2>&1 || true
    _BENCH_PG_PID=""
  fi
  if [ -n "$_BENCH_MYSQL_PID" ]; then
    kill "$_BENCH_MYSQL_PID" 2>/dev/null || true
    wait "$_BENCH_MYSQL_PID" 2>/dev/null || true
    _BENCH_MYSQL_PID=""
  fi
}
