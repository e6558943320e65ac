#!/usr/bin/env bash
# The objects built with -mavx2 -mbmi -mbmi2 may define, as global symbols,
# only their own entry points (named ..._wide): an inline function or a
# template instance defined there too would be a weak symbol that the
# linker may keep for every caller, baseline ones included, and that copy
# would not run on a processor without AVX2.
#
#   tests/wide_objects_test.sh OBJECT...
set -euo pipefail
[ $# -gt 0 ] || { echo "no objects given" >&2; exit 2; }
status=0
for object in "$@"; do
  symbols=$(nm -C --defined-only "$object")
  [ -n "$symbols" ] || { echo "$object: no symbols" >&2; status=1; }
  while read -r _ type name; do
    case $type in
      # DW.ref.* is a pointer to the exception personality routine that the
      # unwinder reads (sanitizer builds emit one): data, the same everywhere.
      V) [[ $name == DW.ref.* ]] || { echo "$object: weak $name" >&2; status=1; } ;;
      [a-z]) [[ $type == [wvu] ]] && { echo "$object: weak $name" >&2; status=1; } ;;  # local: its own
      *) [[ $name == *_wide\(* ]] || { echo "$object: $type $name" >&2; status=1; } ;;
    esac
  done <<<"$symbols"
done
[ $status -eq 0 ] && echo "$# objects define their entry points only"
exit $status
