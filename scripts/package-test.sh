#!/usr/bin/env bash
# Builds the Debian package from a Release build of just the two programs
# (build-package/), checks what it holds, installs it with apt (as root, or
# through sudo), starts the installed program headless to its main window
# with a data folder in a temporary XDG_DATA_HOME, and to its first-start
# window with none, then removes the package again and checks that none of its
# files is left. Fails when any step fails. Meant for a throwaway machine such
# as CI's: it refuses to replace a korubera package installed already.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build-package
package=korubera
app_id=io.github.korubera.korubera

fail() {
  echo "package test: $*" >&2
  exit 1
}

as_root=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || fail "installing the package needs root or sudo"
  as_root=(sudo)
fi

installed() {
  [ "$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)" = "install ok installed" ]
}

echo "== package: build"
# -O2, as Debian builds its packages; files compiled in batches, as the tests'
# build does (scripts/test.sh).
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" \
  -DCMAKE_UNITY_BUILD=ON -DCMAKE_INSTALL_PREFIX=/usr -DKORUBERA_TESTS=OFF >/dev/null
cmake --build "$build" -j2
# --build-only: only the build above, so that it can run beside other work.
[ "${1:-}" = --build-only ] && exit 0
rm -f "$build"/${package}_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
debs=("$build"/${package}_*.deb)
[ -f "${debs[0]}" ] || fail "cpack made no package"
deb=$(realpath "${debs[0]}")

echo "== package: inspect $(basename "$deb")"
dpkg-deb -I "$deb"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in libqt6widgets6 libqt6gui6 libqt6core6 libsqlite3-0 'libicu[0-9]+' 'libsodium[0-9]+' \
  libpq5 pxlib1 'fonts-ipafont-gothic \| fonts-noto-cjk' qt6-translations-l10n; do
  grep -Eq "(^|, )$needed( |,|$)" <<<"$depends" || fail "Depends lacks $needed: $depends"
done
[ "$(dpkg-deb -f "$deb" Section)" = education ] || fail "Section is not education"

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for file in /usr/bin/korubera /usr/bin/korubera-setup \
  /usr/share/applications/$app_id.desktop /usr/share/metainfo/$app_id.metainfo.xml \
  /usr/share/icons/hicolor/scalable/apps/$app_id.svg \
  /usr/share/icons/hicolor/16x16/apps/$app_id.png /usr/share/icons/hicolor/48x48/apps/$app_id.png \
  /usr/share/icons/hicolor/256x256/apps/$app_id.png \
  /usr/share/man/man1/korubera.1.gz /usr/share/man/man1/korubera-setup.1.gz \
  /usr/share/doc/korubera/copyright; do
  grep -qx "\.$file" <<<"$contents" || fail "the package lacks $file"
done
# korubera-setup's modules, in the package's library folder.
for module in korubera-setup-server korubera-setup-oldformat; do
  grep -Eq "^\./usr/lib/([^/]+/)?korubera/$module\.so$" <<<"$contents" || fail "the package lacks $module.so"
done
outside=$(grep -v '^\./usr/' <<<"$contents" | grep -vx '\./' || true)
[ -z "$outside" ] || fail "the package has files outside /usr: $outside"

echo "== package: install"
installed && fail "$package is installed on this machine already; not replacing it"
work=$(mktemp -d)
cleanup() {
  if installed; then "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y -q "$package" >/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$deb"
installed || fail "apt did not install the package"
dpkg -L "$package" >"$work/files"
[ "$(command -v korubera)" = /usr/bin/korubera ] || fail "korubera is not /usr/bin/korubera"
korubera --version | head -n 1
korubera-setup --help >/dev/null
version=$(korubera-setup --version)
grep -Fq "  pxlib " <<<"$version" || fail "korubera-setup --version: $version"
# The commands of korubera-setup's modules run from the installed package:
# each fails inside its own command (no server, no older tables), not at
# loading its module.
module_error() {
  local expected=$1
  shift
  local err
  if err=$(korubera-setup "$@" 2>&1 >/dev/null); then fail "korubera-setup $1 did not fail"; fi
  grep -Fq "$expected" <<<"$err" || fail "korubera-setup $1: $err"
}
module_error "サーバーに接続できません" server-init "host=$work/no-server dbname=korubera"
mkdir -p "$work/old"
printf 'package-test\npackage-test\n' | korubera-setup init "$work/folder" >/dev/null
module_error "が見つかりません" import-old "$work/folder" "$work/old"

# The installed program, started by a user with a home of their own, in an X
# server of its own; prints the top-level window names it finds.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset QT_QPA_PLATFORM
mkdir -p "$HOME"
cat >"$work/show.sh" <<'SCRIPT'
#!/usr/bin/env bash
# Starts korubera and waits up to 20 s for a window named "$1"; ends it.
set -u
korubera &
pid=$!
found=1
for _ in $(seq 1 100); do
  if xwininfo -root -tree | grep -Fq "\"$1\""; then found=0; break; fi
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.2
done
kill "$pid" 2>/dev/null
wait "$pid" 2>/dev/null
exit $found
SCRIPT
chmod +x "$work/show.sh"

echo "== package: first start, no data folder"
xvfb-run -a "$work/show.sh" "データフォルダの準備" || fail "the first-start window did not show"
[ ! -e "$XDG_DATA_HOME/korubera" ] || fail "ended in the first-start window, it left a data folder"

echo "== package: start with a data folder in XDG_DATA_HOME"
printf 'package-test\npackage-test\n' | korubera-setup init "$XDG_DATA_HOME/korubera" >/dev/null
xvfb-run -a "$work/show.sh" "コルベラ" || fail "the main window did not show"
for name in Krecord.DB Kuser.DB TableDef.DB korubera.ini; do
  [ ! -e "/usr/bin/$name" ] || fail "the installed program wrote /usr/bin/$name"
done
[ ! -e "$XDG_CONFIG_HOME/QtProject.conf" ] || fail "Qt's settings were written"

echo "== package: remove"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y -q "$package" >/dev/null
installed && fail "apt did not remove the package"
left=()
while read -r path; do
  if [ -f "$path" ] || [ -L "$path" ]; then left+=("$path"); fi
done <"$work/files"
[ ${#left[@]} -eq 0 ] || fail "files left after removal: ${left[*]}"
echo "package test passed: $(basename "$deb")"
