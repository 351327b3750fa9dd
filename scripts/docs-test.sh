#!/usr/bin/env bash
# Checks what an install ships beside the program: the manual page (renders without a
# warning, and names exactly the flags of `tiloma --help`), the desktop entry and the
# AppStream metainfo. Usage: scripts/docs-test.sh [build-dir]
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."

fail() {
  echo "docs-test: $*" >&2
  exit 1
}

# man's own check, as lintian runs it.
warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z \
  data/tiloma.1 2>&1 > /dev/null)
[ -z "$warnings" ] || fail "the manual page has warnings: $warnings"

# The long flags of --help against the terms of the page's OPTIONS section.
help_flags=$("$build/tiloma" --help | grep -o -- '--[a-z][a-z-]*' | sort -u)
page_flags=$(awk '/^\.SH /{options = ($2 == "OPTIONS")} options && term {print} {term = /^\.TP/}' \
  data/tiloma.1 | grep -oE -- '\\-\\-[a-z]([a-z-]|\\-)*' | sed 's/\\//g' | sort -u)
[ -n "$help_flags" ] || fail "tiloma --help names no flag"
if [ "$help_flags" != "$page_flags" ]; then
  diff <(echo "$help_flags") <(echo "$page_flags") | grep '^[<>]' | sed 's/^</  only in --help:/; s/^>/  only in the page:/' >&2 || true
  fail "tiloma --help and the manual page name different flags"
fi

out=$(desktop-file-validate data/com.vek.Tiloma.desktop 2>&1) ||
  fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate has hints: $out"

# --no-net: the addresses in it are the project's web host, which a test does not reach.
metainfo="$build/data/com.vek.Tiloma.metainfo.xml"
[ -f "$metainfo" ] || fail "$metainfo is missing (configure the build)"
appstreamcli validate --no-net --pedantic "$metainfo" ||
  fail "appstreamcli validate failed on $metainfo"
grep -q '<launchable type="desktop-id">com.vek.Tiloma.desktop</launchable>' "$metainfo" ||
  fail "the metainfo does not launch the desktop entry"
echo "docs-test: manual page, desktop entry and metainfo are valid"
