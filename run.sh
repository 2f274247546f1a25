#!/usr/bin/env bash
# Installs what is missing, builds the show and its data into build/, and plays it.
# Without a display ($DISPLAY unset) the show is rendered to build/kordalvimmer.mp4 instead.
# Options are passed to the program (see ./run.sh --help).
set -euo pipefail
cd "$(dirname "$0")"

# Headless renders take this many samples a pixel unless --samples says otherwise: the
# program's own default, 16, would take well over twice as long on a machine without a GPU.
# (The README says this number; a test holds the two together.)
headless_samples=4

usage() {
  cat <<EOF
usage: ./run.sh [options]

Installs the packages that building and playing need (apt-get, through sudo when not
root), builds the show and its data into build/, and plays it. The options are the
program's own (build/kordalvimmer --help lists them all), for example:

  --windowed | --fullscreen   answer the start-up question in advance
  --start S                   start the show at S seconds
  --quiet                     no console lines

Without a display (\$DISPLAY unset) the show is rendered under Xvfb to
build/kordalvimmer.mp4 instead. Then these options choose what is rendered:

  --start S, --from S         render from S seconds (the two mean the same here)
  --to S                      render until S seconds (default: the end of the show)
  --fps N                     frames per second of the video (default 60)
  --samples N                 samples a pixel: 1 to 16 ($headless_samples, the default here:
                              smooth edges and sharp surfaces, for no more time than 1
                              took before; 16 is the program's own default: the
                              sharpest, about 3 times as long)
  --quiet                     no console lines
EOF
}

for arg in "$@"; do
  case "$arg" in
    --help|-h) usage; exit 0 ;;
  esac
done

# Headless, the program renders instead of playing: map the options a viewer would give to
# the render's own, and refuse the rest rather than silently render the whole show.
render_args=()
if [ -z "${DISPLAY:-}" ]; then
  while [ "$#" -gt 0 ]; do
    arg=$1; shift
    name=${arg%%=*}
    case "$name" in
      --start|--from|--to|--fps|--samples)
        if [ "$name" != "$arg" ]; then value=${arg#*=}
        elif [ "$#" -gt 0 ]; then value=$1; shift
        else echo "run.sh: option $name needs a value" >&2; exit 2
        fi
        [ "$name" = --start ] && name=--from
        render_args+=("$name" "$value") ;;
      --quiet)
        render_args+=("$arg") ;;
      --windowed|--fullscreen)
        echo "run.sh: no display, so $arg does not apply; rendering instead" >&2 ;;
      *)
        echo "run.sh: option $arg cannot be used without a display (see ./run.sh --help)" >&2
        exit 2 ;;
    esac
  done
fi

source scripts/deps.sh
kv_install_deps kv_build_packages

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j"$jobs" --target kordalvimmer data

if [ -z "${DISPLAY:-}" ]; then
  # $headless_samples samples a pixel unless told: on a machine without a GPU four cost
  # what one did before the encoder's settings were chosen by measurement, where 16, the
  # program's own default, would take about three times as long (docs/performance.md).
  case " ${render_args[*]-} " in
    *" --samples "*) ;;
    *) render_args+=(--samples "$headless_samples") ;;
  esac
  out="$PWD/build/kordalvimmer.mp4"
  echo "run.sh: no display; rendering the show to $out${render_args[*]:+ (${render_args[*]})}"
  xvfb-run -a -s "-screen 0 1280x1024x24 -nolisten tcp -noreset" \
    ./build/kordalvimmer --render "$out" --data build ${render_args[@]+"${render_args[@]}"}
  echo "run.sh: the show is in $out"
else
  exec ./build/kordalvimmer --data build "$@"
fi
