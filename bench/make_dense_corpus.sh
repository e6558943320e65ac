#!/usr/bin/env bash
# Builds the Chinese-dense corpus in DIR: the poems and sayings of Debian's
# fortunes-zh (/usr/share/games/fortunes/chinese, UTF-8; about 60% of its
# bytes at or above 0x80 once in GB), repeated to about MIB MiB with LF line
# ends: dense.utf8 as it is, dense.gb written by Python's gb18030 codec,
# dense.b5 made traditional with `opencc -c s2tw` and written by Python's
# big5 codec (what BIG5 lacks becomes "?"), dense.hz by the hz codec (what
# GB2312 lacks becomes "?"). Installs fortunes-zh, opencc and python3 when
# they are missing, as root.
#
#   bash bench/make_dense_corpus.sh DIR [MIB]      (default 128 MiB)
set -euo pipefail
dir=$1
mib=${2:-128}
poems=/usr/share/games/fortunes/chinese
mkdir -p "$dir"
if [ -s "$dir/dense.gb" ] && [ -s "$dir/dense.b5" ] && [ -s "$dir/dense.hz" ] && [ -s "$dir/dense.utf8" ]; then
  exit 0
fi

missing=()
[ -f "$poems" ] || missing+=(fortunes-zh)
command -v opencc >/dev/null || missing+=(opencc)
command -v python3 >/dev/null || missing+=(python3)
if [ ${#missing[@]} -gt 0 ]; then
  [ "$(id -u)" = 0 ] || { echo "needs ${missing[*]} (apt-get install, as root)" >&2; exit 1; }
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
fi

tr -d '\r' < "$poems" > "$dir/poems.utf8"
opencc -c s2tw -i "$dir/poems.utf8" -o "$dir/poems.trad"
python3 - "$dir" "$mib" <<'PY'
import os
import sys
dir, mib = sys.argv[1], int(sys.argv[2])
text = open(os.path.join(dir, 'poems.utf8'), encoding='utf-8').read()
traditional = open(os.path.join(dir, 'poems.trad'), encoding='utf-8').read()
forms = {
    'utf8': text.encode('utf-8'),
    'gb': text.encode('gb18030'),
    'b5': traditional.encode('big5', errors='replace'),
    'hz': text.encode('hz', errors='replace'),
}
for ext, data in forms.items():
    copies = max(1, (mib * 1024 * 1024 + len(data) // 2) // len(data))
    with open(os.path.join(dir, 'dense.' + ext), 'wb') as out:
        for _ in range(copies):
            out.write(data)
PY
rm -f "$dir/poems.utf8" "$dir/poems.trad"
