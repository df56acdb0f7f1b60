#!/usr/bin/env bash
# Checks the label printer's raw jobs through a real CUPS queue against streams written out here by
# hand. The private cupsd of the tests (own configuration, own socket, stopped afterwards:
# testing/cups/private-cupsd.sh) gets a raw queue named with "SATO" on a file device; a job start
# with its frame and an end, then a run of two labels, must leave exactly the expected bytes in the
# device file. Runs as root or as an ordinary user: it installs the missing Debian packages as
# scripts/deps.sh does (through sudo when not root) and builds the one program it runs itself.
#   bash scripts/sato-cups-check.sh     (configures and builds SatoRawCheck in build-asan/)
#   BUILD=<folder> bash scripts/sato-cups-check.sh   (builds it in an already configured folder)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
# Debian puts the CUPS administration programs (lpadmin) and the scheduler in /usr/sbin, which is
# not on an ordinary user's PATH.
export PATH="$PATH:/usr/sbin:/sbin"

if [ -z "${BUILD:-}" ]; then
  BUILD=$ROOT/build-asan
  bash "$ROOT/scripts/build.sh" asan --target SatoRawCheck    # installs what is missing first
else
  bash "$ROOT/scripts/deps.sh"
  if [ ! -f "$BUILD/CMakeCache.txt" ]; then
    echo "sato-cups-check: $BUILD is not a configured build folder; run 'bash scripts/build.sh asan' and leave BUILD unset, or configure $BUILD first" >&2
    exit 2
  fi
  if grep -q '^NALO_TESTS:BOOL=OFF' "$BUILD/CMakeCache.txt"; then
    echo "sato-cups-check: $BUILD is configured without the tests (NALO_TESTS=OFF), which SatoRawCheck is built with" >&2
    exit 2
  fi
  cmake --build "$BUILD" --target SatoRawCheck
fi
CHECK="$BUILD/tools/SatoRawCheck"   # check tools stay out of the program folder bin/
for tool in cupsd lpadmin lpstat iconv cmp; do
  command -v "$tool" >/dev/null || { echo "sato-cups-check: $tool is not installed (see scripts/deps.sh)" >&2; exit 2; }
done

WORK=$(mktemp -d)
mkdir -p "$WORK/out" "$WORK/cupsd"
chmod 0755 "$WORK"
chmod 0777 "$WORK/out"
# The private scheduler of the tests (its queues' device "testfile:" writes each job to a file).
bash "$ROOT/testing/cups/private-cupsd.sh" "$WORK/cupsd" &
CUPSD=$!
stop() { kill "$CUPSD" 2>/dev/null || true; wait "$CUPSD" 2>/dev/null || true; rm -rf "$WORK"; }
trap stop EXIT
export CUPS_SERVER="$WORK/cupsd/cups.sock"
for _ in $(seq 500); do lpstat -r 2>/dev/null | grep -q 'is running' && break; sleep 0.02; done

# The expected streams, written in the notation of the tests: <ESC>, <STX>, <ETX>, then CP932.
bytes() { sed -e 's/<ESC>/\x1b/g' -e 's/<STX>/\x02/g' -e 's/<ETX>/\x03/g' | tr -d '\n' | iconv -f UTF-8 -t CP932; }
START='<STX><ESC>A<ESC>*X<ESC>Z<ETX><STX><ESC>A<ESC>CS4<ESC>#E3<ESC>A3V12H-3<ESC>Z<ETX>'
FRAME='<STX><ESC>A
<ESC>V0000<ESC>H0050<ESC>FW0404V0580H1155
<ESC>V0065<ESC>H0050<ESC>FW04H0670
<ESC>V0140<ESC>H0050<ESC>FW04H0670
<ESC>V0235<ESC>H0050<ESC>FW04H0670
<ESC>V0335<ESC>H0050<ESC>FW04H1155
<ESC>V0395<ESC>H0050<ESC>FW04H1155
<ESC>V0470<ESC>H0050<ESC>FW04H1155
<ESC>V0000<ESC>H0720<ESC>FW04V0335
<ESC>V0395<ESC>H1010<ESC>FW04V0080
<ESC>V0470<ESC>H0890<ESC>FW04V0110
<ESC>PS
<ESC>V0007<ESC>H0060<ESC>P02<ESC>L0101<ESC>K2B発注者
<ESC>V0037<ESC>H0060<ESC>P02<ESC>L0102<ESC>X21,(CUST.)
<ESC>V0075<ESC>H0060<ESC>P02<ESC>L0101<ESC>K2B受渡場所名
<ESC>V0105<ESC>H0060<ESC>P02<ESC>L0102<ESC>X21,(DELIVERY POINT)
<ESC>V0150<ESC>H0060<ESC>P02<ESC>L0101<ESC>K2B納品キー番号
<ESC>V0150<ESC>H0220<ESC>P02<ESC>L0102<ESC>X21,(TRANS.NO.)
<ESC>V0245<ESC>H0060<ESC>P02<ESC>L0101<ESC>K2B品名コード
<ESC>V0245<ESC>H0190<ESC>P02<ESC>L0102<ESC>X21,(PART.NO.)
<ESC>V0355<ESC>H0060<ESC>P02<ESC>L0101<ESC>K2B品名
<ESC>V0355<ESC>H0120<ESC>P02<ESC>L0102<ESC>X21,(PART NAME)
<ESC>V0405<ESC>H0060<ESC>P02<ESC>L0101<ESC>K2B入数／納入数量
<ESC>V0435<ESC>H0060<ESC>P02<ESC>L0102<ESC>X21,(Q'"'"'TY/TOTAL Q'"'"'TY)
<ESC>V0480<ESC>H0060<ESC>P02<ESC>L0101<ESC>K2B発注者用備考
<ESC>V0480<ESC>H0220<ESC>P02<ESC>L0102<ESC>X21,(CUSTOMER'"'"'S REMARKS)
<ESC>V0010<ESC>H0730<ESC>P02<ESC>L0101<ESC>K2B受注者
<ESC>V0010<ESC>H0810<ESC>P02<ESC>L0102<ESC>X21,(VENDOR)
<ESC>V0140<ESC>H0730<ESC>P02<ESC>L0101<ESC>K2B受注者用備考
<ESC>V0140<ESC>H0890<ESC>P02<ESC>L0102<ESC>X21,(VDR'"'"'S REMARKS)
<ESC>V0405<ESC>H1020<ESC>P02<ESC>L0101<ESC>K2B単位
<ESC>V0435<ESC>H1020<ESC>P02<ESC>L0102<ESC>X21,(UNIT)
<ESC>V0480<ESC>H0900<ESC>P02<ESC>L0101<ESC>K2B包装個数
<ESC>V0480<ESC>H1020<ESC>P02<ESC>L0102<ESC>X21,(PACKAGE COUNT)
<ESC>V1150<ESC>H0080<ESC>P02<ESC>L0102<ESC>X21,[EIAJ D]
<ESC>PR<ESC>&<ESC>Z<ETX>'
label() {
  cat <<LABEL
<STX><ESC>A<ESC>/
<ESC>V0010<ESC>H0190<ESC>P00<ESC>L0102<ESC>X22,ABC
<ESC>V0085<ESC>H0230<ESC>P00<ESC>L0102<ESC>K2B第一倉庫
<ESC>V0180<ESC>H0090<ESC>P01<ESC>L0102<ESC>X22,K123
<ESC>V0285<ESC>H0090<ESC>P00<ESC>L0102<ESC>X22,ab-1
<ESC>V0355<ESC>H0240<ESC>P00<ESC>L0101<ESC>K2Bテスト部品Ａ
<ESC>V0410<ESC>H0270<ESC>P00<ESC>L0102<ESC>X22,         100 / 1,000
<ESC>V0515<ESC>H0150<ESC>P00<ESC>L0102<ESC>K2BＡＢＣ
<ESC>V0045<ESC>H0730<ESC>P00<ESC>L0102<ESC>X22,Nalo Co.
<ESC>V0175<ESC>H0725<ESC>P00<ESC>L0102<ESC>X22,R1
<ESC>V0415<ESC>H1110<ESC>P00<ESC>L0102<ESC>X22,PCS
<ESC>V0515<ESC>H0950<ESC>P00<ESC>L0102<ESC>X22, $1 / 10
<ESC>V1150<ESC>H0450<ESC>P00<ESC>L0101<ESC>X22,Nalo Co.
<ESC>V0610<ESC>H0110<ESC>P00<ESC>L0102<ESC>X22,(3N)3K123 1000 
<ESC>V0660<ESC>H0120<ESC>B102100*3N3K123 1000 *
<ESC>V0780<ESC>H0110<ESC>P00<ESC>L0102<ESC>X22,(3N)4ab-1 100 
<ESC>V0830<ESC>H0120<ESC>B102100*3N4AB-1 100 *
<ESC>V0950<ESC>H0110<ESC>P00<ESC>L0102<ESC>X22,(3N)5C9 M7
<ESC>V1000<ESC>H0120<ESC>B102100*3N5C9 M7*
<ESC>Q2<ESC>Z<ETX>
LABEL
}

SETTINGS="$WORK/SatoBPR.ini"
printf '[Sato]\r\nPrDriver=sato-check\r\n[Label]\r\nDTagDx=-3\r\nDTagDy=12\r\nCopyS=2\r\nSpeed=4\r\nNoudo=3\r\nKeisen=1\r\n[BarSet]\r\nBarType=B\r\n' > "$SETTINGS"

failed=0
run() {   # run <name> <labels> <expected file>
  local out="$WORK/out/$1.prn"
  : > "$out"
  chmod 0666 "$out"
  lpadmin -p SATO-CHECK -E -v "testfile:$out"
  QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0 "$CHECK" "$SETTINGS" "$2"
  for _ in $(seq 100); do [ -z "$(lpstat -o SATO-CHECK 2>/dev/null)" ] && break; sleep 0.2; done
  if cmp -s "$out" "$3"; then
    echo "sato-cups-check: $1: the queue's file holds the expected $(stat -c %s "$3") bytes"
  else
    echo "sato-cups-check: $1: the queue's file differs from the expected stream" >&2
    cmp "$out" "$3" >&2 || true
    failed=1
  fi
}
{ echo "$START"; echo "$FRAME"; } | bytes > "$WORK/start-frame-end.expected"
run start-frame-end 0 "$WORK/start-frame-end.expected"
{ echo "$START"; echo "$FRAME"; label 1; label 2; } | bytes > "$WORK/two-labels.expected"
run two-labels 2 "$WORK/two-labels.expected"
exit $failed
