#!/usr/bin/env bash
# output_md5.sh - md5 sums of everything the show writes for a fixed set of runs: frames at
# chosen times (today's show, --classic and --gles), short stretches, a motion-blurred
# stretch with two samples, the timeline trace, and the console text (the work folder's
# name taken out, and the progress lines, whose speed varies). A change that must leave
# what a user sees as it was gives the same sums before and after:
#
#   xvfb-run -a scripts/output_md5.sh OLD/kordalvimmer build /tmp/old > old.md5
#   xvfb-run -a scripts/output_md5.sh build/kordalvimmer build /tmp/new > new.md5
#   diff old.md5 new.md5
#
# usage: output_md5.sh BINARY DATA_DIR WORK_DIR   (WORK_DIR is emptied first)
set -euo pipefail
if [ $# -ne 3 ]; then
    echo "usage: $0 BINARY DATA_DIR WORK_DIR" >&2
    exit 2
fi
bin=$(realpath "$1") data=$(realpath "$2") work=$3
rm -rf "$work"
mkdir -p "$work"
work=$(realpath "$work")
run() {
    local name=$1
    shift
    "$bin" --data "$data" "$@" >"$work/$name.out" 2>"$work/$name.err" ||
        echo "$name: status $?" >>"$work/status"
}
run at --render "$work/at" --at 1,6,20,41,60 --size 640x360
run classic_at --render "$work/classic_at" --at 1,6,20,41,60 --classic
run stretch --render "$work/stretch" --from 30 --to 30.1 --size 320x180
run classic_stretch --render "$work/classic_stretch" --from 30 --to 30.1 --classic
run blur --render "$work/blur" --from 12 --to 12.05 --size 160x90 --motion-blur 3 --samples 2
run gles_at --render "$work/gles_at" --at 6,41 --size 320x180 --gles
run trace --timeline-csv - --start 5
touch "$work/status"
cd "$work"
find . -type f ! -name '*.err' | sort | xargs md5sum
for f in *.err; do
    sum=$(sed "s#$work#WORK#g" "$f" | { grep -v ' fps, ' || true; } | md5sum | cut -d' ' -f1)
    printf '%s  %s\n' "$sum" "$f"
done
