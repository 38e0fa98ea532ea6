# Sourced by the set-up commands: installs what a fresh Debian machine lacks
# (as root, with apt-get) or says exactly what to install.

# What building the door takes; everything the tests use comes on top.
hw_door_packages="build-essential cmake ninja-build pkg-config libncurses-dev"
hw_test_packages="$hw_door_packages libgtest-dev libbenchmark-dev tmux clang libclang-rt-dev python3 mandoc lintian"

hw_ensure_deps() {
  local missing=()
  local pkg
  for pkg in "$@"; do
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" || missing+=("$pkg")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  if [ "$(id -u)" -eq 0 ] && command -v apt-get >/dev/null; then
    echo "Installing: ${missing[*]}"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" >/dev/null ||
      { apt-get update -q >/dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" >/dev/null; } ||
      { echo "apt-get could not install: ${missing[*]}" >&2; return 1; }
  else
    echo "Please install these Debian packages first:" >&2
    echo "  sudo apt-get install ${missing[*]}" >&2
    return 1
  fi
}

hw_jobs() { nproc 2>/dev/null || echo 2; }
