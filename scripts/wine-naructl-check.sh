#!/usr/bin/env bash
# Runs naructl.exe under Wine against the simulated sensor and checks what it does: naru-sim
# publishes a sensor on a pseudo-terminal, a private Wine prefix maps it as COM3, and naructl.exe
#   scan             finds it on COM3;
#   info --json      names it (port COM3, the serial number that the Linux naructl reads);
#   read-config      saves its settings to a file whose name is not ASCII, byte for byte the file
#                    that the Linux naructl saves from the same sensor;
#   firmware         programs a firmware file made by naru-fwpack; the simulator's flash then
#                    holds the image byte for byte, and the sensor answers again;
#   log --json       shows that update from the job log in %LOCALAPPDATA%\naru\jobs.sqlite;
# and naru-credential-probe.exe checks naructl's secret store against the window's.
# One line per check ("PASS name: ..." or "FAIL name: ..."); the prefix and the simulated sensor
# are removed at the end (WINE_ENV_KEEP=1 keeps them for a look).
#
# Usage: scripts/wine-naructl-check.sh NARUCTL_EXE
#   NARUCTL_EXE   naructl.exe (build/windows/cli/ with the windows preset)
# Environment (each defaults to build/default/..., else /work/main/build/default/...):
#   NARU_SIM      the Linux naru-sim
#   NARU_NARUCTL  the Linux naructl, the reference for read-config
#   NARU_FWPACK   the Linux naru-fwpack
#   NARU_WINDOWS_PREFIX  the Windows libraries (their bin/ goes on WINEPATH for Qt's DLLs);
#                 default: the prefix of naructl.exe's build (its CMakeCache.txt)
#   NARU_CHECK_TIME_LIMIT  seconds that each run of a program may take (default 120)
#   NARU_CREDENTIAL_PROBE  naru-credential-probe.exe, which checks naructl's Credential Manager
#                 store against the window's QtKeychain store (default: the one of the same
#                 build, tests/windows/ beside cli/); the check is skipped, and says so, without it
# Exit: 0 when every check passed, 1 when one failed, 2 for wrong usage or a missing program.
set -uo pipefail
cd "$(dirname "$0")/.." || exit 2

usage() { sed -n '2,/^# Exit/p' "$0" | sed 's/^# \{0,1\}//' >&2; }
[ $# -eq 1 ] || { usage; exit 2; }
[ -f "$1" ] || { echo "wine-naructl-check: no such file: $1" >&2; exit 2; }
exe=$(readlink -f "$1")

# A program of the Linux build: this worktree's, else the main tree's.
linux_program() {
  local relative=$1 candidate
  for candidate in "build/default/$relative" "/work/main/build/default/$relative"; do
    [ -x "$candidate" ] && { readlink -f "$candidate"; return 0; }
  done
  return 1
}
NARU_SIM=${NARU_SIM:-$(linux_program sim/naru-sim)} || true
NARU_NARUCTL=${NARU_NARUCTL:-$(linux_program cli/naructl)} || true
NARU_FWPACK=${NARU_FWPACK:-$(linux_program firmware/tools/naru-fwpack)} || true
for program in NARU_SIM NARU_NARUCTL NARU_FWPACK; do
  if [ -z "${!program}" ] || [ ! -x "${!program}" ]; then
    echo "wine-naructl-check: $program: no Linux program (build the default preset, or set $program)" >&2
    exit 2
  fi
done
export NARU_SIM
time_limit=${NARU_CHECK_TIME_LIMIT:-120}

. scripts/wine-env.sh
wine_env_start || exit 2
# The prefix that naructl.exe was built against, as its build's cache names it.
cache=$(dirname "$exe")/../CMakeCache.txt
prefix=${NARU_WINDOWS_PREFIX:-$(sed -n 's/^NARU_WINDOWS_PREFIX:PATH=//p' "$cache" 2>/dev/null)}
prefix=$(readlink -f "${prefix:-build/windows-deps}" 2>/dev/null || true)
[ -d "$prefix/bin" ] && export WINEPATH="$WINEPATH;$prefix/bin"
wine_env_sim_port 3 || exit 2
wine_env_apply_ports
work=$WINE_ENV_WORK
sim_speed=$(stty -F "$(readlink -f "$work/ports/COM3")" speed)
# naructl.exe finds COM3 through Wine's port map; the Linux one through the simulator's folder.
unset NARU_PORT_DIR NARU_PASSWORD NARU_TRACE

failures=0
pass() { echo "PASS $1: $2"; }
fail() {
  echo "FAIL $1: $2"
  failures=$((failures + 1))
}

# The Windows form of a Linux path (Wine's drive Z: is the root).
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# Runs naructl.exe under Wine with a time limit: its output in $work/NAME.out and .err, its exit
# status in $rc (124: the time limit ended it).
run_windows() {
  local name=$1
  shift
  timeout -k 10 "$time_limit" "$WINE" "$exe" "$@" >"$work/$name.out" 2>"$work/$name.err" </dev/null
  rc=$?
}
# Runs the Linux naructl likewise on the same simulated sensor. It sets the line speed through
# termios2 (BOTHER) and leaves it so; Wine cannot read such a speed back (GetCommState fails, so
# naructl.exe would take COM3 for no serial port), so the speed is put back in the classic form.
run_linux() {
  local name=$1 linux_rc
  shift
  NARU_PORT_DIR=$work/ports HOME=$work/linux-home XDG_DATA_HOME=$work/linux-home XDG_CONFIG_HOME=$work/linux-home \
    timeout -k 10 "$time_limit" "$NARU_NARUCTL" "$@" >"$work/$name.out" 2>"$work/$name.err" </dev/null
  linux_rc=$?
  stty -F "$(readlink -f "$work/ports/COM3")" "$sim_speed" 2>>"$work/$name.err"
  rc=$linux_rc
}
# The first line of a run's standard error, for a failure's line.
why() { head -c 300 "$work/$1.err" | tr '\n' ' '; }
# The string value of "KEY" in a one-line JSON object (the values checked here hold no quotes).
json_value() { sed -n "s/.*\"$2\":\"\\([^\"]*\\)\".*/\\1/p" "$work/$1.out" | head -n 1; }

# Sends one command to the simulator and waits (with a time limit, not a fixed pause) until its
# log shows `expected`, which the simulator prints once the command has been carried out.
sim_command() {
  local command=$1 expected=$2 _
  # Opening the FIFO waits for its reader: bounded, in case the simulator has ended.
  # shellcheck disable=SC2016 # the arguments are the inner shell's
  timeout 10 bash -c 'printf "%s\n" "$1" >"$2"' _ "$command" "$work/sim3-input" || return 1
  for _ in $(seq 100); do
    grep -qF -- "$expected" "$work/sim3.log" && return 0
    sleep 0.1
  done
  return 1
}

# 1. scan
run_windows scan scan
if [ $rc -eq 0 ] && grep -q '^Sensor on COM3 at ' "$work/scan.out"; then
  pass scan "$(head -n 1 "$work/scan.out")"
else
  fail scan "exit $rc, output '$(head -c 200 "$work/scan.out")' $(why scan)"
fi

# 2. info --json: the sensor on COM3 with the serial number that the Linux naructl reads.
run_windows info info --json --port COM3
windows_rc=$rc
run_linux info-linux info --json --port COM3
serial=$(json_value info serial)
if [ $windows_rc -eq 0 ] && [ "$(json_value info port)" = COM3 ] && [ "$(json_value info result)" = ok ] &&
  [[ $serial =~ ^[0-9A-F]{8}$ ]] && [ "$serial" = "$(json_value info-linux serial)" ]; then
  pass info "port COM3, serial $serial, as the Linux naructl reads it"
else
  fail info "exit $windows_rc, '$(head -c 300 "$work/info.out")' against Linux '$(head -c 300 "$work/info-linux.out")' $(why info)"
fi

# 3. read-config to a file whose name is not ASCII (a wide path on Windows).
windows_file=$work/réglage-Ω.cfg
run_windows read-config read-config "$(windows_path "$windows_file")" --port COM3
windows_rc=$rc
run_linux read-config-linux read-config "$work/linux.cfg" --port COM3
if [ $windows_rc -ne 0 ] || [ ! -s "$windows_file" ]; then
  fail read-config "exit $windows_rc, no file $windows_file $(why read-config)"
elif [ $rc -ne 0 ] || [ ! -s "$work/linux.cfg" ]; then
  fail read-config "the Linux naructl read nothing to compare with: exit $rc $(why read-config-linux)"
elif cmp -s "$windows_file" "$work/linux.cfg"; then
  pass read-config "$(stat -c %s "$windows_file") bytes, the same as the Linux naructl's"
else
  fail read-config "the files differ: $(cmp "$windows_file" "$work/linux.cfg" 2>&1 | head -n 1)"
fi

# 4. firmware: an image of 256 bytes at 0x08002800 and its version block (1.0.3) at 0x08002C00,
# as Intel HEX, packed by naru-fwpack.
hex_line() {  # TYPE ADDRESS BYTE... -> one record with its checksum
  local type=$1 address=$2
  shift 2
  local sum=$(($# + (address >> 8) + (address & 0xFF) + type)) line byte
  line=$(printf ':%02X%04X%02X' $# "$address" "$type")
  for byte in "$@"; do
    line+=$(printf '%02X' "$byte")
    sum=$((sum + byte))
  done
  printf '%s%02X\n' "$line" $(((256 - (sum & 0xFF)) & 0xFF))
}
image=()
for i in $(seq 0 255); do image+=($(((i * 37 + 11) & 0xFF))); done
{
  hex_line 4 0 0x08 0x00
  for k in $(seq 0 15); do hex_line 0 $((0x2800 + 16 * k)) "${image[@]:$((16 * k)):16}"; done
  hex_line 0 0x2C00 1 0 3 3
  echo ":00000001FF"
} >"$work/image.hex"
# What the flash must hold from 0x08002800 to 0x08002C03: the image, the erased rest of its page
# up to the version block, the version block.
{
  for byte in "${image[@]}"; do printf '%b' "\\x$(printf '%02x' "$byte")"; done
  head -c $((0x2C00 - 0x2900)) /dev/zero | tr '\0' '\377'
  printf '\x01\x00\x03\x03'
} >"$work/expected-flash.bin"
pass_phrase="naru wine check pass phrase"
# The expected check line is the SHA-256 of a text, in upper-case hexadecimal.
check_line=$(printf '%s' "naru wine check line" | sha256sum | cut -c 1-64 | tr a-f A-F)
if ! NARU_FW_PASSPHRASE=$pass_phrase HOME=$work/linux-home XDG_CONFIG_HOME=$work/linux-home \
  timeout -k 10 "$time_limit" "$NARU_FWPACK" --check-line "$check_line" "$work/image.hex" \
  "$work/firmware.hex" >"$work/fwpack.out" 2>&1; then
  fail firmware "naru-fwpack made no firmware file: $(head -c 300 "$work/fwpack.out")"
else
  NARU_FW_PASSPHRASE=$pass_phrase NARU_FW_CHECKLINE=$check_line \
    run_windows firmware firmware "$(windows_path "$work/firmware.hex")" --port COM3
  flash=$work/flash.bin
  if [ $rc -ne 0 ] || ! grep -q "Upgrade firmware sucessfully" "$work/firmware.out"; then
    fail firmware "exit $rc, '$(tail -c 300 "$work/firmware.out" | tr '\n' ' ')' $(why firmware)"
  elif ! sim_command "flash 08002800 $(stat -c %s "$work/expected-flash.bin") $flash" "flash written to $flash"; then
    fail firmware "the simulator wrote no flash file: $(tail -n 3 "$work/sim3.log" | tr '\n' ' ')"
  elif ! cmp -s "$flash" "$work/expected-flash.bin"; then
    fail firmware "the flash differs from the image: $(cmp "$flash" "$work/expected-flash.bin" 2>&1 | head -n 1)"
  else
    pass firmware "$(grep -c '' "$work/image.hex") HEX records programmed; the flash holds the image byte for byte ($(stat -c %s "$flash") bytes from 0x08002800)"
  fi
  # The sensor runs its application again and answers naructl.exe.
  run_windows info-after info --json --port COM3
  if [ $rc -eq 0 ] && [ "$(json_value info-after result)" = ok ] && grep -q "Sensor running again on COM3" "$work/firmware.out"; then
    pass firmware-restart "the sensor answers on COM3 after the update"
  else
    fail firmware-restart "exit $rc, '$(head -c 300 "$work/info-after.out")' $(why info-after)"
  fi
fi

# 5. The job log: the update is in the database under the local application data folder.
run_windows log log --json
database=$(find "$WINEPREFIX/drive_c/users" -path '*/AppData/Local/naru/jobs.sqlite' 2>/dev/null | head -n 1)
if [ $rc -eq 0 ] && [ -n "$database" ] &&
  grep -q '"program":"naructl".*"operation":"firmware update".*"result":"ok"' "$work/log.out"; then
  pass job-log "the update is logged in ${database#"$WINEPREFIX/"}"
else
  fail job-log "exit $rc, database '${database:-none}', '$(head -c 300 "$work/log.out")' $(why log)"
fi

# 6. The secret store: naructl's Credential Manager entries are the window's (QtKeychain's).
probe=${NARU_CREDENTIAL_PROBE:-$(dirname "$exe")/../tests/windows/naru-credential-probe.exe}
if [ -f "$probe" ]; then
  timeout -k 10 "$time_limit" "$WINE" "$probe" >"$work/secret-store.out" 2>"$work/secret-store.err" </dev/null
  rc=$?
  if [ $rc -eq 0 ] && ! grep -q '^FAIL' "$work/secret-store.out"; then
    pass secret-store "$(grep -c '^PASS' "$work/secret-store.out") exchanges between naructl's store and QtKeychain's"
  else
    fail secret-store "exit $rc: $(grep -v '^PASS' "$work/secret-store.out" | head -c 300 | tr '\n' ' ') $(why secret-store)"
  fi
else
  echo "SKIP secret-store: no $probe (build the windows preset's naru-credential-probe)"
fi

[ $failures -eq 0 ] && exit 0
echo "wine-naructl-check: $failures check(s) failed; the runs' output is in $work (kept with WINE_ENV_KEEP=1)" >&2
exit 1
