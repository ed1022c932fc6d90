#!/usr/bin/env bash
# Writes naructl's manual page (troff) to standard output, made from the program's own help
# texts, so that the page lists every command and option that the installed program has.
# Usage: packaging/naructl-manpage.sh NARUCTL VERSION DATE
set -euo pipefail
naructl=$1 version=$2 date=$3

# Help text as troff: a backslash is written \e, and a line that starts with a dot or an
# apostrophe is kept from being read as a request.
escape() { sed -e 's/\\/\\e/g' -e "s/^\\([.']\\)/\\\\\\&\\1/" -e 's/-/\\-/g' -e 's/Ü/\\(:U/g'; }

overview=$("$naructl" --help)
# The command names: the lines of the "Commands:" block, up to the first blank line.
commands=$(printf '%s\n' "$overview" | sed -n '/^Commands:/,/^$/p' | sed -n 's/^  \([a-z][a-z-]*\) .*/\1/p')
[[ -n $commands ]] || { echo "naructl-manpage: no commands in '$naructl --help'" >&2; exit 1; }

# A block of "NAME" lines, each followed by lines of text indented by six spaces, as tagged
# paragraphs.
entries() {
  block "$1" | sed 's/^      //' | escape | sed 's/^  \(.*\)$/.TP\n.B \1/'
}

block() { printf '%s\n' "$overview" | sed -n "/^$1/,/^\$/p" | sed '1d;/^$/d'; }

cat <<EOF
.TH NARUCTL 1 "$date" "naructl $version" "User Commands"
.SH NAME
naructl \\- configure NARU capacitive fuel level sensors from the command line
.SH SYNOPSIS
.B naructl
.I COMMAND
.RI [ OPTIONS ]
.br
.B naructl \\-\\-help
|
.B \\-\\-version
.SH DESCRIPTION
.nf
$(printf '%s\n' "$overview" | sed -n '3,/^$/p' | sed '/^$/d' | escape)
.fi
.SH COMMANDS
EOF
for command in $commands; do
  help=$("$naructl" "$command" --help)
  usage=$(printf '%s\n' "$help" | sed -n '1s/^Usage: //p')
  printf '.SS %s\n.B %s\n.PP\n.nf\n%s\n.fi\n' "$command" "$(printf '%s' "$usage" | escape)" \
    "$(printf '%s\n' "$help" | sed '1,2d' | grep -v "^See 'naructl --help'" | escape)"
done
cat <<EOF
.SH OPTIONS
Options that every command takes:
.PP
.nf
$(block 'Options of every command:' | escape)
.fi
.SH EXIT STATUS
.nf
$(printf '%s\n' "$overview" | sed -n '/^Exit status:/,/^$/p' | grep -v '^NARU_TRACE' | sed '/^$/d' | escape)
.fi
.SH OUTPUT
.nf
$(block 'Results:' | sed 's/^  //' | escape)
.fi
.SH SERIAL PORTS
.nf
$(printf '%s\n' "$overview" | sed -n '/^Serial ports:/,/^$/p' | sed '/^$/d' | escape)
.fi
.SH ENVIRONMENT
$(entries 'Environment:')
.SH FILES
$(entries 'Files:')
.SH SEE ALSO
.BR naru-configurator (1),
.BR naru-sim (1),
.BR naru-fwpack (1)
EOF
