#!/usr/bin/env bash
# The damage sweep's command line (tools/cmd/sweep_damage.cpp): a command
# line it cannot take ends with the usage text and status 2 and leaves its
# work folder as it was, whether that is a folder of someone else's or one a
# sweep made; a folder a sweep made is sorted anew with --again; a run killed
# at the time limit takes with it only the temporary folder the road made.
#   sweep_damage_args.sh SWEEP_DAMAGE SOURCE_DATA_FOLDER
sweep=$(realpath "$1")
source=$(realpath "$2")
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
cd "$tmp" || exit 1
failed=0
# The program the sweep runs: here one that ends at once, so that the clean
# run fails and the sweep stops after making its folder.
program=$(command -v true)
[ "${program#/}" != "$program" ] || program=/bin/true

# A sweep's own folder, made by a sweep, with a file of someone else's put in
# it; and a folder that is not a sweep's, with a file in it.
"$sweep" "$program" "$source" made >/dev/null 2>&1
echo kept >made/keep.txt
mkdir mine
echo kept >mine/keep.txt
listing() { find "$1" -printf '%P %s\n' | sort; }
made_before=$(listing made)
mine_before=$(listing mine)

# refused FOLDER WHAT ARGS...: the sweep ends with status 2, says WHAT and the
# usage text, and FOLDER (the work folder given, "made" or "mine") is as it was.
refused() {
  local folder=$1 what=$2 before out status
  shift 2
  before=$(listing "$folder")
  out=$("$sweep" "$@" 2>&1)
  status=$?
  if [ "$status" != 2 ] || [[ $out != *"$what"* ]] || [[ $out != *"usage: sweep_damage "* ]] ||
     [ "$(listing "$folder")" != "$before" ]; then
    echo "sweep_damage $*: status $status, said:"
    echo "$out" | sed 's/^/    /'
    [ "$(listing "$folder")" = "$before" ] || echo "    and $folder changed"
    failed=1
  fi
}
p=$program
s=$source
refused mine "are needed" "$p" "$s"
refused mine "is not a program" "$tmp/no-such-program" "$s" mine
refused mine "is not a program" "$s" "$s" mine
refused mine "is not a folder" "$p" "$tmp/no-such-tree" mine
refused mine "is not a folder a sweep made" "$p" "$s" mine
refused mine "is not a folder a sweep made" "$p" "$s" mine/keep.txt
refused mine "is not a folder a sweep made" "$p" "$s" mine --again
refused mine "is not a folder a sweep made" "$p" "$s" .
refused mine "holds no earlier sweep" "$p" "$s" new --again
for folder in made mine; do
  refused "$folder" '--timeout takes a whole number' "$p" "$s" "$folder" --timeout abc
  refused "$folder" '--timeout takes a whole number' "$p" "$s" "$folder" --timeout 0
  refused "$folder" '--timeout takes a whole number' "$p" "$s" "$folder" --timeout -5
  refused "$folder" '--timeout takes a whole number' "$p" "$s" "$folder" --timeout 10s
  refused "$folder" '--jobs takes a whole number' "$p" "$s" "$folder" --jobs x
  refused "$folder" '--jobs takes a whole number' "$p" "$s" "$folder" --jobs 99999999999
  refused "$folder" '--jobs needs a value' "$p" "$s" "$folder" --jobs
  refused "$folder" 'unknown option "--job"' "$p" "$s" "$folder" --job 2
  refused "$folder" 'unknown option "extra"' "$p" "$s" "$folder" extra
  refused "$folder" '"huge2" is not a damage' "$p" "$s" "$folder" --damages missing,huge2
  refused "$folder" 'no damage in' "$p" "$s" "$folder" --damages ""
  refused "$folder" '--reduce takes TEXT=' "$p" "$s" "$folder" --reduce .tdb
  refused "$folder" '"cut2" is not a damage' "$p" "$s" "$folder" --reduce .tdb=cut2
  refused "$folder" '--only needs a text' "$p" "$s" "$folder" --only ""
  refused "$folder" '--again takes no other option' "$p" "$s" "$folder" --again --jobs 2
done
[ ! -e new ] || { echo "a refused command line made the folder \"new\""; failed=1; }
[ "$(listing made)" = "$made_before" ] && [ "$(listing mine)" = "$mine_before" ] ||
  { echo "a folder changed"; failed=1; }

# The sweep's own folder: sorted anew with --again, and deleted and made anew
# by the next sweep into it (its clean run fails here).
if ! [ -f made/.sweep_damage ] || ! "$sweep" "$p" "$s" made --again >/dev/null 2>&1 || ! [ -f made/report.txt ]; then
  echo "--again on a sweep's folder: no report"
  failed=1
fi
"$sweep" "$p" "$s" made --jobs 2 >/dev/null 2>&1
status=$?
if [ "$status" != 1 ] || [ -e made/keep.txt ] || ! [ -f made/.sweep_damage ] || ! [ -d made/clean/data ]; then
  echo "a new sweep into a sweep's folder: status $status, $(ls -A made | tr '\n' ' ')"
  failed=1
fi

# A run killed at the time limit: the road test's own temporary folder goes,
# and nothing else the run opened does, though the work folder sits in /tmp
# under a folder of someone else's and its path holds "/ember-road-". The
# road here is a script that opens the tree's game.lua and passes when it is
# there; when it is missing it makes a folder as the road test does, opens
# files of its run folder and of that folder, and waits past the limit.
notes=$(mktemp -d /tmp/ember-sweep-notes-XXXXXX)
trap 'rm -rf "$tmp" "$notes"' EXIT
echo kept >"$notes/keep.txt"
road="$tmp/road.sh"
cat >"$road" <<'ROAD'
#!/usr/bin/env bash
if cat "$EMBER_ROAD_TREE/data/game.lua" >/dev/null 2>&1; then
  echo "[  PASSED  ] 1 test."
  exit 0
fi
scratch=$(mktemp -d /tmp/ember-road-run-XXXXXX)
echo "$scratch" >"$EMBER_ROAD_TREE/../scratch-of-the-road.txt"
cat "$EMBER_ROAD_TREE/run.txt" >"$scratch/run.txt"
exec sleep 60
ROAD
chmod +x "$road"
"$sweep" "$road" "$s" "$notes/ember-road-sweep" --only data/game.lua --damages missing --timeout 2 >"$tmp/timed-out.txt" 2>&1
status=$?
road_scratch=$(cat "$notes/ember-road-sweep/scratch-of-the-road.txt" 2>/dev/null)
if [ "$status" != 0 ] || ! [ -f "$notes/keep.txt" ] || ! [ -f "$notes/ember-road-sweep/report.txt" ] ||
   ! grep -q "hang" "$notes/ember-road-sweep/report.txt" 2>/dev/null; then
  echo "a sweep with a run killed at the time limit: status $status, left in its folder's parent: $(ls -A "$notes" 2>&1 | tr '\n' ' ')"
  sed 's/^/    /' "$tmp/timed-out.txt"
  failed=1
fi
if [ -z "$road_scratch" ] || [ -e "$road_scratch" ]; then
  echo "the killed run's own temporary folder (${road_scratch:-none}) was not removed"
  [ -n "$road_scratch" ] && rm -rf "$road_scratch"
  failed=1
fi
exit "$failed"
