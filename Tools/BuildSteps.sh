# shellcheck shell=bash
# Shared by ./test, ./run, ./bench and ./fuzz (sourced, not run): the package
# sets, package set-up, the locked configure-and-build step and the run
# directories. Expects the repo root as cwd.

# The Debian packages, by what needs them (read by the scripts that source this).
# shellcheck disable=SC2034
# Compilers and build tools (both trees; llvm for llvm-readobj, procps for pgrep):
CXL_PACKAGES_BUILD=(clang lld llvm cmake ninja-build procps)
# What configuring a host tree finds (the tool, the tests, the benchmarks, the
# gnu-efi headers the layout cross-check reads, python3 for the package checker,
# acpiexec for the QTG SSDT's check):
CXL_PACKAGES_HOST=(nlohmann-json3-dev libgtest-dev libgmock-dev googletest libbenchmark-dev gnu-efi python3 acpica-tools)
# The sanitizer and libFuzzer runtimes (build/host-asan, build/fuzz):
CXL_PACKAGES_SANITIZERS=(libclang-rt-14-dev)
# Booting the image (the OVMF paths are in Tools/ovmf.env):
CXL_PACKAGES_QEMU=(qemu-system-x86 ovmf)
# EDK II's own build (Tools/edk2-build.sh): BaseTools, the assembler, the
# ACPI compiler EDK II's build rules name, and its python:
CXL_PACKAGES_EDK2=(build-essential uuid-dev nasm acpica-tools python3)
# The house format (.clang-format), checked by ./test:
CXL_PACKAGES_FORMAT=(clang-format-14)
# Counting instructions (./bench):
CXL_PACKAGES_BENCH=(valgrind)

# The host trees' configure arguments, the same for every script, so that
# ./run, ./bench and ./test share build/host instead of reconfiguring it in
# turn: the firmware trees the image checks read, the fetched Linux the
# Linux boots need (6.1, and 6.12 for QoS classes), and the EDK II builds'
# images (each registered only when it is there).
CXL_HOST_ARGS=(-DCMAKE_CXX_COMPILER=clang++ -DCXL_FIRMWARE_DIR="$PWD/build/firmware"
  -DCXL_FIRMWARE_RELEASE_DIR="$PWD/build/firmware-release" -DCXL_LINUX_DIR="$PWD/build/linux"
  -DCXL_LINUX_612_DIR="$PWD/build/linux-6.12"
  -DCXL_EDK2_BUILD_DIR="$PWD/build/edk2/workspace/Build" -DCXL_EDK2_TREE="${EDK2_PATH:-$PWD/build/edk2/edk2}")

# The fuzz tree's configure arguments (./fuzz, and ./test, which builds it
# beside the host suite).
CXL_FUZZ_ARGS=(-DCMAKE_CXX_COMPILER=clang++ -DCXL_FUZZ=ON)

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

# Run directories: each run of a description (./run) or of the bench's boots
# gets a directory of its own, <parent>/<name>-<UTC date-time>-<pid>, so two
# runs at once never share logs; <parent>/<name>.latest points at the last one
# finished.
CXL_RUN_DIRS_KEPT=5

# new_run_dir <parent> <name>: makes this run's directory and sets RUN_DIR to
# it. mkdir is the claim: a name already taken gets a .1, .2, ... suffix. The
# directory's lock (.in-use), held until this shell and its children exit,
# keeps prune_run_dirs away from it. Prunes too, so that runs which never
# finish do not pile up.
new_run_dir() {
  local parent=$1 name=$2 stem dir n=0
  mkdir -p "$parent"
  stem="$parent/$name-$(date -u +%Y%m%d-%H%M%S)-$$"
  dir=$stem
  while ! mkdir "$dir" 2>/dev/null; do
    if [ ! -e "$dir" ]; then
      mkdir "$dir"   # not a name clash: let mkdir say what is wrong
      return 1
    fi
    n=$((n + 1))
    dir="$stem.$n"
  done
  exec {CXL_RUN_LOCK_FD}>"$dir/.in-use"
  flock "$CXL_RUN_LOCK_FD"
  RUN_DIR=$dir
  prune_run_dirs "$parent" "$name"
}

# finish_run_dir <parent> <name>: points <parent>/<name>.latest at RUN_DIR
# (a rename, so a reader never sees the link missing) and prunes.
finish_run_dir() {
  local parent=$1 name=$2 link
  link="$parent/.$name.latest.$$"
  ln -sfn "$(basename "$RUN_DIR")" "$link"
  mv -fT "$link" "$parent/$name.latest"
  prune_run_dirs "$parent" "$name"
}

# prune_run_dirs <parent> <name>: removes the run directories of <name> past
# the newest CXL_RUN_DIRS_KEPT, except any still in use and the latest one.
prune_run_dirs() {
  local parent=$1 name=$2 dir base latest kept=0 lock
  latest=$(readlink "$parent/$name.latest" 2>/dev/null || true)
  for dir in "$parent/$name"-*; do
    base=$(basename "$dir")
    [[ -d "$dir" && ! -L "$dir" && ${base#"$name"-} =~ ^[0-9]{8}-[0-9]{6}-[0-9]+(\.[0-9]+)?$ ]] || continue
    echo "$base"
  done | sort -r | while read -r base; do
    kept=$((kept + 1))
    [ "$kept" -gt "$CXL_RUN_DIRS_KEPT" ] && [ "$base" != "$latest" ] || continue
    dir="$parent/$base"
    [ -f "$dir/.in-use" ] || continue   # still being made
    exec {lock}<"$dir/.in-use"
    if flock -n "$lock"; then
      rm -rf "$dir"
    fi
    exec {lock}<&-
  done
}

# check_format: lists every C++ source the house format (.clang-format) would
# change, and fails when there is one. `clang-format-14 -i <file>` fixes it.
check_format() {
  local files=()
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
  else
    mapfile -t files < <(find . -path ./build -prune -o \( -name '*.cpp' -o -name '*.h' \) -print)
  fi
  clang-format-14 --dry-run -Werror "${files[@]}"
}

# check_linux_boots_registered <host tree>: fails naming the first Linux boot
# the tree did not register (Linux.Reference, EndToEnd.<name> of each
# description that boots Linux, Linux 6.12's initramfs, the fixture of its
# boots, and with CXL_REQUIRE_EDK2 the platform's Linux boots). CMake leaves
# them out, quietly, when it finds no fetched kernel, QEMU or OVMF; CI must
# not go green then.
check_linux_boots_registered() {
  local dir=$1 registered wanted=(Linux.Reference Linux.Initramfs.6.12) description name
  registered=$(ctest --test-dir "$dir" -N) || return 1
  for description in Platforms/*.json; do
    if [ "$("$dir/Harness/Tool/cxl-platform-tool" boots-linux "$description")" = yes ]; then
      name=$(basename "$description" .json)
      wanted+=("EndToEnd.$name")
    fi
  done
  # With the EDK II builds required, the platform's Linux boots too.
  [ -z "${CXL_REQUIRE_EDK2:-}" ] || wanted+=(Edk2.cxl-qemu-platform.linux Edk2.cxl-qemu-platform.linux-qos)
  for name in "${wanted[@]}"; do
    if ! grep -qE "^ *Test +#[0-9]+: ${name//./\\.}\$" <<<"$registered"; then
      echo "error: $dir registered no $name test (see $dir/configure.log)" >&2
      return 1
    fi
  done
}
