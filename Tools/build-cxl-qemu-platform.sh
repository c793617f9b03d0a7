#!/usr/bin/env bash
# Builds the CXL platform for QEMU q35: OVMF (OvmfPkgX64 of the EDK II tree)
# with the CxlPlatformDevice driver and the CEDT table builder in its DXE
# volume, CxlQemuPkg's PEIM and DXE driver producing what the driver reads
# and its ACPI driver adding the host bridges' performance tables.
#
#   Tools/build-cxl-qemu-platform.sh [--driver-only] [TOOLCHAIN:TARGET]   (default GCC:DEBUG)
#
# The platform's DSC and FDF are made under build/cxl-qemu-platform/ from the
# tree's OvmfPkg/OvmfPkgX64.dsc and .fdf with the lines of
# CxlPlatformPkg/Readme.md's code blocks (Tools/GuideLines.py applies them)
# and nothing else but the platform's name, output directory and FDF:
#   - "Driver": the driver's and the table builder's component blocks and
#     their INFs in [FV.DXEFV];
#   - "QEMU platform": CxlQemuPkg's PEIM (after PlatformPei), DXE driver
#     (after the driver, which waits for it) and ACPI driver;
#   - "Without OpenSSL", when the tree lacks those sources: the null crypto
#     instances, and the include directories the DECs name made empty in a
#     copy of CryptoPkg and SecurityPkg searched before the tree.
# --driver-only leaves out "QEMU platform": OVMF as an integrator who has
# not yet supplied the driver's inputs builds it (build/cxl-ovmf-driver-only/,
# platform CxlOvmfDriverOnly). The rest, PcdPciExpressBaseAddress included
# (0xE0000000, the base PlatformPei programs into q35's PCIEXBAR), is OVMF's.
#
# The images are <out>/<TARGET>_<TOOLCHAIN>/OVMF_CODE.fd and OVMF_VARS.fd. A
# stamp over the inputs (the tree, the made DSC and FDF, the packages and the
# guide) skips a build whose inputs did not change.
#
# Exit status: 0 built (or up to date); 3 no EDK II tree (Tools/edk2-build.sh
# says how to give one); 1 anything else.
set -Eeuo pipefail

here=$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")
root=$(readlink -f "$here/..")
cd "$root"

name=CxlQemuPlatform out=build/cxl-qemu-platform groups=(--group Driver --group "QEMU platform")
if [ "${1:-}" = --driver-only ]; then
  name=CxlOvmfDriverOnly out=build/cxl-ovmf-driver-only groups=(--group Driver)
  shift
fi
build=${1:-GCC:DEBUG}
if [ $# -gt 1 ] || ! [[ $build =~ ^(GCC|CLANGDWARF|CLANGPDB):(DEBUG|RELEASE)$ ]]; then
  echo "usage: $0 [--driver-only] [TOOLCHAIN:TARGET]" >&2
  exit 64
fi
toolchain=${build%%:*} target=${build##*:}
fail() { echo "build-cxl-qemu-platform: FAILED: $*" >&2; exit 1; }

# One run at a time, of either platform: two would write the same DSC, FDF,
# overlay and images (./run --platform and ./test's EDK II step both come here).
mkdir -p build/cxl-qemu-platform "$out"
exec {lock}>>build/cxl-qemu-platform/.build-lock
if ! flock -n "$lock"; then
  echo "==> waiting for another build of the platform" >&2
  flock "$lock"
fi

status=0
edk2=$(Tools/edk2-build.sh --print-tree) || status=$?
[ $status -eq 0 ] || exit $status

dsc=$out/$name.dsc fdf=$out/$name.fdf guide=CxlPlatformPkg/Readme.md
images=$out/${target}_$toolchain

# Empty include directories for the sources the tree leaves out (the guide
# lists them), in a copy of the two packages that name them: the tree itself
# is not written.
overlay=build/cxl-qemu-platform/overlay
dirs=$(python3 Tools/GuideLines.py dirs --readme "$guide" --group "Without OpenSSL") || fail "$guide lists no directories"
missing=()
while read -r dir; do
  [ -d "$edk2/$dir" ] || missing+=("$dir")
done <<<"$dirs"
overlay_args=()
if [ ${#missing[@]} -gt 0 ]; then
  groups+=(--group "Without OpenSSL")
  for package in CryptoPkg SecurityPkg; do
    if [ ! -f "$overlay/$package/$package.dec" ] || [ "$edk2/$package/$package.dec" -nt "$overlay/$package/$package.dec" ]; then
      rm -rf "${overlay:?}/$package"
      mkdir -p "$overlay"
      cp -a "$edk2/$package" "$overlay/$package"
    fi
  done
  for dir in "${missing[@]}"; do
    mkdir -p "$overlay/$dir"
  done
  overlay_args=(--packages-path "$overlay")
fi

# OVMF's DSC and FDF renamed (its own build's log and output stay apart),
# then the guide's lines.
sed -e "s|^\\([[:space:]]*PLATFORM_NAME[[:space:]]*=\\).*|\\1 $name|" \
  -e "s|^\\([[:space:]]*OUTPUT_DIRECTORY[[:space:]]*=\\).*|\\1 Build/$name|" \
  -e "s|^\\([[:space:]]*FLASH_DEFINITION[[:space:]]*=\\).*|\\1 $fdf|" \
  "$edk2/OvmfPkg/OvmfPkgX64.dsc" >"$out/OvmfPkgX64.dsc"
grep -q "^[[:space:]]*PLATFORM_NAME[[:space:]]*= $name" "$out/OvmfPkgX64.dsc" || fail "OvmfPkgX64.dsc has no PLATFORM_NAME to set"
grep -q "^[[:space:]]*OUTPUT_DIRECTORY[[:space:]]*= Build/$name" "$out/OvmfPkgX64.dsc" || fail "OvmfPkgX64.dsc has no OUTPUT_DIRECTORY to set"
grep -q "^[[:space:]]*FLASH_DEFINITION[[:space:]]*= $fdf" "$out/OvmfPkgX64.dsc" || fail "OvmfPkgX64.dsc has no FLASH_DEFINITION to set"
cp "$edk2/OvmfPkg/OvmfPkgX64.fdf" "$out/OvmfPkgX64.fdf"
python3 Tools/GuideLines.py apply --readme "$guide" "${groups[@]}" "$out/OvmfPkgX64.dsc=$dsc" "$out/OvmfPkgX64.fdf=$fdf" ||
  fail "the lines of $guide do not fit OvmfPkgX64"
rm -f "$out/OvmfPkgX64.dsc" "$out/OvmfPkgX64.fdf"

# Up to date when nothing that goes into the images changed.
stamp=$images/.inputs
inputs=$({
  echo "$edk2 $build"
  sha256sum Tools/GuideLines.py "$dsc" "$fdf" "$edk2/OvmfPkg/OvmfPkgX64.dsc" "$edk2/OvmfPkg/OvmfPkgX64.fdf"
  find CxlPlatformPkg LnkPkg CxlQemuPkg -type f -print0 | sort -z | xargs -0 sha256sum
} | sha256sum | cut -d' ' -f1)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$inputs" ] && [ -f "$images/OVMF_CODE.fd" ] && [ -f "$images/OVMF_VARS.fd" ]; then
  echo "==> $images is up to date"
  exit 0
fi

rm -f "$stamp"
# Of the hundred-odd images OVMF builds, only this tree's modules are listed.
Tools/edk2-build.sh --dsc "$dsc" "${overlay_args[@]}" "$build" |
  awk '!/^    \/.*\.efi  [0-9]+ bytes$/ || /\/(CxlPlatformDevice|CxlCedtTable|CxlQemuPei|CxlQemuDxe|CxlQemuAcpiDxe)\.efi /'
fv=build/edk2/workspace/Build/$name/${target}_$toolchain/FV
mkdir -p "$images"
for image in OVMF_CODE.fd OVMF_VARS.fd; do
  [ -f "$fv/$image" ] || fail "the build made no $fv/$image"
  cp "$fv/$image" "$images/$image"
done
echo "$inputs" >"$stamp"
echo "==> platform images: $images/OVMF_CODE.fd $images/OVMF_VARS.fd"
