#!/usr/bin/env bash
# Builds the Debian package, checks it with lintian, installs it with dpkg, runs the installed
# tiloma in the terminal and on the desktop (under Xvfb), purges it and checks that nothing
# of it is left. Usage: scripts/package-test.sh [build-dir]
# (build-dir: the test build whose desktop tests drive the installed binary)
set -euo pipefail
build=${1:-build}
cd "$(dirname "$0")/.."

fail() {
  echo "package-test: $*" >&2
  exit 1
}

deb=$(scripts/package.sh | tail -n 1)
[ -f "$deb" ] || fail "scripts/package.sh made no package"
echo "package-test: $deb"

sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
work=$(mktemp -d "${TMPDIR:-/tmp}/tiloma-package-test.XXXXXX")
root=""
cleanup() {
  if dpkg-query ${root:+--admindir="$root/var/lib/dpkg"} -W -f='${Status}' tiloma 2>/dev/null |
    grep -q 'ok installed'; then
    "${sudo[@]}" dpkg ${root:+--root="$root"} --purge tiloma > /dev/null 2>&1 || true
  fi
  "${sudo[@]}" rm -rf "$work"
}
trap cleanup EXIT INT TERM

# Every error and warning fails; what stays at info level is printed.
if ! lintian --fail-on error,warning --display-info "$deb" > "$work/lintian.log" 2>&1; then
  cat "$work/lintian.log" >&2
  fail "lintian found problems in $deb"
fi
grep -v 'running with root privileges' "$work/lintian.log" || true

# The machine's own dpkg, so the package's dependencies are checked against real packages;
# a machine that has tiloma installed keeps it, and the test uses a throw-away root instead.
if dpkg-query -W -f='${Status}' tiloma 2>/dev/null | grep -q 'ok installed'; then
  root="$work/root"
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
  touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
  echo "package-test: tiloma is installed here; installing into $root"
fi
dpkg_here() { "${sudo[@]}" dpkg ${root:+--root="$root" --force-depends} "$@"; }

# What the package holds, and which of those paths are there before it is installed.
dpkg-deb --fsys-tarfile "$deb" | tar -t | sed -e 's|^\./|/|' -e 's|/$||' -e '/^$/d' |
  sort > "$work/contents"
while read -r path; do
  [ -e "$root$path" ] || [ -L "$root$path" ] || echo "$path"
  :
done < "$work/contents" > "$work/new-paths"
[ -s "$work/new-paths" ] || fail "the package adds no path"

dpkg_here -i "$deb" > "$work/install.log" 2>&1 || { cat "$work/install.log"; fail "dpkg -i failed"; }
dpkg-query ${root:+--admindir="$root/var/lib/dpkg"} -L tiloma | grep -vx '/\.' | sort > "$work/listed"
diff -u "$work/contents" "$work/listed" || fail "dpkg -L differs from the package's contents"
while read -r path; do
  [ -e "$root$path" ] || fail "$path is listed but not installed"
done < "$work/listed"

tiloma="$root/usr/bin/tiloma"
# Each library that the program or its module loads by name at run time (a library name in
# its text that is not one of its DT_NEEDED entries) comes from a package that the package
# depends on or recommends.
related="$(dpkg-deb -f "$deb" Depends), $(dpkg-deb -f "$deb" Recommends)"
elves=("$tiloma" "$root"/usr/lib/*/tiloma/tiloma-desktop.so)
objdump -p "${elves[@]}" | awk '$1 == "NEEDED" {print $2}' | sort -u > "$work/needed"
# Not anchored: a text stored without a NUL after it may run into the name.
strings -a "${elves[@]}" | grep -oE 'lib[A-Za-z0-9_+-]+(\.[0-9]+)*\.so\.[0-9]+' | sort -u |
  comm -23 - "$work/needed" > "$work/loaded"
for expected in libcurl.so.4; do
  grep -qx "$expected" "$work/loaded" || fail "$expected is not among the libraries loaded at run time"
done
arch=$(dpkg --print-architecture)
while read -r soname; do
  owner=$(dpkg -S "*/$soname" 2>/dev/null | grep -m 1 "^[^:]*:$arch: " | cut -d: -f1 || true)
  [ -n "$owner" ] || fail "no installed $arch package holds $soname, which tiloma loads"
  grep -qE "(^|, )$owner( |,|$)" <<< "$related" ||
    fail "$soname is loaded at run time, but its package $owner is neither a dependency nor a recommendation"
done < "$work/loaded"
version=$("$tiloma" --version)
[ "$version" = "Tiloma $(dpkg-deb -f "$deb" Version)" ] || fail "--version printed '$version'"

# --once with a settings file of its own, in a home of its own.
home="$work/home"
mkdir -p "$home/.config/Tiloma"
printf '\xEF\xBB\xBF\nActiveIndex = 0\nScriptCount = 1\n[Script_0]\nName = Packaged\n%s\n' \
  'Command = echo from the package' > "$home/.config/Tiloma/settings.scrp"
once=$(env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 "$tiloma" --once)
[ "$once" = "from the package" ] || fail "--once printed '$once'"

# The manual page and the bash completion where man and bash-completion look for them.
if [ -z "$root" ]; then
  [ "$(man -w tiloma)" = /usr/share/man/man1/tiloma.1.gz ] || fail "man does not find tiloma(1)"
  completion=$(bash --norc -c 'source /usr/share/bash-completion/bash_completion
    _completion_loader tiloma; complete -p tiloma')
  [ "$completion" = "complete -F _tiloma tiloma" ] || fail "bash-completion loads '$completion'"
  # The user manager's checks: syntax, the binary, the manual page it names.
  mkdir -m 700 "$work/runtime"
  XDG_RUNTIME_DIR="$work/runtime" systemd-analyze --user verify \
    /usr/lib/systemd/user/tiloma.service > "$work/unit.log" 2>&1 ||
    { cat "$work/unit.log"; fail "the systemd user unit does not verify"; }
fi

scripts/installed-desktop-test.sh "$build" "$tiloma"

dpkg_here --purge tiloma > "$work/purge.log" 2>&1 || { cat "$work/purge.log"; fail "dpkg --purge failed"; }
if dpkg-query ${root:+--admindir="$root/var/lib/dpkg"} -W -f='${Status}' tiloma 2>/dev/null |
  grep -q 'installed'; then
  fail "tiloma is still installed after the purge"
fi
left=()
while read -r path; do
  if [ -e "$root$path" ] || [ -L "$root$path" ]; then left+=("$path"); fi
done < "$work/new-paths"
[ ${#left[@]} -eq 0 ] || fail "left behind after the purge: ${left[*]}"
echo "package-test: installed, ran, started the desktop item and purged without a trace"
