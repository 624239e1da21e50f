#!/usr/bin/env bash
# Runs build/bench/responsiveness against throwaway PostgreSQL and MariaDB servers on loopback
# (the ones scripts/test starts), at low priority. Arguments pass through.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/packages.sh
source scripts/lib/servers/pg.sh
source scripts/lib/servers/mysql.sh
trap 'server_pg_stop || true; server_mysql_stop || true' EXIT
server_pg_start
server_mysql_start
nice -n 19 build/bench/responsiveness "$@"
