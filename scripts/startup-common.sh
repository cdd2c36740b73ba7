# Sourced by scripts/startup-benchmark and scripts/start-order, which set `build` (the tree) and
# `programs` (what they need built in it) first: a virtual display (the script runs itself again
# under xvfb-run with its own arguments), a work folder removed at the end, the prepared signed-in
# data folder, and its service listening at the address the stored session belongs to.
# `signed_in_env` exports what a start over that folder needs (call it in the start's subshell).
#
# STARTUP_APP names another build of the program to start in place of the tree's; STARTUP_FOLDER
# keeps the prepared folder for later calls; STARTUP_MESSAGES is the number of direct messages taken
# in (2,000 by default). app_launch_test's DISABLED_SignedInFolderForTheStartUpBenchmark makes it.
me=$(basename "$0")
for program in $programs; do
  [ -x "$build/$program" ] || { echo "$me: $build/$program is not built" >&2; exit 1; }
done
build=$(cd "$build" && pwd)
app=${STARTUP_APP:-$build/src/host/ravok}
[ -x "$app" ] || { echo "$me: $app is not a program" >&2; exit 1; }
app=$(cd "$(dirname "$app")" && pwd)/$(basename "$app")

if [ -z "${STARTUP_ON_DISPLAY:-}" ]; then
  STARTUP_ON_DISPLAY=1 STARTUP_APP="$app" exec xvfb-run -a -s "-screen 0 1280x800x24" bash "$0" "$@"
fi

work=$(mktemp -d)
service_pid=
cleanup() {
  [ -n "$service_pid" ] && kill "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb
# Every log line stamped to the millisecond, local time.
export QT_MESSAGE_PATTERN='%{time yyyy-MM-dd HH:mm:ss.zzz} %{if-category}%{category}: %{endif}%{message}'

folder=${STARTUP_FOLDER:-$work/folder}
if [ ! -f "$folder/service.sqlite" ]; then
  mkdir -p "$folder"
  folder=$(cd "$folder" && pwd)
  echo "preparing a signed-in data folder with ${STARTUP_MESSAGES:-2000} messages in $folder"
  RAVOK_STARTUP_FOLDER="$folder" RAVOK_STARTUP_MESSAGES="${STARTUP_MESSAGES:-2000}" QT_QUICK_CONTROLS_STYLE=Basic \
    "$build/tests/app/app/app_launch_test" --gtest_also_run_disabled_tests \
    --gtest_filter='*SignedInFolderForTheStartUpBenchmark' >"$work/prepare.log" 2>&1 ||
    { echo "$me: the folder was not made:" >&2; tail -40 "$work/prepare.log" >&2; exit 1; }
fi
folder=$(cd "$folder" && pwd)

# The stored session belongs to the service's address: the service listens there again.
base=$(cat "$folder/service.url")
"$build/tools/devservice/ravok-devservice" -p "${base##*:}" --data "$folder/service.sqlite" \
  --blob-folder "$folder/blobs" >"$work/service.log" 2>&1 &
service_pid=$!
for _ in $(seq 1 200); do
  grep -qs "listening on" "$work/service.log" && break
  sleep 0.05
done
grep -q "listening on" "$work/service.log" ||
  { echo "$me: the service did not start at $base" >&2; cat "$work/service.log" >&2; exit 1; }

signed_in_env() {
  export HOME="$folder" XDG_DATA_HOME="$folder/XDG_DATA_HOME" XDG_CONFIG_HOME="$folder/XDG_CONFIG_HOME" \
    XDG_CACHE_HOME="$folder/XDG_CACHE_HOME" RAVOK_API_BASE_URL="$base"
}
