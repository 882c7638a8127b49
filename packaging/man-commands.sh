#!/bin/sh
# Writes the part of the man page that help2man includes after the main help: every command's
# own --help, down to each report, look-up and settings action, so that the page says what
# each command says.
#   man-commands.sh PROGRAM OUTPUT
set -eu
prog=$1
out=$2

# Text as roff: backslashes kept, hyphens as minus signs (as typed on the command line), no
# line taken for a request.
roff() {
  sed -e 's/\\/\\e/g' -e 's/-/\\-/g' -e "s/^\([.']\)/\\\\\&\1/"
}

# The help text on standard input as a subsection of unfilled roff.
section() {
  printf '.SS "%s"\n.nf\n' "$(printf '%s\n' "$1" | roff)"
  roff
  printf '.fi\n'
}

{
  printf '[COMMANDS]\n'
  for command in report pack batch config check sql demo-db; do
    "$prog" "$command" --help | section "tambrix-stats $command"
    case $command in
      report) more=$("$prog" report --help | sed -n 's/^  \([a-z][a-z-]*\)  .*/\1/p') ;;
      batch) more="books isbn" ;;
      config) more="show set" ;;
      *) more= ;;
    esac
    for sub in $more; do
      "$prog" "$command" "$sub" --help | section "tambrix-stats $command $sub"
    done
  done
} >"$out.tmp"
mv "$out.tmp" "$out"
