#!/usr/bin/env bash
# The unpacked Windows package against the edges where Windows loses or misses kits, under
# Wine: a uni folder on a share (\\server\share through Wine's dosdevices\unc), through a
# \\?\ path and 300 characters deep converts exactly as a short path does; a folder that
# does not exist in those forms is exit 2; without a template in the working folder the
# one beside the program is used; ending the program ends the conversion (one process),
# every kit whole; names show as they are on the console;
# --backup keeps every original as the run found it, and a second run leaves them.
# Usage: scripts/windows-edges-check.sh APP_FOLDER WORK_FOLDER LINUX_BUILD
# Runs inside scripts/windows-test.sh's Wine prefix (WINEPREFIX, VARNICK_WINE_RUN).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
app=$1 work=$2 linux_build=$3
read -r -a run <<<"${VARNICK_WINE_RUN:-}"
fail() { echo "windows edges: $*" >&2; exit 1; }
source "$root/scripts/lib/work-dir.sh"
fresh_work_dir "$work"
cp "$root/data/template_pes5_1024x512.png" "$work/"

# Windows form of a Linux path: Wine's drive Z: is the root.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

# One sample, converted once by the Linux build: what every form must give.
"$linux_build/tools/make-kits" sample "$work/original"
"$linux_build/tools/make-kits" many "$work/original/many" 6
mkdir -p "$work/reference"
cp -r "$work/original" "$work/reference/uni"
(cd "$work/reference" && cp "$root/data/template_pes5_1024x512.png" . &&
  "$linux_build/src/varnick-batch" uni >/dev/null 2>&1)

share="$work/share"
mkdir -p "$share" "$WINEPREFIX/dosdevices/unc/varnick-server"
ln -sfn "$share" "$WINEPREFIX/dosdevices/unc/varnick-server/kits"
deep="$work/deep"
while [ ${#deep} -lt 300 ]; do deep="$deep/a rather long team folder name"; done
mkdir -p "$deep" "$work/extended"
cases=("share|$share/uni|\\\\varnick-server\\kits\\uni"
       "extended|$work/extended/uni|\\\\?\\$(windows_path "$work/extended/uni")"
       "deep|$deep/uni|$(windows_path "$deep/uni")")
for c in "${cases[@]}"; do
  IFS='|' read -r name folder given <<<"$c"
  cp -r "$work/original" "$folder"
  status=0
  (cd "$work" && "${run[@]}" wine "$app/varnick-batch.exe" "$given" >"$work/$name.out" 2>"$work/$name.err") ||
    status=$?
  [ "$status" = 0 ] || fail "$name ($given): exit $status: $(cat "$work/$name.out" "$work/$name.err")"
  grep -q "kits converted" "$work/$name.err" || fail "$name: no kit converted: $(cat "$work/$name.err")"
  "$linux_build/tools/compare-kits" "$work/reference/uni" "$folder" >"$work/$name.compare" ||
    fail "$name: not as a short path converts: $(cat "$work/$name.compare")"
  # The log names each kit by the path as it was given.
  grep -qF "'$given\\" "$folder/log.txt" || fail "$name: the log does not name $given: $(head -n2 "$folder/log.txt")"
  [ -z "$(find "$folder" -name '.varnick-*')" ] || fail "$name: a temporary file was left"
  status=0
  (cd "$work" && "${run[@]}" wine "$app/varnick-batch.exe" "$given-missing" >/dev/null 2>"$work/$name.missing") ||
    status=$?
  [ "$status" = 2 ] && grep -q "Folder not found" "$work/$name.missing" ||
    fail "$name: a folder that does not exist ended with $status: $(cat "$work/$name.missing")"
  echo "windows edges: a uni folder given as $name (${#given} characters) converts as a short path does; missing is exit 2"
done

# From a folder without a template the program takes the one beside it in the zip; a
# template in the working folder (here a larger one) wins.
nowhere="$work/no-template"
mkdir -p "$nowhere"
cp -r "$work/original" "$nowhere/uni"
cp -r "$work/original" "$nowhere/second"
(cd "$nowhere" && "${run[@]}" wine "$app/varnick-batch.exe" uni >/dev/null 2>"$nowhere/err") ||
  fail "without a template here: $(cat "$nowhere/err")"
"$linux_build/tools/compare-kits" "$work/reference/uni" "$nowhere/uni" >/dev/null ||
  fail "without a template here the kits are not the ones the zip's template gives"
"$linux_build/tools/make-template" "$nowhere/template_pes5_1024x512.png" 1100 600
(cd "$nowhere" && "${run[@]}" wine "$app/varnick-batch.exe" second >/dev/null 2>&1) || fail "with a template here"
[ "$(od -An -tu1 -j16 -N4 "$nowhere/second/001 Lions FC/home.png" | tr -s ' ')" = " 0 0 4 76" ] ||
  fail "the template in the working folder did not win over the one beside the program"
echo "windows edges: from a folder without a template the one beside the program is used; one in the working folder wins"

# Ended from outside mid-run (a script's kill, Task Manager): within a moment nothing
# changes any more, and every kit is the original or the whole converted sheet.
ended="$work/ended"
mkdir -p "$ended/reference"
"$linux_build/tools/make-kits" many "$ended/original" 200
cp -r "$ended/original" "$ended/uni"
cp -r "$ended/original" "$ended/reference/uni"
cp "$root/data/template_pes5_1024x512.png" "$ended/" 
(cd "$ended/reference" && cp "$root/data/template_pes5_1024x512.png" . &&
  "$linux_build/src/varnick-batch" uni >/dev/null 2>&1)
touch "$ended/started"
(cd "$ended" && exec "${run[@]}" wine "$app/varnick-batch.exe" uni >/dev/null 2>&1) &
first=$!
for _ in $(seq 600); do
  [ -n "$(find "$ended/uni" -name '*.png' -newer "$ended/started" | head -n1)" ] && break
  sleep 0.1
done
kill -KILL "$first"
wait "$first" 2>/dev/null || true
sleep 1
snapshot() { find "$ended/uni" -type f -printf '%P %s %T@\n' | sort; }
before=$(snapshot)
sleep 3
[ "$before" = "$(snapshot)" ] || fail "files still change after the program was ended"
changed=0
for f in $(cd "$ended/original" && find . -name '*.png'); do
  if ! cmp -s "$ended/uni/$f" "$ended/original/$f"; then
    changed=$((changed + 1))
    mkdir -p "$(dirname "$ended/handled/windows/$f")" "$(dirname "$ended/handled/linux/$f")"
    cp "$ended/uni/$f" "$ended/handled/windows/$f"
    cp "$ended/reference/uni/$f" "$ended/handled/linux/$f"
  fi
done
[ "$changed" -lt 200 ] || fail "the run was not ended: all 200 kits converted"
[ "$changed" = 0 ] || "$linux_build/tools/compare-kits" "$ended/handled/linux" "$ended/handled/windows" >/dev/null ||
  fail "a kit converted before the end is not the whole sheet"
echo "windows edges: ended after $changed of 200 kits: nothing changed afterwards, every kit whole"

# Names in the console's terms: through a console (a pseudo-terminal here) a name outside
# the console's code page shows as itself; redirected, the text is UTF-8.
names="$work/names"
mkdir -p "$names/uni/Café Ñandú" "$names/uni/チーム"
cp "$root/data/template_pes5_1024x512.png" "$names/"
cp "$work/original/many/"*/*.png "$names/uni/Café Ñandú/" 2>/dev/null || true
cp "$(find "$work/original" -name '*.png' | head -n1)" "$names/uni/チーム/ホーム.png"
(cd "$names" && "${run[@]}" script -qefc "wine '$app/varnick-batch.exe' --dry-run uni" /dev/null \
  </dev/null >"$names/console.txt" 2>&1) || true
grep -q "Café Ñandú.away.png: convert" "$names/console.txt" && grep -q "チーム.ホーム.png: log" "$names/console.txt" ||
  fail "the console shows the names otherwise: $(head -c 600 "$names/console.txt")"
(cd "$names" && "${run[@]}" wine "$app/varnick-batch.exe" --dry-run uni >"$names/redirected.txt" 2>/dev/null) || true
grep -q "チーム.ホーム.png: log in log.txt" "$names/redirected.txt" ||
  fail "redirected output is not UTF-8: $(head -c 600 "$names/redirected.txt")"
echo "windows edges: names outside the console's code page show as they are, on the console and redirected"
# The progress line on a console: the run asks the console it reports to (the standard
# error it keeps), so through a pseudo-terminal it draws "Converting n of N".
cp -r "$names/uni" "$names/progress"
(cd "$names" && "${run[@]}" script -qefc "wine '$app/varnick-batch.exe' progress" /dev/null \
  </dev/null >"$names/progress.txt" 2>&1) || true
grep -q "Converting 1 of" "$names/progress.txt" ||
  fail "no progress line on the console: $(head -c 600 "$names/progress.txt")"
echo "windows edges: the progress line shows on a console"
# Names outside the code page (one beyond the Basic Multilingual Plane too) in a record of
# originals: PES6 kits kept, converted and put back file for file, in folders whose names
# the record spells in UTF-8. (A kit of another shape there would stop the run: its log
# line is written in the code page.)
keep="$names/keep"
mkdir -p "$keep/uni/Équipe 🦁" "$keep/uni/Café Ñandú"
cp "$root/data/template_pes5_1024x512.png" "$keep/"
cp "$(find "$work/original/many" -name '*.png' | head -n1)" "$keep/uni/Équipe 🦁/domicile 🦁.png"
cp "$(find "$work/original/many" -name '*.png' | tail -n1)" "$keep/uni/Café Ñandú/extérieur.png"
find "$keep/uni" -type f -exec touch -d '2024-02-29 12:34:56.789' {} +  # a time Windows can hold (100 ns steps)
named_state() { (cd "$1" && find . -type f -printf '%P %T@\n' | sort && find . -type f -exec md5sum {} + | sort); }
names_before=$(named_state "$keep/uni")
(cd "$keep" && "${run[@]}" wine "$app/varnick-batch.exe" --backup "originals 🦁" uni >/dev/null 2>"$keep/backup.err") ||
  fail "--backup over names outside the code page: $(cat "$keep/backup.err")"
[ -f "$keep/originals 🦁/Équipe 🦁/domicile 🦁.png" ] && ! cmp -s "$keep/uni/Équipe 🦁/domicile 🦁.png" \
  "$keep/originals 🦁/Équipe 🦁/domicile 🦁.png" || fail "the kit was not converted with its original kept under its own name"
(cd "$keep" && "${run[@]}" wine "$app/varnick-batch.exe" --restore "originals 🦁" >/dev/null 2>"$keep/restore.err") ||
  fail "--restore over names outside the code page: $(cat "$keep/restore.err")"
[ "$(named_state "$keep/uni")" = "$names_before" ] || fail "--restore did not give back the names' files as they were"
echo "windows edges: --backup and --restore keep and put back files of any name"

# --backup: every original as it was when the run started (the old log's too, before the
# run's first line), byte for byte with its time and permission bits (Wine's read-only
# attribute); a second run keeps none anew and leaves them as they are.
kept="$work/backup"
mkdir -p "$kept"
cp "$root/data/template_pes5_1024x512.png" "$kept/"
cp -r "$work/original" "$kept/uni"
cp "$(find "$work/original/003 Old Town" -name '*.png' | head -n1)" "$kept/uni/top.png"  # logged before the log is rewritten
printf '[logfile 2020-01-01 00:00:00] an earlier line\r\n' >"$kept/uni/log.txt"
find "$kept/uni" -type f -exec touch -d '2024-02-29 12:34:56.789' {} +
cp -a "$kept/uni" "$kept/before"
state() { (cd "$1" && find . -type f ! -name varnick-run.record -printf '%P %m %T@\n' | sort); }
(cd "$kept" && "${run[@]}" wine "$app/varnick-batch.exe" --model0 --backup originals uni >/dev/null 2>"$kept/err") ||
  fail "--backup: $(cat "$kept/err")"
changed=$(cd "$kept/before" && find . -type f -printf '%P\n' | sort | while read -r f; do
  cmp -s "$f" "../uni/$f" || echo "$f"; done)
count=$(grep -c . <<<"$changed")
grep -q "; $count originals kept in " "$kept/err" || fail "--backup: not the $count changed files' originals: $(cat "$kept/err")"
[ "$(cd "$kept/originals" && find . -type f ! -name varnick-run.record -printf '%P\n' | sort)" = "$changed" ] ||
  fail "--backup: the originals are not those of the changed files"
while read -r f; do
  cmp -s "$kept/originals/$f" "$kept/before/$f" || fail "--backup: the original of $f is not the file as it was"
done <<<"$changed"
[ "$(state "$kept/originals")" = "$(state "$kept/before" | grep -F -f <(sed 's/$/ /' <<<"$changed"))" ] ||
  fail "--backup: the originals' times or permissions differ:
$(diff <(state "$kept/before") <(state "$kept/originals"))"
first=$(state "$kept/originals")
(cd "$kept" && "${run[@]}" wine "$app/varnick-batch.exe" --model0 --backup originals uni >/dev/null 2>"$kept/err2") ||
  fail "--backup, second run: $(cat "$kept/err2")"
grep -q "; 0 originals kept in .*already there from an earlier run" "$kept/err2" ||
  fail "--backup, second run: $(cat "$kept/err2")"
[ "$first" = "$(state "$kept/originals")" ] || fail "--backup: a second run changed the kept originals"
echo "windows edges: --backup keeps the $count changed files' originals as they were, times and permissions too; a second run leaves them"

# --restore: both runs put back, the tree as before the first, byte for byte with its
# times and permission bits; the log the runs added to comes back as it was. A temporary
# file that a run stopped before its rename left beside a kit (a whole converted kit under
# a hidden name) goes too.
leftover="$(dirname "$kept/uni/$(head -n1 <<<"$changed")")/.varnick-Ab12Cd"
cp "$kept/uni/$(head -n1 <<<"$changed")" "$leftover"
touch -d '2024-03-01 10:00' "$leftover"
(cd "$kept" && "${run[@]}" wine "$app/varnick-batch.exe" --restore originals >/dev/null 2>"$kept/err3") ||
  fail "--restore: $(cat "$kept/err3")"
[ ! -e "$leftover" ] && grep -q "; 1 leftover temporary file of an interrupted run removed" "$kept/err3" ||
  fail "--restore: the temporary file a stopped run left is still there: $(cat "$kept/err3")"
diff -r "$kept/before" "$kept/uni" >/dev/null || fail "--restore: the files differ from before the runs"
[ "$(state "$kept/uni")" = "$(state "$kept/before")" ] ||
  fail "--restore: times or permissions differ:
$(diff <(state "$kept/before") <(state "$kept/uni"))"
echo "windows edges: --restore puts both runs back: the uni folder as before, times and permissions too, with no temporary file left"
first_line=$(head -n1 "$kept/err3" | tr -d '\r')
[ "${first_line% files in the uni folder *}" != "$first_line" ] &&
  [ "${first_line##* files in the uni folder }" = "$(windows_path "$kept/uni")" ] ||
  fail "--restore: its first line does not name the uni folder it changes: $first_line"
echo "windows edges: --restore names the uni folder it changes on its first line"

# Generations: a kit updated between two runs (a new version of the newer game's shape,
# with a time of its own) does not stop the next run; its bytes are kept as
# that run's original, and the restore gives back the update, time and attribute too.
updated_kit=$(grep '\.png$' <<<"$changed" | head -n1)
(cd "$kept" && "${run[@]}" wine "$app/varnick-batch.exe" --model0 --backup originals uni >/dev/null 2>"$kept/err4") ||
  fail "--backup after a restore: $(cat "$kept/err4")"
cp "$(find "$work/original/many" -name '*.png' | sort | tail -n1)" "$kept/update.png"
printf 'updated' >>"$kept/update.png"
touch -d '2025-05-05 05:05:05.5' "$kept/update.png"
cp -p "$kept/update.png" "$kept/uni/$updated_kit"
(cd "$kept" && "${run[@]}" wine "$app/varnick-batch.exe" --model0 --backup originals uni >/dev/null 2>"$kept/err5") ||
  fail "a run after a kit was updated stopped: $(cat "$kept/err5")"
ls -d "$kept/originals/.varnick-run-"* >/dev/null 2>&1 || fail "the updated kit's original was not kept as a new generation"
(cd "$kept" && "${run[@]}" wine "$app/varnick-batch.exe" --restore originals >/dev/null 2>"$kept/err6") ||
  fail "--restore after an updated kit: $(cat "$kept/err6")"
cmp -s "$kept/update.png" "$kept/uni/$updated_kit" || fail "--restore did not give back the updated kit"
[ "$(stat -c '%a %y' "$kept/update.png")" = "$(stat -c '%a %y' "$kept/uni/$updated_kit")" ] ||
  fail "--restore gave the updated kit another time or attribute"
echo "windows edges: a kit updated between runs does not stop the next, and comes back as updated"

# A link in the folder of originals (a Unix link, which Wine shows as a reparse point)
# leads no original out: the run stops before the kit below it, and nothing is written
# where the link points.
links="$work/links"
mkdir -p "$links/originals" "$links/outside"
cp "$root/data/template_pes5_1024x512.png" "$links/"
cp -r "$work/original" "$links/uni"
ln -s "$links/outside" "$links/originals/001 Lions FC"
status=0
(cd "$links" && "${run[@]}" wine "$app/varnick-batch.exe" --backup originals uni >/dev/null 2>"$links/err") ||
  status=$?
[ "$status" = 1 ] && grep -q "holds a link" "$links/err" ||
  fail "--backup through a link in the folder of originals: exit $status, $(cat "$links/err")"
[ -z "$(ls -A "$links/outside")" ] || fail "--backup wrote through a link in the folder of originals"
cmp -s "$links/uni/001 Lions FC/home.png" "$work/original/001 Lions FC/home.png" ||
  fail "--backup changed the kit whose original could not be kept"
echo "windows edges: a link in the folder of originals is not followed; the run stops before the kit below it"
