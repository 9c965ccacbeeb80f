#!/usr/bin/env bash
# Installs everything the project needs on a Debian 12 machine: the Debian packages listed in
# scripts/debian-packages.txt, and the npm packages pinned in the lock files of the page's fonts
# (third_party/fonts, read by the build) and of the page tests (tests/page).
set -euo pipefail
cd "$(dirname "$0")/.."

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

mapfile -t packages < <(grep -v '^#' scripts/debian-packages.txt | grep .)
missing=()
for package in "${packages[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [ "$status" = "install ok installed" ] || missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "setup: installing ${missing[*]}"
    as_root apt-get update -q
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if ! command -v node >/dev/null || ! command -v npm >/dev/null; then
    echo "setup: Node.js with npm is needed for the page's fonts and the page tests" >&2
    exit 1
fi
for project in third_party/fonts tests/page; do
    if [ ! -d "$project/node_modules" ] || [ "$project/package-lock.json" -nt "$project/node_modules/.package-lock.json" ]; then
        (cd "$project" && npm ci --no-audit --no-fund)
    fi
done
