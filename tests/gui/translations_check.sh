#!/usr/bin/env bash
# The translations are whole: lupdate, run over the window's sources into copies of
# translations/*.ts, finds no text without a finished translation (a new text, or one
# marked unfinished), none that has vanished from the sources, and no text missing from a
# file; and every translation keeps what its source text has that the program or the
# user relies on: its placeholders (%1, %2, ...), its accelerator ('&', at most one), its
# line breaks, and the names that stay as they are (log.txt, model = 0).
# Usage: tests/gui/translations_check.sh LUPDATE SOURCE_DIR
set -euo pipefail
lupdate=${1:?lupdate}
root=$(cd "${2:?source folder}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cp "$root"/translations/varnick_*.ts "$work/"
# Every source of the window, whatever files it has by now; the options are those the
# files in the repository are kept with.
(cd "$root" && "$lupdate" -silent -locations none src/gui -ts "$work"/varnick_*.ts) >"$work/lupdate.log" 2>&1 ||
  { cat "$work/lupdate.log" >&2; echo "translations-check: lupdate failed" >&2; exit 1; }

status=0
for ts in "$work"/varnick_*.ts; do
  name=$(basename "$ts")
  # One message a record: its context, source and translation, as lupdate writes them.
  perl -0777 -ne '
    sub plain { my $t = shift; $t =~ s/&lt;/</g; $t =~ s/&gt;/>/g; $t =~ s/&apos;/\x27/g; $t =~ s/&quot;/"/g;
                $t =~ s/&#x([0-9a-fA-F]+);/chr(hex $1)/ge; $t =~ s/&amp;/&/g; return $t; }
    sub accelerators { my $t = shift; $t =~ s/&&//g; return () = $t =~ /&(?=\S)/g; }
    my $faults = 0;
    while (/<context>\s*<name>(.*?)<\/name>(.*?)<\/context>/gs) {
      my ($context, $body) = ($1, $2);
      while ($body =~ /<message>(.*?)<\/message>/gs) {
        my $m = $1;
        my ($source) = $m =~ /<source>(.*?)<\/source>/s;
        my ($type, $translation) = $m =~ /<translation(?: type="(\w+)")?>(.*?)<\/translation>/s;
        $source = plain($source); $translation = plain($translation // "");
        (my $shown = $source) =~ s/\n/\\n/g;
        my @why;
        push @why, "$type" if defined $type;
        push @why, "not translated" if !defined $type && $translation eq "";
        if (!@why) {
          my $places = sub { join " ", sort { $a cmp $b } $_[0] =~ /%\d/g };
          push @why, "placeholders " . $places->($translation) . " for " . $places->($source)
            if $places->($translation) ne $places->($source);
          push @why, "accelerators " . accelerators($translation) . " for " . accelerators($source)
            if accelerators($translation) != accelerators($source) || accelerators($translation) > 1;
          my $breaks = sub { my $t = shift; my $lead = $t =~ /^(\n*)/ ? length $1 : 0;
                             my $tail = $t =~ /(\n*)$/ ? length $1 : 0; return "$lead/" . (() = $t =~ /\n/g) . "/$tail" };
          push @why, "line breaks (before/all/after) " . $breaks->($translation) . " for " . $breaks->($source)
            if $breaks->($translation) ne $breaks->($source);
          my $bare = sub { my $t = shift; $t =~ s/&(?!&)//g; return $t };
          for my $kept ("log.txt", "model = 0") {
            push @why, "\"$kept\" changed"
              if index($bare->($source), $kept) >= 0 && index($bare->($translation), $kept) < 0;
          }
        }
        if (@why) { print "  $context: \"$shown\": ", join("; ", @why), "\n"; $faults++; }
      }
    }
    exit($faults ? 1 : 0);
  ' "$ts" >"$work/$name.faults" || {
    echo "translations-check: $name:" >&2
    cat "$work/$name.faults" >&2
    status=1
  }
done
[ "$status" = 0 ] || { echo "translations-check: update translations/ (cmake --build build --target update_translations) and translate" >&2; exit 1; }
echo "translations-check: $(ls "$work"/varnick_*.ts | wc -l) translations, every text finished"
