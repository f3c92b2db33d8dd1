#!/usr/bin/env bash
# Installs every Debian package that building, running and testing Quarnel needs.
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

packages=(
  build-essential cmake ninja-build ccache pkg-config git
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libwxgtk3.2-dev xvfb xauth
  libcairo2-dev libpango1.0-dev poppler-utils fonts-dejavu-core
  unixodbc unixodbc-dev odbcinst libsqliteodbc odbc-postgresql sqlite3 libsqlite3-dev
  postgresql
  mdbtools mdbtools-dev
  libfreexl-dev libxlsxwriter-dev libzip-dev libexpat1-dev zlib1g-dev
  xdg-utils locales
  clang libclang-rt-14-dev
  desktop-file-utils shared-mime-info libglib2.0-bin x11-utils dpkg-dev lintian
)

# One query for every package (a query per package took seconds on each build).
declare -A state=()
while IFS=' ' read -r name status; do
  state[$name]=$status
done < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  if [ "${state[$p]:-}" != "installed" ]; then missing+=("$p"); fi
done

if ((${#missing[@]})); then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Locales that the number and date tests switch to.
locales_present=$(locale -a 2>/dev/null || true)
need_locale() { grep -qi "^$1\$" <<<"$locales_present"; }
if ! need_locale 'de_DE.utf8' || ! need_locale 'en_US.utf8'; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  $SUDO sed -i -E 's/^# *(de_DE.UTF-8 UTF-8)/\1/; s/^# *(en_US.UTF-8 UTF-8)/\1/' /etc/locale.gen
  $SUDO locale-gen >/dev/null
fi
