#!/usr/bin/env bash
# Installs the Debian packages Quarnel needs:
#
#   scripts/install-deps.sh             what building, running and testing need (the test script's set)
#   scripts/install-deps.sh --program   only what building and running the program need (run-sample.sh's
#                                       set: no test framework, virtual display, database servers or
#                                       packaging tools)
#
# Idempotent: when everything is present it only checks and returns.
set -euo pipefail

mode=all
for argument in "$@"; do
  case "$argument" in
    --program) mode=program ;;
    *) echo "usage: scripts/install-deps.sh [--program]" >&2; exit 2 ;;
  esac
done

# Building: the compiler and build tools, the toolkit and the libraries the programs link. Running: the
# ODBC driver manager with the SQLite driver, a font, and xdg-utils (the program opens the browser and mail
# through it).
packages=(
  build-essential cmake ninja-build ccache pkg-config
  libwxgtk3.2-dev libcairo2-dev libpango1.0-dev fonts-dejavu-core
  unixodbc unixodbc-dev odbcinst libsqliteodbc libsqlite3-dev
  mdbtools-dev libxlsxwriter-dev libzip-dev libexpat1-dev
  xdg-utils
)
# Testing adds the test framework and benchmarks, the virtual display with a window manager (the installer's
# window tests place windows under one) and a tool that types into the program there, the readers of written
# PDF and RTF files, the database servers and tools the database tests use, the desktop's tools that check the
# installation, and the packaging tools.
if [ "$mode" = all ]; then
  packages+=(
    git googletest libgtest-dev libgmock-dev libbenchmark-dev xvfb xauth x11-utils xdotool openbox poppler-utils unrtf
    odbc-postgresql tdsodbc sqlite3 postgresql mdbtools python3-openpyxl python3-pandas
    desktop-file-utils shared-mime-info libglib2.0-bin dpkg-dev lintian locales
    zlib1g-dev clang libclang-rt-14-dev
  )
fi

# One query for every package (a query per package took seconds on each build).
declare -A state=()
while IFS=' ' read -r name status; do
  state[$name]=$status
done < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
  if [ "${state[$p]:-}" != "installed" ]; then missing+=("$p"); fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# Locales that the number and date tests switch to.
if [ "$mode" = all ]; then
  locales_present=$(locale -a 2>/dev/null || true)
  need_locale() { grep -qi "^$1\$" <<<"$locales_present"; }
  if ! need_locale 'de_DE.utf8' || ! need_locale 'en_US.utf8'; then
    $SUDO sed -i -E 's/^# *(de_DE.UTF-8 UTF-8)/\1/; s/^# *(en_US.UTF-8 UTF-8)/\1/' /etc/locale.gen
    $SUDO locale-gen >/dev/null
  fi
fi
