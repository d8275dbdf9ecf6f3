#!/usr/bin/env bash
# Sets up a ready simulated ZV host in DIR, for the demo and for end-to-end tests:
#   QM1  the default queue manager, with application queues, a process, a namelist,
#        channels to and from RQM, a listener, a service and some authorities;
#   QM2  a queue manager at command level 510 (its authorities are read from files);
#   RQM  a queue manager reached through QM1: it runs on this machine but has no zvs.ini
#        stanza, so discovery does not list it, as for a queue manager of another host.
# All three are left running. DIR/env.sh sets the environment for the product's programs
# and ovtctl (source it), DIR/stop.sh ends the queue managers, DIR/start.sh starts them again.
#
#   make-demo-host.sh DIR
#
# The programs are taken from $ZVBIN when set, else from <repo>/build/zvbin, which is built
# (cmake and ninja, $JOBS compile jobs, default 4) when it lacks them; ovtctl from the same
# build folder.
set -euo pipefail

usage() {
  cat <<'EOF'
usage: make-demo-host.sh DIR

Sets up a simulated ZV host in DIR (a folder without one) and leaves it running:
  QM1  the default queue manager, with application objects and authorities
  QM2  a queue manager at command level 510
  RQM  a queue manager reached only through QM1 (zvs.ini does not list it)
Then:  . DIR/env.sh    the product's programs and ovtctl on the path
       DIR/stop.sh     ends the three queue managers
       DIR/start.sh    starts them again

Environment: ZVBIN  folder of the built programs (default <repo>/build/zvbin, built when
                    missing); JOBS  compile jobs for that build (default 4).
EOF
}
case "${1:-}" in
  -h | --help)
    usage
    exit 0
    ;;
esac
if [ $# -ne 1 ] || [ -z "$1" ] || [ "${1:0:1}" = - ]; then
  usage >&2
  exit 2
fi
repo=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$1"
dir=$(cd "$1" && pwd)
if [ -e "$dir/zvs.ini" ]; then
  echo "make-demo-host: $dir already holds an installation" >&2
  exit 1
fi

zvbin=${ZVBIN:-}
if [ -z "$zvbin" ]; then
  zvbin=$repo/build/zvbin
  if [ ! -x "$zvbin/zvtool" ] || [ ! -x "$zvbin/zvsimd" ] || [ ! -x "$zvbin/zvsimctl" ] ||
    [ ! -x "$repo/build/platform/ovt/ovtctl/ovtctl" ]; then
    echo "make-demo-host: building the simulated product and ovtctl in $repo/build" \
      "(a few minutes on a fresh clone)"
    echo "make-demo-host: configuring"
    cmake -S "$repo" -B "$repo/build" -G Ninja >/dev/null
    cmake --build "$repo/build" --parallel "${JOBS:-4}" --target zvtool zvsimd zvsimctl ovtctl
  fi
fi
ovtdir=$(dirname "$zvbin")/platform/ovt/ovtctl
if [ ! -x "$ovtdir/ovtctl" ]; then
  echo "make-demo-host: no $ovtdir/ovtctl; env.sh leaves ovtctl off the path" >&2
fi
for prog in crtzvm strzvm runzvsc setzvaut endzvm zvsimd; do
  if [ ! -x "$zvbin/$prog" ]; then
    echo "make-demo-host: $zvbin/$prog is missing" >&2
    exit 1
  fi
done

export ZEV_ZVS_INI_LOCATION=$dir/zvs.ini
export ZEV_INSTALL_DIR=$dir/install
export PATH=$zvbin:$PATH
log=$dir/setup.log
: >"$log"

started=()
fail() {
  echo "make-demo-host: $1 failed; see $log" >&2
  for qm in "${started[@]}"; do endzvm -i "$qm" >>"$log" 2>&1 || true; done
  exit 1
}
step() {
  local what=$1
  shift
  "$@" >>"$log" 2>&1 || fail "$what"
}
runsc() {
  local qm=$1
  runzvsc "$qm" >>"$log" 2>&1 || fail "the definitions of $qm"
}

mkdir -p "$ZEV_INSTALL_DIR/samp"
cp "$repo/platform/zvtools/samp/zevscoma.tst" "$ZEV_INSTALL_DIR/samp/"
cat >"$dir/principals" <<'EOF'
# Users and groups of the simulated host, beside the machine's own.
user alice staff
user bob staff
user carol apps
group staff
group apps
EOF

echo "make-demo-host: creating and starting QM1, QM2 and RQM (log: $log)"
step "crtzvm QM1" crtzvm -q -lc QM1
step "crtzvm QM2" crtzvm -ll -lp 3 -ls 2 QM2
step "crtzvm RQM" crtzvm RQM
echo "CommandLevel=510" >>"$dir/qmgrs/QM2/qm.ini"

for qm in QM1 QM2 RQM; do
  step "strzvm $qm" strzvm "$qm"
  started+=("$qm")
  runsc "$qm" <"$ZEV_INSTALL_DIR/samp/zevscoma.tst"
done

echo "make-demo-host: defining objects and authorities"
runsc QM1 <<'EOF'
DEFINE QLOCAL('APP.REQUEST') DESCR('Requests of the application') MAXDEPTH(10000) +
       TRIGGER PROCESS('APP.PROCESS') INITQ('SYSTEM.DEFAULT.INITIATION.QUEUE')
DEFINE QLOCAL('APP.REPLY') DESCR('Replies of the application')
DEFINE QALIAS('APP.ALIAS') TARGQ('APP.REQUEST')
DEFINE QMODEL('APP.MODEL') DEFTYPE(PERMDYN)
DEFINE PROCESS('APP.PROCESS') APPLICID('/usr/bin/true')
DEFINE NAMELIST('APP.NAMES') NAMES('APP.REQUEST','APP.REPLY')
DEFINE QLOCAL('RQM') USAGE(XMITQ) DESCR('Transmission queue to RQM')
DEFINE QREMOTE('APP.REMOTE') RNAME('APP.IN') RQMNAME('RQM') XMITQ('RQM')
DEFINE CHANNEL('QM1.TO.RQM') CHLTYPE(SDR) TRPTYPE(TCP) CONNAME('localhost(1415)') +
       XMITQ('RQM')
DEFINE CHANNEL('RQM.TO.QM1') CHLTYPE(RCVR) TRPTYPE(TCP)
DEFINE CHANNEL('APP.SVRCONN') CHLTYPE(SVRCONN) TRPTYPE(TCP)
DEFINE LISTENER('APP.LISTENER') TRPTYPE(TCP) PORT(1414)
DEFINE SERVICE('APP.SERVICE') STARTCMD('/usr/bin/true')
EOF
runsc QM2 <<'EOF'
DEFINE QLOCAL('PAY.IN') DESCR('Payments in') MAXDEPTH(2000)
DEFINE QLOCAL('PAY.OUT') DESCR('Payments out')
DEFINE PROCESS('PAY.PROCESS') APPLICID('/usr/bin/true')
EOF
runsc RQM <<'EOF'
DEFINE QLOCAL('APP.IN') DESCR('Arrivals from QM1')
DEFINE QLOCAL('QM1') USAGE(XMITQ) DESCR('Transmission queue to QM1')
DEFINE CHANNEL('RQM.TO.QM1') CHLTYPE(SDR) TRPTYPE(TCP) CONNAME('localhost(1414)') +
       XMITQ('QM1')
DEFINE CHANNEL('QM1.TO.RQM') CHLTYPE(RCVR) TRPTYPE(TCP)
EOF

auth() { step "setzvaut $*" setzvaut "$@"; }
auth -m QM1 -t qmgr -g staff +connect +inq
auth -m QM1 -t qmgr -p alice +connect +inq +dsp
auth -m QM1 -t queue -n APP.REQUEST -g apps +put +inq
auth -m QM1 -t queue -n APP.REQUEST -p alice +browse +get +dsp
auth -m QM1 -t queue -n APP.REPLY -p bob +get +put +inq
auth -m QM1 -t process -n APP.PROCESS -g staff +inq +dsp
auth -m QM1 -t channel -n QM1.TO.RQM -g staff +dsp +ctrl
auth -m QM2 -t qmgr -g apps +connect
auth -m QM2 -t queue -n PAY.IN -p carol +put +inq
auth -m QM2 -t queue -n PAY.OUT -g apps +get +browse
auth -m RQM -t queue -n APP.IN -g apps +get +put

# RQM stands for a queue manager of another host: take its stanza out of zvs.ini.
awk '
  function flush() { if (n > 0 && !skip) for (i = 1; i <= n; i++) print buf[i]; n = 0; skip = 0 }
  /^[A-Za-z0-9]+:[ \t]*$/ { flush(); stanza = ($0 ~ /^QueueManager:/) }
  stanza && /^[ \t]*Name=RQM[ \t]*$/ { skip = 1 }
  { buf[++n] = $0 }
  END { flush() }
' "$ZEV_ZVS_INI_LOCATION" >"$ZEV_ZVS_INI_LOCATION.new"
mv "$ZEV_ZVS_INI_LOCATION.new" "$ZEV_ZVS_INI_LOCATION"

cat >"$dir/env.sh" <<EOF
# Environment of the simulated ZV host in $dir.
export ZEV_ZVS_INI_LOCATION='$ZEV_ZVS_INI_LOCATION'
export ZEV_INSTALL_DIR='$ZEV_INSTALL_DIR'
export PATH='$zvbin':'$ovtdir':\$PATH
EOF
cat >"$dir/stop.sh" <<EOF
#!/usr/bin/env bash
# Ends the queue managers of the simulated ZV host in $dir.
. '$dir/env.sh'
for qm in QM1 QM2 RQM; do endzvm -i "\$qm" || true; done
EOF
cat >"$dir/start.sh" <<EOF
#!/usr/bin/env bash
# Starts the queue managers of the simulated ZV host in $dir again; exits 0 when all three
# run. RQM, which zvs.ini does not list, is started by its daemon directly.
set -u
. '$dir/env.sh'
up() { [ "\$(zvsimctl "\$1" status 2>/dev/null)" = running ]; }
for qm in QM1 QM2; do strzvm "\$qm"; done
if up RQM; then
  echo "RQM is running."
else
  setsid zvsimd RQM </dev/null >>'$dir/qmgrs/RQM/zvsimd.log' 2>&1 &
  for _ in \$(seq 100); do up RQM && break; sleep 0.1; done
  up RQM && echo "RQM started." || echo "RQM could not be started; see $dir/qmgrs/RQM/zvsimd.log" >&2
fi
up QM1 && up QM2 && up RQM
EOF
chmod +x "$dir/stop.sh" "$dir/start.sh"

echo "Simulated ZV host ready in $dir: QM1 (default), QM2 (level 510), RQM (through QM1)."
echo "Environment: . $dir/env.sh    Stop: $dir/stop.sh    Start again: $dir/start.sh"
