#!/usr/bin/env bash
# Sets up a Debian 12 machine, builds Pelmora and starts it on a virtual null-modem line: a socat
# pseudo-terminal pair whose far end runs a local shell, like the serial console of a unix box.
# Press "Open Port", then type commands. Closing Pelmora ends the demo's processes.
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)

bash scripts/install-deps.sh

build_dir=${PELMORA_BUILD_DIR:-build/app}
cmake -S . -B "${build_dir}" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPELMORA_BUILD_TESTS=OFF
cmake --build "${build_dir}" -j "${PELMORA_JOBS:-$(nproc)}"

demo_dir="${top}/build/demo"
mkdir -p "${demo_dir}"
line="${demo_dir}/line"
rm -f "${line}"

# The far end: a login-less interactive shell on its own terminal, started in the demo folder. Like a
# serial console's getty it starts when the line is opened (wait-slave, so its prompt is not lost in
# the flush of the open) and ends when the line is hung up; the loop serves the next open.
serve_line() {
    while true; do
        (cd "${demo_dir}" && exec env -i HOME="${HOME:-/root}" PATH=/usr/local/bin:/usr/bin:/bin TERM=vt100 \
            PS1='demo:\w\$ ' socat -d pty,raw,echo=0,wait-slave,link="${line}" \
            EXEC:"/bin/bash --norc --noprofile -i",pty,setsid,ctty,stderr,sane) || sleep 0.2
    done
}
# In a process group of its own, so that the demo's end takes the loop, socat and the shell together.
setsid bash -c "$(declare -f serve_line); demo_dir='${demo_dir}' line='${line}' serve_line" \
    >"${demo_dir}/socat.log" 2>&1 &
socat_pid=$!
trap 'kill -- "-${socat_pid}" 2>/dev/null || true; wait "${socat_pid}" 2>/dev/null || true' EXIT

for _ in $(seq 100); do
    [ -e "${line}" ] && break
    sleep 0.05
done
[ -e "${line}" ] || { echo "socat did not create ${line}; see ${demo_dir}/socat.log" >&2; exit 1; }

# Pelmora reads pelmora.ini from its working folder; this one names the demo line.
printf '[ComPort1]\nPort=%s\n' "${line}" >"${demo_dir}/pelmora.ini"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: starting Pelmora under Xvfb (a virtual screen)." >&2
    (cd "${demo_dir}" && xvfb-run -a -s "-screen 0 1280x1024x24" "${top}/${build_dir}/app/pelmora")
else
    (cd "${demo_dir}" && "${top}/${build_dir}/app/pelmora")
fi
