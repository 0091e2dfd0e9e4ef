#!/usr/bin/env bash
# Builds the Debian package: installs the build dependencies debian/control
# names, builds a copy of the source in build-deb/ (so nothing is written
# beside the repository) and leaves pelmora_VERSION_ARCH.deb, its -dbgsym
# package and the .changes file there. Arguments go to dpkg-buildpackage;
# DEB_BUILD_OPTIONS=nocheck skips the test suite.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
cd "$repo"
bash scripts/deps.sh dpkg-dev debhelper fakeroot build-essential
# The build dependencies from debian/control, without the test-only ones
# when the tests are not wanted.
profile=()
case " ${DEB_BUILD_OPTIONS:-} " in *" nocheck "*) profile=(-Pnocheck) ;; esac
mapfile -t needed < <(dpkg-checkbuilddeps "${profile[@]}" 2>&1 | sed -n 's/.*Unmet build dependencies: //p' |
  sed 's/([^)]*)//g; s/|[^ ]*//g' | tr ' ' '\n' | sed '/^$/d')
[ ${#needed[@]} -eq 0 ] || bash scripts/deps.sh "${needed[@]}"

# The one version: project() in CMakeLists.txt and the package's changelog.
version=$(sed -n 's/^project(Pelmora VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
changelog=$(dpkg-parsechangelog -S Version)
if [ "$version" != "$changelog" ]; then
  echo "package.sh: CMakeLists.txt says $version, debian/changelog $changelog" >&2
  exit 1
fi

out="$repo/build-deb"
rm -rf "$out"
mkdir -p "$out/pelmora-$version"
# The files git knows and the new ones it does not ignore, as they are now.
git ls-files -z --cached --others --exclude-standard |
  tar -c --null --ignore-failed-read -T - 2>/dev/null | tar -x -C "$out/pelmora-$version"
cd "$out/pelmora-$version"
dpkg-buildpackage -us -uc -b -j"$(nproc)" "${profile[@]}" "$@"
ls "$out"/*.deb
