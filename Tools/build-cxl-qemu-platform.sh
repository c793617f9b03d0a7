#!/usr/bin/env bash
# Builds the CXL platform for QEMU q35: OVMF (OvmfPkgX64 of the EDK II tree)
# with the CxlPlatformDevice driver and the CEDT table builder in its DXE
# volume and CxlQemuPkg's PEIM and DXE driver producing what the driver reads.
#
#   Tools/build-cxl-qemu-platform.sh [TOOLCHAIN:TARGET]   (default GCC:DEBUG)
#
# The platform's DSC and FDF are made under build/cxl-qemu-platform/ from the
# tree's OvmfPkg/OvmfPkgX64.dsc and .fdf with these changes only:
#   - the platform's name, output directory and FDF;
#   - the driver's and the table builder's component blocks
#     (CxlPlatformPkg/CxlPlatformDevice.dsc.inc, CxlCedtTable.dsc.inc) and
#     CxlQemuPkg's modules in [Components.X64], and the CEDT HOB conversion
#     and CEDT reader libraries the PEIM links;
#   - the driver's and the table builder's INFs in [FV.DXEFV], then
#     CxlQemuPkg's DXE driver, and CxlQemuPkg's PEIM in [FV.PEIFV], after
#     PlatformPei;
#   - BaseCryptLib and TlsLib mapped to CryptoPkg's null instances, since the
#     tree has no OpenSSL, mbedtls or libspdm sources (their include
#     directories, which the DECs name, are made empty in a copy of CryptoPkg
#     and SecurityPkg searched before the tree).
# The rest, PcdPciExpressBaseAddress included (0xE0000000, the base
# PlatformPei programs into q35's PCIEXBAR), is OVMF's own.
#
# The images are build/cxl-qemu-platform/<TARGET>_<TOOLCHAIN>/OVMF_CODE.fd and
# OVMF_VARS.fd. A stamp over the inputs (the tree, the made DSC and FDF, the
# three packages) skips a build whose inputs did not change.
#
# Exit status: 0 built (or up to date); 3 no EDK II tree (Tools/edk2-build.sh
# says how to give one); 1 anything else.
set -Eeuo pipefail

here=$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")
root=$(readlink -f "$here/..")
cd "$root"

build=${1:-GCC:DEBUG}
if [ $# -gt 1 ] || ! [[ $build =~ ^(GCC|CLANGDWARF|CLANGPDB):(DEBUG|RELEASE)$ ]]; then
  echo "usage: $0 [TOOLCHAIN:TARGET]" >&2
  exit 64
fi
toolchain=${build%%:*} target=${build##*:}
fail() { echo "build-cxl-qemu-platform: FAILED: $*" >&2; exit 1; }

# One run at a time: two would write the same DSC, FDF, overlay and images
# (./run --platform and ./test's EDK II step both come here).
out=build/cxl-qemu-platform
mkdir -p "$out"
exec {lock}>>"$out/.build-lock"
if ! flock -n "$lock"; then
  echo "==> waiting for another build of the platform" >&2
  flock "$lock"
fi

status=0
edk2=$(Tools/edk2-build.sh --print-tree) || status=$?
[ $status -eq 0 ] || exit $status

dsc=$out/CxlQemuPlatform.dsc fdf=$out/CxlQemuPlatform.fdf
images=$out/${target}_$toolchain

# Empty include directories for the sources the tree leaves out, in a copy
# of the two packages that name them (the tree itself is not written).
overlay=$out/overlay
missing=()
while read -r package dir; do
  [ -d "$edk2/$package/$dir" ] || missing+=("$package/$dir")
done <<'EOF'
CryptoPkg Library/OpensslLib/openssl/include
CryptoPkg Library/OpensslLib/openssl/providers/common/include
CryptoPkg Library/OpensslLib/openssl/providers/fips/include
CryptoPkg Library/OpensslLib/openssl/providers/implementations/include
CryptoPkg Library/OpensslLib/OpensslGen/include
CryptoPkg Library/OpensslLib/OpensslGen/providers/common/include
CryptoPkg Library/MbedTlsLib/mbedtls/include/mbedtls
CryptoPkg Library/MbedTlsLib/mbedtls/library
SecurityPkg DeviceSecurity/SpdmLib/libspdm/include
EOF
overlay_args=()
if [ ${#missing[@]} -gt 0 ]; then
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

# The DSC: OVMF's, renamed (its own build's log and output stay apart), with the null crypto instances and our components.
sed -e 's|^\([[:space:]]*PLATFORM_NAME[[:space:]]*=\).*|\1 CxlQemuPlatform|' \
  -e 's|^\([[:space:]]*OUTPUT_DIRECTORY[[:space:]]*=\).*|\1 Build/CxlQemuPlatform|' \
  -e "s|^\\([[:space:]]*FLASH_DEFINITION[[:space:]]*=\\).*|\\1 $fdf|" \
  -e 's#^\([[:space:]]*\)BaseCryptLib|.*#\1BaseCryptLib|CryptoPkg/Library/BaseCryptLibNull/BaseCryptLibNull.inf#' \
  "$edk2/OvmfPkg/OvmfPkgX64.dsc" >"$dsc.new"
grep -q '^[[:space:]]*PLATFORM_NAME[[:space:]]*= CxlQemuPlatform' "$dsc.new" || fail "OvmfPkgX64.dsc has no PLATFORM_NAME to set"
grep -q '^[[:space:]]*OUTPUT_DIRECTORY[[:space:]]*= Build/CxlQemuPlatform' "$dsc.new" || fail "OvmfPkgX64.dsc has no OUTPUT_DIRECTORY to set"
grep -q "^[[:space:]]*FLASH_DEFINITION[[:space:]]*= $fdf" "$dsc.new" || fail "OvmfPkgX64.dsc has no FLASH_DEFINITION to set"
cat >>"$dsc.new" <<'EOF'

################################################################################
# The CXL platform (Tools/build-cxl-qemu-platform.sh)
################################################################################
[LibraryClasses]
  TlsLib|CryptoPkg/Library/TlsLibNull/TlsLibNull.inf
  CxlCedtHobWindowLib|CxlPlatformPkg/Library/CxlCedtHobWindowLib/CxlCedtHobWindowLib.inf
  CedtBuilderLib|CxlPlatformPkg/Library/CedtBuilderLib/CedtBuilderLib.inf

[Components.X64]
  CxlQemuPkg/CxlQemuPei/CxlQemuPei.inf
  CxlQemuPkg/CxlQemuDxe/CxlQemuDxe.inf
  !include CxlPlatformPkg/CxlPlatformDevice.dsc.inc
  !include CxlPlatformPkg/CxlCedtTable.dsc.inc
EOF

# The FDF: the PEIM after PlatformPei (its dependency is permanent memory,
# and it reads the fw_cfg that PlatformPei sets up); in the DXE volume the
# driver, the table builder, then CxlQemuDxe. The driver's dependency
# expression waits for CxlQemuDxe's system-information protocol, so the DXE
# core dispatches it after CxlQemuDxe whatever the order: placed after, every
# boot shows it. The builder works at ready to boot, after every dispatch.
awk -v peim='INF  CxlQemuPkg/CxlQemuPei/CxlQemuPei.inf' \
  -v dxe='INF  CxlQemuPkg/CxlQemuDxe/CxlQemuDxe.inf' \
  -v driver='INF  CxlPlatformPkg/Universal/Dxe/CxlPlatformDevice/CxlPlatformDevice.inf' \
  -v builder='INF  CxlPlatformPkg/Universal/Dxe/CxlCedtTable/CxlCedtTable.inf' '
  # The tree keeps CRLF line ends: match without, write with the line'"'"'s own.
  { line = $0; eol = sub(/\r$/, "", line) ? "\r" : "" }
  /^\[/ { section = line }
  { print }
  section == "[FV.PEIFV]" && line ~ /^INF[[:space:]]+OvmfPkg\/PlatformPei\/PlatformPei\.inf$/ { print peim eol; placed++ }
  section == "[FV.DXEFV]" && line ~ /^INF[[:space:]]+MdeModulePkg\/Core\/Dxe\/DxeMain\.inf$/ { print eol; print driver eol; print builder eol; print dxe eol; placed++ }
  END { if (placed != 2) exit 1 }
' "$edk2/OvmfPkg/OvmfPkgX64.fdf" >"$fdf.new" || fail "OvmfPkgX64.fdf has no PlatformPei or DxeMain line in its volumes"
for file in "$dsc" "$fdf"; do
  cmp -s "$file.new" "$file" || mv "$file.new" "$file"
  rm -f "$file.new"
done

# Up to date when nothing that goes into the images changed.
stamp=$images/.inputs
inputs=$({
  echo "$edk2 $build"
  sha256sum "$dsc" "$fdf" "$edk2/OvmfPkg/OvmfPkgX64.dsc" "$edk2/OvmfPkg/OvmfPkgX64.fdf"
  find CxlPlatformPkg LnkPkg CxlQemuPkg -type f -print0 | sort -z | xargs -0 sha256sum
} | sha256sum | cut -d' ' -f1)
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$inputs" ] && [ -f "$images/OVMF_CODE.fd" ] && [ -f "$images/OVMF_VARS.fd" ]; then
  echo "==> $images is up to date"
  exit 0
fi

rm -f "$stamp"
# Of the hundred-odd images OVMF builds, only this tree's modules are listed.
Tools/edk2-build.sh --dsc "$dsc" "${overlay_args[@]}" "$build" |
  awk '!/^    \/.*\.efi  [0-9]+ bytes$/ || /\/(CxlPlatformDevice|CxlCedtTable|CxlQemuPei|CxlQemuDxe)\.efi /'
fv=build/edk2/workspace/Build/CxlQemuPlatform/${target}_$toolchain/FV
mkdir -p "$images"
for image in OVMF_CODE.fd OVMF_VARS.fd; do
  [ -f "$fv/$image" ] || fail "the build made no $fv/$image"
  cp "$fv/$image" "$images/$image"
done
echo "$inputs" >"$stamp"
echo "==> platform images: $images/OVMF_CODE.fd $images/OVMF_VARS.fd"
