#!/usr/bin/env bash
# The manual page, the bash completion and `varnick-batch --help` name the same options
# and the same exit codes, so that none of them drifts from the others.
# Usage: manual_matches_help.sh VARNICK_BATCH MANUAL_PAGE COMPLETION
set -euo pipefail
program=$1 manual=$2 completion=$3
options() { grep -oE -- '(^|[^a-z0-9-])--?[a-z][a-z0-9-]*' | grep -oE -- '--?[a-z][a-z0-9-]*' | sort -u; }
help=$("$program" --help)
from_help=$(options <<<"$help")
from_manual=$(sed 's/\\-/-/g' "$manual" | options)
from_completion=$(sed -n "s/.*compgen -W '\([^']*\)'.*/\1/p" "$completion" | tr ' ' '\n' | sort -u)
status=0
if [ "$from_help" != "$from_manual" ]; then
  echo "the manual page and --help name different options:"
  diff <(echo "$from_help") <(echo "$from_manual") || true
  status=1
fi
# The completion offers every long option.
if [ "$(grep -- '^--' <<<"$from_help")" != "$from_completion" ]; then
  echo "the completion and --help name different options:"
  diff <(grep -- '^--' <<<"$from_help") <(echo "$from_completion") || true
  status=1
fi
for code in $(grep -oE '\b(0|1|2|1[0-9]{2})\b' <<<"$(sed -n '/^Exit status/,/^$/p' <<<"$help")" | grep -vx 128 | sort -u); do  # 128 + a signal's number
  grep -qE "^\.B(R)? .*\b$code\b" "$manual" || { echo "the manual page does not explain exit code $code"; status=1; }
done
[ "$status" = 0 ] && echo "$(wc -l <<<"$from_help") options and the exit codes alike in --help, the manual page and the completion"
exit "$status"
