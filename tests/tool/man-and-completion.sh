#!/usr/bin/env bash
# The manual page and the bash completion as installed: every command and
# option the help lists is in the page, which roff reads without a warning,
# and the completion offers the commands, a command's own options only, and
# the values of --format.
# Usage: man-and-completion.sh TOOL MAN_PAGE COMPLETION
set -uo pipefail
tool=$1 page=$2 completion=$3
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

help=$("$tool" --help) || fail "zocap --help exited $?"
commands=$(sed -n '/^commands:/,/^$/p' <<<"$help" | sed -n 's/^  \([a-z][a-z-]*\).*/\1/p')
options=$(sed -n '/^options/,/^$/p' <<<"$help" | grep -o '^  \(-h, \)\?--[a-z0-9-]*' | sed 's/.*\(--[a-z0-9-]*\)$/\1/' | sort -u)
[ "$(wc -w <<<"$commands")" -ge 9 ] || fail "read only these commands from the help: $commands"
[ "$(wc -w <<<"$options")" -ge 17 ] || fail "read only these options from the help: $options"

# Hyphens are written \- in the page.
for command in $commands; do
  grep -q "^\\\\fB${command//-/\\\\-}\\\\fR" "$page" || fail "the manual page does not list the command $command"
done
for option in $options; do
  grep -q "\\\\fB${option//-/\\\\-}\\\\fR" "$page" || fail "the manual page does not list the option $option"
done
grep -q '^\.TH ZOCAP 1 ' "$page" || fail "the manual page has no title line"

warnings=$(groff -ww -z -man "$page" 2>&1) || fail "groff failed on the manual page"
[ -z "$warnings" ] || fail "groff warns: $warnings"
if command -v man > /dev/null; then
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 > /dev/null)
  [ -z "$warnings" ] || fail "man warns: $warnings"
fi

# shellcheck source=/dev/null
source "$completion"
[[ $(complete -p zocap) == *"-F _zocap"* ]] || fail "the completion does not register _zocap for zocap: $(complete -p zocap)"
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMPREPLY=()
  _zocap
  printf '%s\n' "${COMPREPLY[@]}"
}
offered=$(complete_words zocap '')
for command in $commands; do
  grep -qx -- "$command" <<<"$offered" || fail "zocap <TAB> does not offer $command: $offered"
done
[ "$(complete_words zocap tr)" = $'trace-to-scenario\ntrace-summary' ] || fail "zocap tr<TAB> offers: $(complete_words zocap tr)"
offered=$(complete_words zocap sensors --)
for option in --plugin --scanner-lib --version --help; do
  grep -qx -- "$option" <<<"$offered" || fail "zocap sensors --<TAB> does not offer $option: $offered"
done
for option in --touches --params --out --format; do
  ! grep -qx -- "$option" <<<"$offered" || fail "zocap sensors --<TAB> offers $option, which sensors does not take"
done
offered=$(complete_words zocap --t)
[ "$offered" = $'--touches\n--timeout\n--tot' ] || fail "zocap --t<TAB> (capture, the default) offers: $offered"
[ "$(complete_words zocap capture --format w)" = wsq ] || fail "--format w<TAB> offers: $(complete_words zocap capture --format w)"
[ "$(complete_words zocap convert a.png b.fir --iso-image '')" = $'raw\nwsq' ] || fail "--iso-image <TAB> offers: $(complete_words zocap convert a.png b.fir --iso-image '')"
[ -z "$(complete_words zocap capture --touches '')" ] || fail "--touches <TAB> offers: $(complete_words zocap capture --touches '')"
offered=$(complete_words zocap trace-summary --)
[ "$offered" = $'--json\n--help' ] || fail "zocap trace-summary --<TAB> offers: $offered"

# What each command's help lists is what the completion offers for it.
for command in $commands; do
  listed=$("$tool" "$command" --help | sed -n '/^options:/,/^$/p' | grep -o '^  \(-h, \)\?--[a-z0-9-]*' | sed 's/.*\(--[a-z0-9-]*\)$/\1/' | sort -u)
  offered=$(complete_words zocap "$command" -- | sort -u)
  [ "$listed" = "$offered" ] || fail "$command: help lists [$(echo $listed)], completion offers [$(echo $offered)]"
done

[ "$failures" -eq 0 ] && echo "manual page and completion: all checks passed"
exit $((failures > 0))
