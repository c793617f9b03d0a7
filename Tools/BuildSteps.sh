# shellcheck shell=bash
# Shared by ./test, ./run, ./bench and ./fuzz (sourced, not run): the package
# sets, package set-up and the locked configure-and-build step. Expects the
# repo root as cwd.

# The Debian packages, by what needs them (read by the scripts that source this).
# shellcheck disable=SC2034
# Compilers and build tools (both trees; llvm for llvm-readobj):
CXL_PACKAGES_BUILD=(clang lld llvm cmake ninja-build)
# What configuring a host tree finds (the tool, the tests, the benchmarks, the
# gnu-efi headers the layout cross-check reads):
CXL_PACKAGES_HOST=(nlohmann-json3-dev libgtest-dev libgmock-dev googletest libbenchmark-dev gnu-efi)
# The sanitizer and libFuzzer runtimes (build/host-asan, build/fuzz):
CXL_PACKAGES_SANITIZERS=(libclang-rt-14-dev)
# Booting the image (the OVMF paths are in Tools/ovmf.env):
CXL_PACKAGES_QEMU=(qemu-system-x86 ovmf)
# Counting instructions (./bench):
CXL_PACKAGES_BENCH=(valgrind)

# Installs whichever of the named Debian packages are not installed yet; a
# warm machine does no apt work at all.
ensure_packages() {
  local missing=() pkg
  if ! command -v dpkg-query >/dev/null 2>&1; then
    echo "==> no dpkg here: assuming the tools are installed" >&2
    return 0
  fi
  for pkg in "$@"; do
    # dpkg -s also succeeds for a removed package whose config files remain.
    if [ "$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null)" != installed ]; then
      missing+=("$pkg")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0

  local sudo=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "error: not root and no sudo; install these packages: ${missing[*]}" >&2
      return 1
    fi
    sudo=(sudo)
  fi
  echo "==> installing packages: ${missing[*]}"
  "${sudo[@]}" apt-get update -q
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"
}

# configure_tree <build dir> <cmake args...>: configures a tree that was never
# configured, or whose arguments differ from those it was last configured
# with (kept in <build dir>/.configure-args). Ninja re-runs cmake itself when a
# CMakeLists changes. Call it with the tree's build lock held.
configure_tree() {
  local dir=$1 stamp wanted fresh=()
  shift
  stamp="$dir/.configure-args"
  wanted=$(printf '%s\n' "$@")
  if [ -f "$dir/build.ninja" ] && [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$wanted" ]; then
    return 0
  fi
  mkdir -p "$dir"
  if [ -f "$dir/CMakeCache.txt" ]; then
    # A fresh cache: a setting left out of the new arguments must not linger.
    fresh=(--fresh)
    if [ -f "$stamp" ]; then
      echo "==> reconfiguring $dir: its configure arguments changed"
    else
      echo "==> reconfiguring $dir: its configure arguments were not recorded"
    fi
  fi
  rm -f "$stamp"
  if ! cmake "${fresh[@]}" -S . -B "$dir" -G Ninja "$@" >"$dir/configure.log" 2>&1; then
    cat "$dir/configure.log" >&2
    echo "error: configuring $dir failed (log: $dir/configure.log)" >&2
    return 1
  fi
  printf '%s\n' "$@" >"$stamp"
}

# configure_and_build <build dir> <cmake args...> [-- <targets...>]: configures
# the tree as configure_tree does and builds the targets (default: all of it),
# holding the tree's build lock (<build dir>/.build-lock): a second build of
# the same tree waits for the first instead of racing it in ninja.
configure_and_build() {
  local dir=$1 args=() targets=() lock status=0
  shift
  while [ $# -gt 0 ] && [ "$1" != -- ]; do
    args+=("$1")
    shift
  done
  if [ $# -gt 0 ]; then
    shift
    [ $# -eq 0 ] || targets=(--target "$@")
  fi
  mkdir -p "$dir"
  exec {lock}>>"$dir/.build-lock"
  if ! flock -n "$lock"; then
    echo "==> waiting for another build of $dir" >&2
    flock "$lock"
  fi
  { configure_tree "$dir" "${args[@]}" && cmake --build "$dir" "${targets[@]}"; } || status=$?
  exec {lock}>&-
  return "$status"
}
