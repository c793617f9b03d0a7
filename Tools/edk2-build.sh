#!/usr/bin/env bash
# Builds a DSC of this checkout with EDK II's own build, the checkout being
# one of the packages paths (PACKAGES_PATH=<edk2>:<checkout>).
#
#   Tools/edk2-build.sh [--dsc <dsc>] [--workspace <dir>] [--packages-path <dir>]...
#                       <TOOLCHAIN:TARGET>...
#   Tools/edk2-build.sh --print-tree
#
#   --dsc        the platform description, relative to the checkout
#                (default CxlPlatformPkg/CxlPlatformPkg.dsc)
#   --workspace  EDK II's WORKSPACE: Conf/ and Build/ (default build/edk2/workspace)
#   --packages-path  a packages root searched before the EDK II tree (a
#                package there shadows the tree's of the same name)
#   --print-tree the EDK II tree's path, made ready (unpacked, BaseTools
#                built), on standard output; nothing is built
#   TOOLCHAIN:TARGET  e.g. GCC:DEBUG CLANGPDB:RELEASE (GCC, CLANGDWARF or
#                CLANGPDB; DEBUG or RELEASE)
#
# The EDK II tree is $EDK2_PATH when set; otherwise the shared tarball
# (../shared/edk2/edk2-stable202605.tar.xz beside the checkout, or
# $EDK2_TARBALL), unpacked once under build/edk2/. Its BaseTools are built
# once, where they are missing. Each build's log is
# <workspace>/<platform>-<TOOLCHAIN>-<TARGET>.log; its images are listed.
#
# Exit status: 0 built; 3 no EDK II tree to build with (one line says how
# to give one); 1 anything else.
set -Eeuo pipefail

here=$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")
root=$(readlink -f "$here/..")
cd "$root"
dsc=CxlPlatformPkg/CxlPlatformPkg.dsc workspace=$root/build/edk2/workspace builds=() before=() print_tree=
usage() {
  echo "usage: $0 [--dsc <dsc>] [--workspace <dir>] [--packages-path <dir>]... <TOOLCHAIN:TARGET>... | --print-tree" >&2
  exit 64
}
while [ $# -gt 0 ]; do
  case $1 in
    --dsc) dsc=${2:-}; shift 2 ;;
    --workspace) workspace=$(readlink -m "${2:-}"); shift 2 ;;
    --packages-path) [ -d "${2:-}" ] || usage; before+=("$(readlink -f "$2")"); shift 2 ;;
    --print-tree) print_tree=1; shift ;;
    -*) usage ;;
    *)
      [[ $1 =~ ^(GCC|CLANGDWARF|CLANGPDB):(DEBUG|RELEASE)$ ]] || usage
      builds+=("$1"); shift ;;
  esac
done
[ -n "$print_tree" ] || { [ ${#builds[@]} -gt 0 ] && [ -f "$dsc" ]; } || usage

fail() { echo "edk2-build: FAILED: $*" >&2; exit 1; }

# One build of the EDK II tree and workspace at a time.
mkdir -p "$root/build/edk2" "$workspace"
exec {lock}>>"$root/build/edk2/.build-lock"
if ! flock -n "$lock"; then
  echo "==> waiting for another EDK II build" >&2
  flock "$lock"
fi

# The tree.
if [ -n "${EDK2_PATH:-}" ]; then
  edk2=$(readlink -f "$EDK2_PATH")
  [ -f "$edk2/edksetup.sh" ] || fail "EDK2_PATH=$EDK2_PATH holds no edksetup.sh"
else
  tarball=${EDK2_TARBALL:-$root/../shared/edk2/edk2-stable202605.tar.xz}
  if [ ! -f "$tarball" ]; then
    echo "edk2-build: no EDK II tree: set EDK2_PATH to an EDK II checkout, or EDK2_TARBALL to its tarball (looked for $tarball)" >&2
    exit 3
  fi
  edk2=$root/build/edk2/edk2
  stamp=$root/build/edk2/.unpacked
  sum=$(sha256sum "$tarball" | cut -d' ' -f1)
  if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$sum" ] || [ ! -f "$edk2/edksetup.sh" ]; then
    echo "==> unpacking $(basename "$tarball") into build/edk2" >&2
    rm -rf "$edk2" "$stamp" "$root"/build/edk2/.basetools-*
    tar -xJf "$tarball" -C "$root/build/edk2" || fail "$tarball did not unpack"
    [ -f "$edk2/edksetup.sh" ] || fail "$tarball did not unpack to edk2/"
    echo "$sum" >"$stamp"
  fi
fi

# BaseTools' C tools (GenFw and the rest), once per tree: the stamp is
# written only after a whole build, so an interrupted one is done again.
tools_stamp=$root/build/edk2/.basetools-$(printf '%s' "$edk2" | sha256sum | cut -c1-16)
if [ ! -f "$tools_stamp" ] || [ ! -x "$edk2/BaseTools/Source/C/bin/GenFw" ]; then
  echo "==> building EDK II's BaseTools in $edk2 (log: build/edk2/basetools.log)" >&2
  rm -f "$tools_stamp"
  if ! make -C "$edk2/BaseTools/Source/C" -j"$(nproc)" >"$root/build/edk2/basetools.log" 2>&1; then
    tail -n 30 "$root/build/edk2/basetools.log" >&2
    fail "BaseTools did not build (log: build/edk2/basetools.log)"
  fi
  : >"$tools_stamp"
fi

if [ -n "$print_tree" ]; then
  echo "$edk2"
  exit 0
fi

platform=$(sed -n 's/^[[:space:]]*PLATFORM_NAME[[:space:]]*=[[:space:]]*\([A-Za-z0-9_]*\).*/\1/p' "$dsc" | head -n 1)
output=$(sed -n 's/^[[:space:]]*OUTPUT_DIRECTORY[[:space:]]*=[[:space:]]*\([^[:space:]]*\).*/\1/p' "$dsc" | head -n 1)
[ -n "$platform" ] && [ -n "$output" ] || fail "$dsc has no PLATFORM_NAME or OUTPUT_DIRECTORY"

for build in "${builds[@]}"; do
  toolchain=${build%%:*} target=${build##*:}
  log=$workspace/$platform-$toolchain-$target.log
  echo "==> EDK II build of $dsc: $toolchain $target (log: ${log#"$root"/})"
  # A subshell: edksetup.sh changes the environment and the directory.
  if ! (
    export WORKSPACE=$workspace PACKAGES_PATH=$(IFS=:; echo "${before[*]}${before:+:}$edk2:$root") EDK_TOOLS_PATH=$edk2/BaseTools CLANG_BIN=/usr/bin/
    cd "$edk2"
    set +u   # edksetup.sh reads variables it may not find set
    # shellcheck disable=SC1091
    . ./edksetup.sh BaseTools >/dev/null
    build -p "$dsc" -a X64 -t "$toolchain" -b "$target" -n "$(nproc)"
  ) </dev/null >"$log" 2>&1; then
    grep -E 'error|Error' "$log" | grep -v '^"' | head -n 20 >&2 || true
    fail "$dsc did not build with $toolchain $target (log: $log)"
  fi
  find "$workspace/$output/${target}_$toolchain/X64" -maxdepth 1 -name '*.efi' -printf '    %p  %s bytes\n' | sort
done
