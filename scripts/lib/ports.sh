#!/usr/bin/env bash
# free_loopback_port FIRST LAST: prints the first port in the range nothing listens on.
free_loopback_port() {
  local p
  for p in $(seq "$1" "$2"); do
    if ! (exec 3<>"/dev/tcp/127.0.0.1/$p") 2>/dev/null; then
      echo "$p"
      return 0
    fi
  done
  return 1
}
