#!/usr/bin/env bash
# Runs the agent on a simulated host and shows it at work:
#
#   scripts/run-agent.sh [DIR]
#
# Builds what is missing (tpxrca, its proxy, the simulated product and ovtctl, in build/;
# JOBS compile jobs, default 4), makes a simulated host in DIR (default a new folder under
# /tmp) with QM1, QM2 and RQM (reached through QM1), starts tpxrca on it with its socket
# DIR/ovt.sock, drives it through ovtctl, and leaves it running. DIR/stop.sh ends the agent
# and the host. A missing build dependency stops it with one line naming the package.
set -euo pipefail

usage() {
  sed -n '2,/^set /{/^set /d;s/^# \{0,1\}//;p}' "${BASH_SOURCE[0]}"
}
case "${1:-}" in
  -h | --help)
    usage
    exit 0
    ;;
  -*)
    usage >&2
    exit 2
    ;;
esac
[ $# -le 1 ] || {
  usage >&2
  exit 2
}
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$repo/build

# What to build, and the dependencies of that build.
"$repo/scripts/deps.sh" build || exit 1
targets=(tpxrca tpxczvu1 ovtctl zvtool zvsimd zvsimctl)
need=0
for f in tpxbin/tpxrca tpxbin/tpxczvu1 platform/ovt/ovtctl/ovtctl zvbin/zvtool zvbin/zvsimd \
  zvbin/zvsimctl; do
  [ -x "$build/$f" ] || need=1
done
if [ $need -eq 1 ]; then
  echo "run-agent: building ${targets[*]} in $build (a few minutes on a fresh clone)"
  if [ ! -f "$build/CMakeCache.txt" ]; then
    extra=()
    # Benchmarks are not needed here; leave them out when their libraries are missing.
    "$repo/scripts/deps.sh" --check bench 2>/dev/null || extra+=(-DTPX_BENCH=OFF)
    cmake -S "$repo" -B "$build" -G Ninja "${extra[@]}" >/dev/null
  fi
  cmake --build "$build" --parallel "${JOBS:-4}" --target "${targets[@]}" >/dev/null || {
    echo "run-agent: the build failed; run: cmake --build $build --target ${targets[*]}" >&2
    exit 1
  }
fi

if [ $# -eq 1 ]; then
  mkdir -p "$1"
  dir=$(cd "$1" && pwd)
else
  dir=$(mktemp -d /tmp/tpxrca-demo-XXXXXX)
fi
if [ -e "$dir/ovt.sock" ] || [ -e "$dir/host" ]; then
  echo "run-agent: $dir already holds a run; give a new folder" >&2
  exit 1
fi
chmod 700 "$dir"
ZVBIN=$build/zvbin "$repo/platform/zvtools/make-demo-host.sh" "$dir/host" | grep -v '^Environment:'
. "$dir/host/env.sh"
# The agent finds its proxy tpxczvu1 on the path.
export PATH=$build/tpxbin:$PATH
export OVT_SOCKET=$dir/ovt.sock
export TPX_ZV_LOG_NAME=$dir/audit.log

cat >"$dir/tpx.cfg" <<'EOF'
TPX_CLUSTERNAME=DEMO
TPX_QUEUEMGRS=[QM*]
EOF
setsid "$build/tpxbin/tpxrca" "$dir/tpx.cfg" </dev/null >"$dir/tpxrca.out" 2>"$dir/tpxrca.log" &
agent=$!
echo "$agent" >"$dir/tpxrca.pid"
cat >"$dir/stop.sh" <<EOF
#!/usr/bin/env bash
# Ends the agent started in $dir, then the simulated host's queue managers.
pid=\$(cat '$dir/tpxrca.pid')
if kill -0 "\$pid" 2>/dev/null; then
  kill -TERM "\$pid"
  for _ in \$(seq 300); do kill -0 "\$pid" 2>/dev/null || break; sleep 0.1; done
fi
'$dir/host/stop.sh'
EOF
chmod +x "$dir/stop.sh"
for _ in $(seq 300); do
  ovtctl columns RNODESTS >/dev/null 2>&1 && break
  if ! kill -0 "$agent" 2>/dev/null; then
    echo "run-agent: tpxrca ended at start-up; see $dir/tpxrca.log" >&2
    "$dir/host/stop.sh" >/dev/null
    exit 1
  fi
  sleep 0.1
done

show() {
  echo
  echo "\$ ovtctl $*"
  ovtctl "$@" || true
}
echo
echo "tpxrca is running (pid $agent) on the socket $OVT_SOCKET; its trace: $dir/tpxrca.log"
echo "Node status, then the discovery of the host's queue managers:"
show query RNODESTS
show query TPXCONN ORIGINNODE=srv
echo
echo "Connect QM1 (system command 2), then check the connection and its capability mask:"
show query TPXSRCA CMDTYPE:i=2 MGSYS=QM1
show query TPXCONN MGSYS=QM1
echo
echo "A get of QM1's local queues named APP.* (submit, then fetch the result rows):"
show query TPXGRCAC REQTYPE:i=1 LUWID:i=1 MGSYS=QM1 'ATTRBLOB=<80;0;3;APP.*;5;1;>'
show --wait 100 fetch TPXGRCAC REQTYPE:i=3 LUWID:i=1 MGSYS=QM1
echo
echo "An alter of APP.REPLY (MAXDEPTH 5000, DEFPSIST YES), and its audit record:"
show query TPXURCAC REQTYPE:i=1 LUWID:i=2 MGSYS=QM1 RESNAME=APP.REPLY RESTYPE:i=5 \
  UPDTYPE:i=2 'ATTRBLOB=<15;1;1;5000;><5;1;1;1;>'
show --wait 100 fetch TPXURCAC REQTYPE:i=3 LUWID:i=2 MGSYS=QM1
echo
echo "\$ cat $TPX_ZV_LOG_NAME"
cat "$TPX_ZV_LOG_NAME" 2>/dev/null || true

cat <<EOF

Drive it further:
  . $dir/host/env.sh; export OVT_SOCKET=$OVT_SOCKET
  ovtctl --help                      the tables and the filters
  ovtctl columns TPXGRCAC            a table's columns
  ovtctl query TPXSRCA CMDTYPE:i=2 MGSYS=RQM THRUMGSYS=QM1
                                     connect RQM, reached through QM1
  zvsimctl help                      the simulated queue managers' controls
The audit log of changes: $TPX_ZV_LOG_NAME
Stop the agent and the host:  $dir/stop.sh   (or: ovtctl command SHUTDOWN; $dir/host/stop.sh)
EOF
