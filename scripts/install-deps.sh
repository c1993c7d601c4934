#!/usr/bin/env bash
# Installs the Debian packages of scripts/packages.txt that are missing. A package counts as
# present once it is installed, whatever its triggers still wait for. When another package job
# holds the package system's locks (a desktop's automatic updates, say), this waits for it, up
# to OMBREL_LOCK_WAIT seconds (300 unless set), saying so. OMBREL_PACKAGE_LOCKS names the lock
# files it watches, separated by ":" (unless set, the ones dpkg and apt take:
# /var/lib/dpkg/lock-frontend, /var/lib/dpkg/lock, /var/lib/apt/lists/lock and
# /var/cache/apt/archives/lock).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
list=${OMBREL_PACKAGE_LIST:-$here/packages.txt}
wait_limit=${OMBREL_LOCK_WAIT:-300}
mapfile -t wanted < <(grep -vE '^\s*(#|$)' "$list")
missing=()
for p in "${wanted[@]}"; do
  # Installed, or installed with triggers pending or awaited: usable either way.
  st=$(dpkg-query -W -f='${db:Status-Status}' "$p" 2>/dev/null || true)
  case "$st" in
    installed | triggers-pending | triggers-awaited) ;;
    *) missing+=("$p") ;;
  esac
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

# Installing needs root: a user runs the package commands through sudo. Without it nothing
# can be installed, and the lock check cannot see root's package jobs either, so stop here.
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "Missing packages (${missing[*]}) can only be installed by root: run $0 once as root, or install sudo." >&2
    exit 1
  fi
  sudo_cmd=(sudo)
fi

# The locks that dpkg and apt take; a process that has one of them open is a package job at work.
locks=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock)
if [ -n "${OMBREL_PACKAGE_LOCKS:-}" ]; then
  IFS=: read -r -a locks <<<"$OMBREL_PACKAGE_LOCKS"
fi
lock_holder() {
  command -v fuser >/dev/null 2>&1 || return 1
  local f
  for f in "${locks[@]}"; do
    # A package job runs as root: only root may see which files its processes hold.
    if [ -e "$f" ] && "${sudo_cmd[@]}" fuser "$f" >/dev/null 2>&1; then
      echo "$f"
      return 0
    fi
  done
  return 1
}
waited=0
while held=$(lock_holder); do
  if [ "$waited" -eq 0 ]; then
    echo "Another package job holds $held; waiting for it to finish (up to $wait_limit seconds)..."
  fi
  if [ "$waited" -ge "$wait_limit" ]; then
    echo "The package system is still busy after $wait_limit seconds ($held is held); try again later." >&2
    exit 1
  fi
  sleep 1
  waited=$((waited + 1))
done
if [ "$waited" -gt 0 ]; then
  echo "The other package job has finished; going on."
fi

echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
# A job that takes the locks between the wait above and these commands is waited for by apt.
apt_wait=(-o "DPkg::Lock::Timeout=$wait_limit")
"${sudo_cmd[@]}" apt-get "${apt_wait[@]}" update -q || true
"${sudo_cmd[@]}" apt-get "${apt_wait[@]}" install -y -q --no-install-recommends "${missing[@]}"
