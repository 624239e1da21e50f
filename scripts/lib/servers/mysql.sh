#!/usr/bin/env bash
# Throwaway MariaDB server on loopback for the mysql tests and benchmarks.
# server_mysql_start exports DBC_MYSQL_HOST, DBC_MYSQL_PORT, DBC_MYSQL_USER,
# DBC_MYSQL_PASSWORD, DBC_MYSQL_DATABASE and DBC_MYSQL_TLS (1 when the server
# offers TLS, with a throwaway self-signed certificate, so the client's
# encrypted path is exercised); server_mysql_stop stops the server and removes
# its data directory.

source "$(dirname "${BASH_SOURCE[0]}")/../ports.sh"

_MYSQL_DIR=""
_MYSQL_PID=""
_MYSQL_TLS=0

_mysql_root() {
  mariadb --no-defaults -S "$_MYSQL_DIR/mysqld.sock" -uroot "$@"
}

server_mysql_start() {
  if ! command -v mariadbd >/dev/null && [ ! -x /usr/sbin/mariadbd ]; then
    ensure_packages mariadb-server mariadb-client openssl || return 1
  fi
  local mariadbd_bin
  mariadbd_bin=$(command -v mariadbd || echo /usr/sbin/mariadbd)

  _MYSQL_DIR=$(mktemp -d /tmp/dbc-mysql.XXXXXX) || return 1
  local dir=$_MYSQL_DIR
  if ! mariadb-install-db --no-defaults --user=root --datadir="$dir/data" \
      --auth-root-authentication-method=normal --skip-test-db --skip-name-resolve \
      >"$dir/install.log" 2>&1; then
    echo "mysql: mariadb-install-db failed:" >&2
    tail -n 20 "$dir/install.log" >&2 || true
    server_mysql_stop
    return 1
  fi

  local tls=()
  _MYSQL_TLS=0
  if openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=127.0.0.1" \
      -keyout "$dir/key.pem" -out "$dir/cert.pem" >/dev/null 2>&1; then
    tls=(--ssl-cert="$dir/cert.pem" --ssl-key="$dir/key.pem")
    _MYSQL_TLS=1
  else
    echo "mysql: openssl failed; the server runs without TLS" >&2
  fi

  # A private tmpdir: at start-up the server deletes every "#sql*" file in its tmpdir as a
  # leftover of its own, so servers sharing /tmp delete each other's temporary tables mid-query
  # (information_schema reads fail with "Error on delete of '/tmp/#sql-temptable-…'").
  mkdir -p "$dir/tmp"

  local port
  port=$(free_loopback_port 23306 23406) || { echo "mysql: no free loopback port" >&2; server_mysql_stop; return 1; }
  "$mariadbd_bin" --no-defaults --user=root --datadir="$dir/data" \
    --bind-address=127.0.0.1 --port="$port" --socket="$dir/mysqld.sock" \
    --pid-file="$dir/mysqld.pid" --log-error="$dir/error.log" --tmpdir="$dir/tmp" \
    --skip-name-resolve --skip-log-bin --max-connections=500 "${tls[@]}" \
    >/dev/null 2>&1 &
  _MYSQL_PID=$!

  local i
  for i in $(seq 1 300); do
    if mariadb-admin --no-defaults -S "$dir/mysqld.sock" -uroot ping >/dev/null 2>&1; then
      break
    fi
    if ! kill -0 "$_MYSQL_PID" 2>/dev/null; then
      break
    fi
    sleep 0.1
  done
  if ! mariadb-admin --no-defaults -S "$dir/mysqld.sock" -uroot ping >/dev/null 2>&1; then
    echo "mysql: server did not start:" >&2
    tail -n 20 "$dir/error.log" >&2 2>/dev/null || true
    server_mysql_stop
    return 1
  fi

  local password
  password="t$(od -An -N8 -tx1 /dev/urandom | tr -d ' \n')"
  if ! _mysql_root -e "CREATE DATABASE dbc_test;
      CREATE USER 'dbc'@'%' IDENTIFIED BY '$password';
      GRANT ALL PRIVILEGES ON *.* TO 'dbc'@'%' WITH GRANT OPTION;
      FLUSH PRIVILEGES;" >>"$dir/install.log" 2>&1; then
    echo "mysql: creating the test user failed" >&2
    server_mysql_stop
    return 1
  fi

  export DBC_MYSQL_HOST=127.0.0.1
  export DBC_MYSQL_PORT=$port
  export DBC_MYSQL_USER=dbc
  export DBC_MYSQL_PASSWORD=$password
  export DBC_MYSQL_DATABASE=dbc_test
  export DBC_MYSQL_TLS=$_MYSQL_TLS
  echo "mysql: test server on 127.0.0.1:$port" >&2
}

server_mysql_stop() {
  if [ -n "$_MYSQL_PID" ]; then
    kill "$_MYSQL_PID" 2>/dev/null || true
    local i
    for i in $(seq 1 100); do
      kill -0 "$_MYSQL_PID" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$_MYSQL_PID" 2>/dev/null || true
    wait "$_MYSQL_PID" 2>/dev/null || true
    _MYSQL_PID=""
  fi
  if [ -n "$_MYSQL_DIR" ]; then
    rm -rf "$_MYSQL_DIR"
    _MYSQL_DIR=""
  fi
  unset DBC_MYSQL_HOST DBC_MYSQL_PORT DBC_MYSQL_USER DBC_MYSQL_PASSWORD DBC_MYSQL_DATABASE DBC_MYSQL_TLS
}
