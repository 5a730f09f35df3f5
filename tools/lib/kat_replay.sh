# Sourced by tools/check.sh and tools/platforms.sh: replays the known-answer
# records of tests/kat through one build of zelm-kat.
#
#   kat_replay LABEL OUT_DIR COMMAND...
#
# runs COMMAND ID 1 for every tests/kat/ID.rsp (COMMAND may start with env
# settings or an emulator), writes what it prints to OUT_DIR/ID.rsp and
# compares it byte for byte with the record.  Prints one line per variant;
# returns non-zero when any variant failed or differed.  Run from the
# repository root.
kat_replay() {
  local label=$1 out_dir=$2 failed=0 record_file id out err rc line
  shift 2
  mkdir -p "$out_dir"
  for record_file in tests/kat/*.rsp; do
    id=$(basename "$record_file" .rsp)
    out="$out_dir/$id.rsp"
    err="$out_dir/$id.err"
    "$@" "$id" 1 > "$out" 2> "$err"
    rc=$?
    if [ $rc -ne 0 ]; then
      echo "FAIL  $id ($label): zelm-kat exited with status $rc: $(head -c 300 "$err")"
      failed=1
    elif cmp -s "$out" "$record_file"; then
      echo "ok    $id ($label)"
    else
      line=$(cmp "$out" "$record_file" 2> /dev/null | sed -n 's/.*line \([0-9]*\).*/\1/p')
      echo "FAIL  $id ($label): output differs from $record_file${line:+ at line $line}"
      if [ -n "$line" ]; then
        echo "      expected: $(sed -n "${line}p" "$record_file" | cut -c1-120)"
        echo "      produced: $(sed -n "${line}p" "$out" | cut -c1-120)"
      fi
      failed=1
    fi
  done
  return $failed
}
