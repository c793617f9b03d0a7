#!/usr/bin/env bash
# Fetches, once, a Debian kernel and busybox-static with apt-get download,
# unpacks them with dpkg-deb under <dir> (nothing is installed into the host
# system), and builds the initramfs that boots Linux's CXL drivers and
# reports what they found (init beside this script; its lines:
# LINUX-REPORT.md).
#
#   fetch-linux.sh [--kernel 6.1|6.12] [<dir>]
#
# --kernel 6.1 (the default): Debian 12's own kernel, the package
# linux-image-amd64 depends on, from the host's apt lists; <dir> defaults to
# build/linux under the repo root. --kernel 6.12: the newest
# linux-image-6.12.*+deb12-amd64 of Debian 12's bookworm-backports, looked
# up in an apt state of its own under <dir>/apt (its own sources file, lists
# and cache: the host's apt sources are left as they are); <dir> defaults to
# build/linux-6.12. busybox-static comes from the host's lists either way.
#
# Writes <dir>/vmlinuz, <dir>/initramfs.cpio and <dir>/kernel-version. Each
# stage leaves a stamp: a warm run does no apt work and rebuilds the
# initramfs only when init changed. Two runs on one <dir> take turns.
# Exit status 0, or 1 with one line naming what is missing; 64 bad usage.
set -Eeuo pipefail

here=$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")
usage() {
  echo "usage: $0 [--kernel 6.1|6.12] [<dir>]" >&2
  exit 64
}
line=6.1
if [ "${1:-}" = --kernel ]; then
  [ $# -ge 2 ] || usage
  line=$2
  shift 2
fi
[ $# -le 1 ] || usage
case $line in
  6.1) out=${1:-$here/../../build/linux} ;;
  6.12) out=${1:-$here/../../build/linux-6.12} ;;
  *) usage ;;
esac
# In load order: nd_pmem needs nd_btt, both and cxl_pmem need libnvdimm.
modules=(cxl_acpi cxl_pci cxl_mem libnvdimm nd_btt nd_pmem cxl_pmem)

fail() { echo "fetch-linux: FAILED: $*" >&2; exit 1; }
trap 'echo "fetch-linux: FAILED: line $LINENO: $BASH_COMMAND (status $?)" >&2' ERR

mkdir -p "$out" || fail "cannot make $out"
out=$(readlink -f "$out")
# One fetch at a time: two test trees may ask at once.
exec {lock}>>"$out/.lock"
flock "$lock"

# ------------------------------------------------------------ the packages
# The kernel's apt: the host's for 6.1; for 6.12 a state of its own, whose
# sources list only bookworm-backports (signed by Debian's archive key).
kapt=()
if [ "$line" = 6.12 ]; then
  state="$out/apt"
  kapt=(-o Dir::Etc::sourcelist="$state/sources.list" -o Dir::Etc::sourceparts=/nonexistent
    -o Dir::State::Lists="$state/lists" -o Dir::Cache="$state/cache" -o Acquire::Languages=none)
fi
# The versioned kernel package of this line, from the lists apt has.
kernel_package() {
  if [ "$line" = 6.1 ]; then
    # apt-cache fails for a package its lists do not know: that is an empty answer.
    apt-cache depends linux-image-amd64 2>/dev/null | sed -n 's/^ *Depends: \(linux-image-[0-9][^ ]*-amd64\)$/\1/p' | head -n 1 || true
  else
    apt-cache "${kapt[@]}" pkgnames linux-image-6.12. 2>/dev/null | grep -E '^linux-image-6\.12\.[0-9]+\+deb12-amd64$' | sort -V | tail -n 1 || true
  fi
}
# The kernel's lists, anew; the host's once more for busybox-static.
update_kernel_lists() {
  if [ "$line" = 6.12 ]; then
    mkdir -p "$state/lists/partial" "$state/cache/archives/partial"
    echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] ${CXL_DEBIAN_MIRROR:-http://deb.debian.org/debian} bookworm-backports main" >"$state/sources.list"
  fi
  apt-get "${kapt[@]}" update -q >"$out/apt-update.log" 2>&1 || fail "apt-get update failed for Linux $line (log: $out/apt-update.log)"
}
update_host_lists() {
  apt-get update -q >"$out/apt-update-host.log" 2>&1 || fail "apt-get update failed (log: $out/apt-update-host.log)"
}

debs="$out/debs"
if [ ! -f "$debs/.fetched" ]; then
  for tool in apt-get apt-cache dpkg-deb; do
    command -v "$tool" >/dev/null 2>&1 || fail "no $tool on this machine (a Debian 12 host is needed to fetch the kernel)"
  done
  kernel=$(kernel_package)
  if [ -z "$kernel" ]; then
    echo "==> apt does not know Linux $line's kernel package yet: apt-get update"
    update_kernel_lists
    kernel=$(kernel_package)
  fi
  [ -n "$kernel" ] || fail "apt-cache names no kernel package for Linux $line"
  echo "==> downloading $kernel and busybox-static"
  rm -rf "$debs"
  mkdir -p "$debs"
  download_kernel() { (cd "$debs" && apt-get "${kapt[@]}" download -q "$kernel") >"$out/apt-download.log" 2>&1; }
  download_busybox() { (cd "$debs" && apt-get download -q busybox-static) >>"$out/apt-download.log" 2>&1; }
  if ! download_kernel; then
    # Lists older than the archive name versions it no longer has.
    echo "==> apt-get download failed: apt-get update, then once more"
    update_kernel_lists
    kernel=$(kernel_package)
    [ -n "$kernel" ] || fail "apt-cache names no kernel package for Linux $line"
    download_kernel || fail "apt-get download $kernel failed (log: $out/apt-download.log)"
  fi
  if ! download_busybox; then
    echo "==> apt-get download busybox-static failed: apt-get update, then once more"
    update_host_lists
    download_busybox || fail "apt-get download busybox-static failed (log: $out/apt-download.log)"
  fi
  ls "$debs"/"$kernel"_*.deb >/dev/null 2>&1 || fail "no $kernel package in $debs after the download"
  ls "$debs"/busybox-static_*.deb >/dev/null 2>&1 || fail "no busybox-static package in $debs after the download"
  echo "${kernel#linux-image-}" >"$debs/.fetched"
fi
version=$(cat "$debs/.fetched")

# ------------------------------------------------------------ unpacked
pkg="$out/pkg"
if [ ! -f "$pkg/.unpacked" ] || [ "$(cat "$pkg/.unpacked")" != "$version" ]; then
  echo "==> unpacking linux-image-$version and busybox-static"
  rm -rf "$pkg"
  mkdir -p "$pkg"
  for deb in "$debs"/linux-image-"$version"_*.deb "$debs"/busybox-static_*.deb; do
    dpkg-deb -x "$deb" "$pkg" || fail "dpkg-deb -x $deb failed"
  done
  echo "$version" >"$pkg/.unpacked"
fi
busybox="$pkg/bin/busybox"
vmlinuz="$pkg/boot/vmlinuz-$version"
[ -x "$busybox" ] || fail "busybox-static holds no bin/busybox"
[ -s "$vmlinuz" ] || fail "linux-image-$version holds no boot/vmlinuz-$version"
module_dirs=("$pkg/lib/modules/$version/kernel/drivers/cxl" "$pkg/lib/modules/$version/kernel/drivers/nvdimm")
for m in "${modules[@]}"; do
  found=$(find "${module_dirs[@]}" -name "$m.ko*" 2>/dev/null | head -n 1)
  [ -n "$found" ] || fail "linux-image-$version holds no $m module under drivers/cxl or drivers/nvdimm"
done

# ------------------------------------------------------------ initramfs
want="$version $(sha256sum "$here/init" | cut -d' ' -f1) $(sha256sum "${BASH_SOURCE[0]}" | cut -d' ' -f1)"
if [ ! -f "$out/.initramfs" ] || [ "$(cat "$out/.initramfs")" != "$want" ] || [ ! -s "$out/initramfs.cpio" ]; then
  echo "==> building the initramfs"
  root="$out/root"
  rm -rf "$root"
  mkdir -p "$root/bin" "$root/lib/modules" "$root/proc" "$root/sys" "$root/dev" "$root/tmp"
  cp "$busybox" "$root/bin/busybox"
  for applet in $("$busybox" --list); do
    [ "$applet" = busybox ] || ln -s busybox "$root/bin/$applet"
  done
  for m in "${modules[@]}"; do
    src=$(find "${module_dirs[@]}" -name "$m.ko*" | head -n 1)
    # busybox's insmod reads plain modules only.
    case $src in
      *.ko) cp "$src" "$root/lib/modules/$m.ko" ;;
      *.ko.xz) "$busybox" xz -dc "$src" >"$root/lib/modules/$m.ko" ;;
      *) fail "$src: a module compressed in a way this script does not know" ;;
    esac
  done
  install -m 0755 "$here/init" "$root/init"
  # busybox's own cpio: the host has none.
  (cd "$root" && find . | LC_ALL=C sort | "$busybox" cpio -o -H newc >"$out/initramfs.cpio.new" 2>/dev/null) ||
    fail "busybox cpio could not build the initramfs"
  mv -f "$out/initramfs.cpio.new" "$out/initramfs.cpio"
  rm -rf "$root"
  ln -sfn "pkg/boot/vmlinuz-$version" "$out/vmlinuz"
  echo "$version" >"$out/kernel-version"
  echo "$want" >"$out/.initramfs"
fi
echo "==> Linux $version and its initramfs are in $out"
