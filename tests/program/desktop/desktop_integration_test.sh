#!/usr/bin/env bash
# The program's desktop integration as a fresh install lays it out: the build installs into
# a scratch prefix; the desktop entry validates; the program runs through the link on the
# path (--version, --help, a missing display); and the MIME database built from the
# installed package gives our data files their types, by name and by content.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix="$work/prefix"

cmake --install "$build" --prefix "$prefix" >/dev/null
fail() { echo "FAIL: $*" >&2; exit 1; }

# What scripts/run.sh builds: the program and what it loads, no test, fuzzer or benchmark.
if [[ -f "$build/build.ninja" ]] && command -v ninja >/dev/null; then
  inputs=$(ninja -C "$build" -t inputs velmora_program_all)
  grep -qE '(^|/)program/CMakeFiles/velmora\.dir/main\.cpp\.o$' <<<"$inputs" || fail "the program's target builds no program"
  for lib in libVMAPI32A.so libVelmoraAdmin.so libVelmora0409.so; do
    grep -q "$lib\$" <<<"$inputs" || fail "the program's target builds no $lib"
  done
  ! grep -qE '(^|/)(tests|fuzz|bench)/' <<<"$inputs" || fail "the program's target builds tests, fuzzers or benchmarks"
fi

desktop-file-validate "$prefix/share/applications/velmora.desktop" || fail "desktop entry is not valid"
# The data file's properties for file managers: on the path, its entry valid and hidden.
properties_entry="$prefix/share/applications/velmora.properties.desktop"
desktop-file-validate "$properties_entry" || fail "the properties' desktop entry is not valid"
grep -qx 'NoDisplay=true' "$properties_entry" || fail "the properties' entry shows in the menus"
grep -qx 'Exec=velmora-properties %f' "$properties_entry" || fail "the properties' entry does not start velmora-properties"
[[ -x "$prefix/bin/velmora-properties" ]] || fail "no velmora-properties on the path"
set +e
"$prefix/bin/velmora-properties" 2>/dev/null
status=$?
set -e
[[ $status -eq 2 ]] || fail "velmora-properties without a file ended with $status"
for size in 16 24 32 48 64 128 256; do
  [[ -s "$prefix/share/icons/hicolor/${size}x${size}/apps/velmora.png" ]] || fail "no ${size}px icon"
done
[[ -s "$prefix/share/icons/hicolor/scalable/apps/velmora.svg" ]] || fail "no scalable icon"

program="$prefix/bin/velmora"
[[ -L "$program" && -x "$program" ]] || fail "no velmora on the path"
for lib in libVMAPI32A.so libVelmoraAdmin.so libVelmora0409.so libVelmora0409.tod; do
  [[ -f "$prefix/lib/velmora/$lib" || -f "$(dirname "$(readlink -f "$program")")/$lib" ]] || fail "$lib not beside the program"
done
version=$("$program" --version) || fail "--version failed"
[[ "$version" =~ ^Velmora\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "--version said: $version"
"$program" --help | grep -q "Usage:" || fail "--help says no usage"
set +e
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" 2>"$work/err" >/dev/null
status=$?
set -e
[[ $status -eq 3 ]] || fail "without a display the exit status was $status"
grep -q "no display" "$work/err" || fail "without a display it said: $(cat "$work/err")"

# A settings folder in the environment (as the README's note invites) is never the one
# tests write in: every test process makes its own.
shared="$work/shared-settings"
mkdir -p "$shared"
OMBRELO_CONFIG_DIR="$shared" "$build/tests/platform/platform_registry_test" >/dev/null 2>&1 || fail "registry tests fail with OMBRELO_CONFIG_DIR set"
[[ -z "$(ls -A "$shared")" ]] || fail "a test wrote into the exported settings folder: $(ls -A "$shared")"

# The types, from the installed package only.
export XDG_DATA_HOME="$work/data" XDG_DATA_DIRS="$prefix/share:/usr/share"
mkdir -p "$XDG_DATA_HOME/mime"
update-mime-database "$prefix/share/mime" >/dev/null
printf 'Logger Compact Data File\nv1.00\n\x1a\xe1rest' >"$work/trip.lcf"
printf 'Logger Compact Data File\nv1.00\n\x1a\xe1rest' >"$work/trip-without-extension"
printf 'Fennick Data File........' >"$work/old.dat"
check() {
  local got
  got=$(xdg-mime query filetype "$1")
  [[ "$got" == "$2"* ]] || fail "$(basename "$1") is $got, not $2"
}
# The file manager opens our data files with the program: it is their default application.
export XDG_CONFIG_HOME="$work/config"
update-desktop-database "$prefix/share/applications"
for type in application/x-velmora-compact application/x-velmora-older-data; do
  got=$(xdg-mime query default "$type")
  [[ "$got" == velmora.desktop ]] || fail "$type opens with '$got', not velmora.desktop"
  # The properties are offered too, as another application for the type.
  grep -q "^$type=.*velmora.properties.desktop" "$prefix/share/applications/mimeinfo.cache" ||
    fail "$type does not offer velmora.properties.desktop"
done
check "$work/trip.lcf" application/x-velmora-compact
check "$work/trip-without-extension" application/x-velmora-compact
check "$work/old.dat" application/x-velmora-older-data
echo "desktop integration: all checks passed"
