#!/usr/bin/env bash
# Runs a private CUPS scheduler in the foreground for tests and checks: its configuration, spool,
# logs and backends under WORK, reached only through the Unix socket WORK/cups.sock (point clients
# at it with CUPS_SERVER=WORK/cups.sock). Every operation is open to every local user, so it runs as
# root (as CI does) or as an ordinary user. Queues take the device "testfile:PATH": each job is
# written, byte for byte, to the file PATH, or to PATH/job-<job id> when PATH is a folder.
#   bash testing/cups/private-cupsd.sh WORK        (WORK: an empty folder of the caller's)
# NALO_CUPSD_CONF, where set, is added to the scheduler's configuration (a server set up otherwise).
set -euo pipefail
WORK=$1
HERE=$(cd "$(dirname "$0")" && pwd)
# Debian puts cupsd in /usr/sbin, which is not on an ordinary user's PATH.
CUPSD=$(PATH="$PATH:/usr/sbin:/sbin" command -v cupsd) || {
  echo "private-cupsd.sh: cupsd is not installed (package cups-daemon: bash scripts/deps.sh installs it)" >&2
  exit 1
}

chmod 0755 "$WORK"   # the scheduler reaches its files as its own user
mkdir -p "$WORK"/{etc/ppd,spool/tmp,cache,state,log,bin/backend}
chmod -R 0777 "$WORK/spool"
# The scheduler's own helpers from the system, the file device from here. A backend that only its
# owner may run is run as that owner: root under a root scheduler, so it writes wherever it is told.
for d in /usr/lib/cups/*; do [ "$(basename "$d")" = backend ] || ln -sfn "$d" "$WORK/bin/"; done
install -m 0700 "$HERE/testfile-backend" "$WORK/bin/backend/testfile"
cat > "$WORK/etc/cups-files.conf" <<CONF
ServerRoot $WORK/etc
RequestRoot $WORK/spool
TempDir $WORK/spool/tmp
CacheDir $WORK/cache
StateDir $WORK/state
ErrorLog $WORK/log/error_log
AccessLog $WORK/log/access_log
PageLog $WORK/log/page_log
ServerBin $WORK/bin
CONF
cat > "$WORK/etc/cupsd.conf" <<CONF
Listen $WORK/cups.sock
LogLevel warn
# Queues and jobs are written to disk at once, as a server set up long before a crash has them.
DirtyCleanInterval 0
WebInterface No
Browsing No
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  JobPrivateAccess all
  JobPrivateValues none
  SubscriptionPrivateAccess all
  SubscriptionPrivateValues none
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
${NALO_CUPSD_CONF:-}
CONF
exec "$CUPSD" -f -c "$WORK/etc/cupsd.conf" -s "$WORK/etc/cups-files.conf"
