#!/usr/bin/env bash
# Replaces the vendored Chart.js with the given version from the npm registry.
#
#   scripts/update-chartjs.sh 4.6.3     fetch, check and vendor that version
#   scripts/update-chartjs.sh --check   check the vendored files against SHA256SUMS
#
# The package is fetched with `npm pack`, which checks the tarball against the
# registry's integrity hash. The script then checks that the package is the
# version asked for and that its bundle names that version, copies the bundle
# and the license into third_party/chartjs/, and records their SHA-256 sums
# there (CMake checks them again at configure time, before embedding the
# bundle into the tool). Nothing else in the build ever fetches Chart.js.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dest="$root/third_party/chartjs"
bundle="chart.umd.min.js"
license="LICENSE.md"

if [ "${1:-}" = "--check" ]; then
  cd "$dest" && sha256sum --check --strict SHA256SUMS
  exit
fi
version="${1:?usage: scripts/update-chartjs.sh VERSION (for example 4.6.3) or --check}"
if ! [[ "$version" =~ ^4\.[0-9]+\.[0-9]+$ ]]; then
  echo "update-chartjs: error: '$version' is not an exact Chart.js 4 version (4.x.y)" >&2
  exit 2
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack --silent --json "chart.js@$version" > pack.json)
tarball="$work/chart.js-$version.tgz"
[ -f "$tarball" ] || { echo "update-chartjs: error: npm did not produce $tarball" >&2; exit 1; }
integrity="$(node -e 'console.log(JSON.parse(require("fs").readFileSync(process.argv[1]))[0].integrity)' "$work/pack.json")"

tar -xzf "$tarball" -C "$work" package/package.json "package/dist/$bundle" "package/$license"
packaged="$(node -e 'console.log(JSON.parse(require("fs").readFileSync(process.argv[1])).version)' "$work/package/package.json")"
if [ "$packaged" != "$version" ]; then
  echo "update-chartjs: error: the package says version $packaged, not $version" >&2
  exit 1
fi
if ! head -c 200 "$work/package/dist/$bundle" | grep -q "Chart.js v$version\$"; then
  echo "update-chartjs: error: dist/$bundle does not name Chart.js v$version in its banner" >&2
  exit 1
fi

cp "$work/package/dist/$bundle" "$dest/$bundle.new"
cp "$work/package/$license" "$dest/$license.new"
mv "$dest/$bundle.new" "$dest/$bundle"
mv "$dest/$license.new" "$dest/$license"
(cd "$dest" && sha256sum "$bundle" "$license" > SHA256SUMS)
printf 'chart.js %s\nnpm integrity %s\n' "$version" "$integrity" > "$dest/VERSION"
echo "Vendored Chart.js $version into third_party/chartjs/ ($(wc -c < "$dest/$bundle") bytes)."
