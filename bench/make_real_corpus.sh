#!/usr/bin/env bash
# Builds the real-text corpus in DIR: Debian's Simplified Chinese man pages
# (manpages-zh) cut to GB2312 with iconv, made BIG5 with `opencc -c s2tw`
# and iconv, and HZ with Python's hz codec; each repeated to about MIB MiB
# with LF line ends (real.gb, real.b5, real.hz), and a copy of each with
# CR LF line ends (crlf.gb, crlf.b5, crlf.hz); real.utf8 and crlf.utf8 are
# the GB text in UTF-8. Installs manpages-zh, opencc,
# icu-devtools (uconv) and time when they are missing, as root.
#
#   bash bench/make_real_corpus.sh DIR [MIB]      (default 128 MiB)
set -euo pipefail
dir=$1
mib=${2:-128}
mkdir -p "$dir"
# The UTF-8 copies came later: made from the GB text where it is there.
utf8_from_gb() {
  for shape in real crlf; do
    [ -s "$dir/$shape.utf8" ] || iconv -f GB2312 -t UTF-8 "$dir/$shape.gb" > "$dir/$shape.utf8"
  done
}
if [ -s "$dir/real.hz" ] && [ -s "$dir/crlf.hz" ]; then
  utf8_from_gb
  exit 0
fi

missing=()
[ -d /usr/share/man/zh_CN ] || missing+=(manpages-zh)
command -v opencc >/dev/null || missing+=(opencc)
command -v uconv >/dev/null || missing+=(icu-devtools)
command -v iconv >/dev/null || missing+=(libc-bin)
command -v python3 >/dev/null || missing+=(python3)
[ -x /usr/bin/time ] || missing+=(time)
if [ ${#missing[@]} -gt 0 ]; then
  [ "$(id -u)" = 0 ] || { echo "needs ${missing[*]} (apt-get install, as root)" >&2; exit 1; }
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

# One copy of the pages, as UTF-8, then each encoding of it. iconv -c drops
# the few characters that GB2312 or BIG5 does not hold.
find /usr/share/man/zh_CN -name '*.gz' | sort | xargs zcat > "$dir/pages.utf8"
iconv -c -f UTF-8 -t GB2312 "$dir/pages.utf8" > "$dir/pages.gb" || true
iconv -f GB2312 -t UTF-8 "$dir/pages.gb" | opencc -c s2tw | iconv -c -f UTF-8 -t BIG5 > "$dir/pages.b5" || true
python3 - "$dir/pages.gb" "$dir/pages.hz" <<'PY'
import sys
text = open(sys.argv[1], 'rb').read().decode('gb2312')
open(sys.argv[2], 'wb').write(text.encode('hz'))
PY

# Whole copies of the pages up to about the size asked for.
repeat() {
  local from=$1 to=$2 size copies
  size=$(stat -c %s "$from")
  copies=$(( (mib * 1024 * 1024 + size / 2) / size ))
  [ "$copies" -ge 1 ] || copies=1
  : > "$to"
  for ((i = 0; i < copies; i++)); do cat "$from" >> "$to"; done
}
for ext in gb b5 hz; do
  repeat "$dir/pages.$ext" "$dir/real.$ext"
  sed 's/$/\r/' "$dir/real.$ext" > "$dir/crlf.$ext"
done
rm -f "$dir"/pages.*
utf8_from_gb
