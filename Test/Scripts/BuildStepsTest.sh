#!/usr/bin/env bash
# BuildStepsTest.sh <case> <scratch dir>: one case of the shared shell steps.
#   run-dirs     two runs at once of one name get distinct, complete directories
#   prune        only the newest 5 of a name stay, and any still in use
#   build-lock   two builds of one tree run one after the other
#   reconfigure  a tree is configured again exactly when its arguments change
#   run-image    ./run --image refuses a missing, empty or non-PE image
#   edk2-missing Tools/edk2-build.sh and Tools/build-cxl-qemu-platform.sh without
#                an EDK II tree: exit 3, one line; a second platform build
#                waits for the first
set -Eeuo pipefail
root=$(cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")/../.." && pwd)
case_name=${1:?case} work=${2:?scratch dir}
rm -rf "$work"
mkdir -p "$work"
cd "$work"
source "$root/Tools/BuildSteps.sh"

source "$root/Test/Scripts/ScriptChecks.sh"
matches() { [[ $1 =~ $2 ]]; }   # matches <text> <extended regex>

# fake_run <id> <seconds>: a run of "default" in runs/ that writes a log,
# stays <seconds> in its directory and finishes; prints its directory.
fake_run() {
  bash -c '
    set -euo pipefail
    source "$1/Tools/BuildSteps.sh"
    new_run_dir runs default
    echo "$RUN_DIR" >"dir.$2"
    echo "report of run $2" >"$RUN_DIR/com3.log"
    sleep "$3"
    echo "done $2" >>"$RUN_DIR/com3.log"
    finish_run_dir runs default' _ "$root" "$1" "$2"
}

# Lists the run directories of runs/ (not the links), one a line, sorted.
run_dirs() { find runs -mindepth 1 -maxdepth 1 -type d -printf '%f\n' | sort; }

case $case_name in
run-dirs)
  fake_run a 2 &
  first=$!
  fake_run b 1 &
  second=$!
  wait "$first"
  wait "$second"
  a=$(cat dir.a) b=$(cat dir.b)
  expect_true "the two runs got distinct directories ($a, $b)" [ "$a" != "$b" ]
  expect "run a's log" $'report of run a\ndone a' "$(cat "$a/com3.log")"
  expect "run b's log" $'report of run b\ndone b' "$(cat "$b/com3.log")"
  expect "run directories" "$(printf '%s\n' "$(basename "$a")" "$(basename "$b")" | sort)" "$(run_dirs)"
  expect_true "a's directory is named <name>-<date>-<time>-<pid>" \
    matches "$(basename "$a")" '^default-[0-9]{8}-[0-9]{6}-[0-9]+$'
  # a finished last.
  expect "the latest link" "$(basename "$a")" "$(readlink runs/default.latest)"
  # One shell, twice in the same second: the second claim gets a suffix.
  new_run_dir runs twice
  one=$RUN_DIR
  new_run_dir runs twice
  expect_true "one shell's two directories differ ($one, $RUN_DIR)" [ "$one" != "$RUN_DIR" ]
  expect_true "both exist" test -d "$one" -a -d "$RUN_DIR"
  ;;
prune)
  mkdir -p runs
  for n in 1 2 3 4 5 6 7; do
    mkdir "runs/default-20260101-00000$n-100"
    : >"runs/default-20260101-00000$n-100/.in-use"
  done
  mkdir runs/default-2-20260101-000001-100   # another description's, never touched
  : >runs/default-2-20260101-000001-100/.in-use
  # The oldest is still in use: a process holds its lock.
  bash -c 'exec 9>"$1/.in-use"; flock 9; : >held; exec sleep 50' _ runs/default-20260101-000001-100 &
  holder=$!
  for _ in $(seq 100); do [ -f held ] && break; sleep 0.1; done
  fake_run new 0
  kill "$holder"
  wait "$holder" 2>/dev/null || true
  expect "the directories left" "$(printf '%s\n' default-2-20260101-000001-100 default-20260101-000001-100 \
    default-20260101-000004-100 default-20260101-000005-100 default-20260101-000006-100 \
    default-20260101-000007-100 "$(basename "$(cat dir.new)")" | sort)" "$(run_dirs)"
  expect "the latest link" "$(basename "$(cat dir.new)")" "$(readlink runs/default.latest)"
  # A run that never finishes prunes when it starts: the oldest, no longer in use, goes.
  bash -c 'source "$1/Tools/BuildSteps.sh"; new_run_dir runs default; echo "$RUN_DIR" >dir.unfinished' _ "$root"
  expect "the directories left after an unfinished run" "$(printf '%s\n' default-2-20260101-000001-100 \
    default-20260101-000005-100 default-20260101-000006-100 default-20260101-000007-100 \
    "$(basename "$(cat dir.new)")" "$(basename "$(cat dir.unfinished)")" | sort)" "$(run_dirs)"
  ;;
build-lock|reconfigure)
  # A tiny project: configuring records X; building takes a second between
  # "begin" and "end".
  cat >CMakeLists.txt <<'CMAKE'
cmake_minimum_required(VERSION 3.25)
project(Fixture NONE)
set(X "" CACHE STRING "")
file(APPEND ${CMAKE_SOURCE_DIR}/configures.txt "X=${X}\n")
add_custom_target(slow ALL COMMAND sh ${CMAKE_SOURCE_DIR}/slow.sh ${CMAKE_SOURCE_DIR}/trace.txt)
CMAKE
  printf 'echo begin >>"$1"\nsleep 1\necho end >>"$1"\n' >slow.sh
  if [ "$case_name" = build-lock ]; then
    configure_and_build tree -DX=1 >out.1 2>&1 &
    first=$!
    configure_and_build tree -DX=1 >out.2 2>&1 &
    second=$!
    wait "$first"
    wait "$second"
    expect "the builds' trace" $'begin\nend\nbegin\nend' "$(cat trace.txt)"
    expect "builders that waited" "==> waiting for another build of tree" "$(cat out.1 out.2 | grep waiting)"
    expect "configures" "X=1" "$(cat configures.txt)"
  else
    configure_tree tree -DX=1 >out 2>&1
    configure_tree tree -DX=1 >>out 2>&1
    configure_tree tree -DX=2 >>out 2>&1
    configure_tree tree >>out 2>&1      # X dropped: gone from the cache too
    rm tree/.configure-args
    configure_tree tree >>out 2>&1
    expect "configures" $'X=1\nX=2\nX=\nX=' "$(cat configures.txt)"
    expect "messages" "$(printf '%s\n' "==> reconfiguring tree: its configure arguments changed" \
      "==> reconfiguring tree: its configure arguments changed" \
      "==> reconfiguring tree: its configure arguments were not recorded")" "$(cat out)"
    # A failed configure records nothing: the next call tries again.
    if configure_tree tree -DX=3 -DCMAKE_TOOLCHAIN_FILE=/nonexistent >out 2>&1; then
      expect "a configure with a missing toolchain file fails" 1 0
    fi
    expect_true "no arguments recorded after a failed configure" [ ! -f tree/.configure-args ]
    configure_tree tree -DX=3 >out 2>&1
    expect "configures after the failure" $'X=1\nX=2\nX=\nX=\nX=3' "$(cat configures.txt)"
  fi
  ;;
run-image)
  # ./run --image refuses what it cannot boot before building or booting anything.
  printf 'not an image\n' >notes.txt
  : >empty.efi
  for row in "missing-argument|64|usage: ./run" "no-such-file|2|no such image: no-such.efi" \
             "empty|2|no such image: empty.efi" "not-pe|2|notes.txt is not an EFI image (no MZ header)"; do
    IFS='|' read -r name want text <<<"$row"
    case $name in
      missing-argument) args=(--image) ;;
      no-such-file) args=(--image no-such.efi) ;;
      empty) args=(--image empty.efi) ;;
      not-pe) args=(--image notes.txt) ;;
    esac
    status=0
    "$root/run" "${args[@]}" >out.$name 2>&1 </dev/null || status=$?
    expect "./run ${args[*]}: exit status" "$want" "$status"
    expect_true "./run ${args[*]} says \"$text\"" grep -qF -- "$text" out.$name
    expect "./run ${args[*]} builds nothing" 0 "$(grep -c "==> building" out.$name || true)"
  done
  ;;
edk2-missing)
  # No EDK II tree: exit 3 and one line that says how to give one.
  status=0
  env -u EDK2_PATH EDK2_TARBALL="$work/none.tar.xz" "$root/Tools/edk2-build.sh" --workspace "$work/ws" GCC:DEBUG \
    >out 2>&1 </dev/null || status=$?
  expect "exit status" 3 "$status"
  expect "one line" 1 "$(wc -l <out)"
  expect_true "it names EDK2_PATH and EDK2_TARBALL" grep -q "set EDK2_PATH to an EDK II checkout, or EDK2_TARBALL" out
  status=0
  "$root/Tools/edk2-build.sh" GCC:NOPE >out 2>&1 </dev/null || status=$?
  expect "a build that is no TOOLCHAIN:TARGET" 64 "$status"
  # The QEMU platform's build says the same and makes nothing.
  status=0
  env -u EDK2_PATH EDK2_TARBALL="$work/none.tar.xz" "$root/Tools/build-cxl-qemu-platform.sh" GCC:DEBUG \
    >out 2>&1 </dev/null || status=$?
  expect "platform: exit status" 3 "$status"
  expect "platform: one line" 1 "$(wc -l <out)"
  expect_true "platform: it names EDK2_PATH" grep -q "set EDK2_PATH to an EDK II checkout" out
  status=0
  "$root/Tools/build-cxl-qemu-platform.sh" GCC:NOPE >out 2>&1 </dev/null || status=$?
  expect "platform: a build that is no TOOLCHAIN:TARGET" 64 "$status"
  # The driver-only OVMF (the guide's lines without CxlQemuPkg's) alike.
  status=0
  env -u EDK2_PATH EDK2_TARBALL="$work/none.tar.xz" "$root/Tools/build-cxl-qemu-platform.sh" --driver-only GCC:DEBUG \
    >out 2>&1 </dev/null || status=$?
  expect "driver-only: exit status" 3 "$status"
  expect "driver-only: one line" 1 "$(wc -l <out)"
  status=0
  "$root/Tools/build-cxl-qemu-platform.sh" --driver-only GCC:DEBUG CLANGPDB:DEBUG >out 2>&1 </dev/null || status=$?
  expect "driver-only: two builds at once" 64 "$status"
  # A second build of the platform waits for the one that holds its lock
  # (held here for 2 s), then goes on as alone.
  mkdir -p "$root/build/cxl-qemu-platform"
  : >held
  (flock 9 && rm -f held && sleep 2) 9>>"$root/build/cxl-qemu-platform/.build-lock" &
  holder=$!
  while [ -e held ]; do sleep 0.05; done
  started=$SECONDS status=0
  env -u EDK2_PATH EDK2_TARBALL="$work/none.tar.xz" "$root/Tools/build-cxl-qemu-platform.sh" GCC:DEBUG \
    >out 2>&1 </dev/null || status=$?
  waited=$((SECONDS - started))
  wait "$holder"
  expect "platform behind another: exit status" 3 "$status"
  expect "platform behind another: the wait said" "==> waiting for another build of the platform" "$(head -n 1 out)"
  expect "platform behind another: then one line" 2 "$(wc -l <out)"
  expect_true "platform behind another: it waited for the lock ($waited s)" [ "$waited" -ge 1 ]
  ;;
*)
  echo "usage: BuildStepsTest.sh run-dirs|prune|build-lock|reconfigure|run-image|edk2-missing <scratch dir>" >&2
  exit 64
  ;;
esac

finish_case
