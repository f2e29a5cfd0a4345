#!/bin/sh
# Installs the build into a scratch prefix and checks that the program, its
# desktop entry, metainfo, manual pages and icons land where desktop shells,
# software centres and man look for them.
#   install_test.sh CMAKE BUILD_DIR PREFIX [DESKTOP_FILE_VALIDATE]
# Exits 77 (skipped) after the other checks when no desktop-file-validate is
# given or appstreamcli is not on the path.
set -eu
cmake=$1 build=$2 prefix=$3 validate=${4:-}
status=0
fail() { echo "FAIL: $*" >&2; status=1; }

# Big-endian 32-bit number at byte offset $2 of file $1.
be32() { set -- $(od -An -tu1 -j "$2" -N4 "$1"); echo $(( ($1 << 24) | ($2 << 16) | ($3 << 8) | $4 )); }

rm -rf "$prefix"
"$cmake" --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || { cat "$prefix.log" >&2; fail "cmake --install failed"; exit 1; }

# The desktop entry and the metainfo are named by the AppStream id.
id=io.github.tessary.Tessary
entry=$prefix/share/applications/$id.desktop
[ -f "$entry" ] || { fail "no desktop entry at $entry"; exit 1; }
for line in 'Type=Application' 'Name=Tessary' 'Exec=tessary %f' 'Icon=tessary'; do
  grep -qx "$line" "$entry" || fail "desktop entry lacks $line"
done
grep -q '^Comment=..........' "$entry" || fail "desktop entry has no comment"
categories=$(sed -n 's/^Categories=//p' "$entry")
for c in Science DataVisualization; do
  case ";$categories" in *";$c;"*) ;; *) fail "category $c missing from '$categories'" ;; esac
done
# "Open with" in a file manager offers the program for these types.
types=$(sed -n 's/^MimeType=//p' "$entry")
for t in text/plain text/csv text/tab-separated-values; do
  case ";$types" in *";$t;"*) ;; *) fail "type $t missing from MimeType '$types'" ;; esac
done
metainfo=$prefix/share/metainfo/$id.metainfo.xml
if [ -f "$metainfo" ]; then
  grep -q "<id>$id</id>" "$metainfo" || fail "$metainfo does not carry the id $id"
  grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$metainfo" ||
    fail "$metainfo does not launch $id.desktop"
else
  fail "no metainfo at $metainfo"
fi
for page in tessary tessary-plot; do
  man=$prefix/share/man/man1/$page.1.gz
  [ -f "$man" ] && zcat "$man" | head -1 | grep -q '^\.TH ' || fail "no manual page at $man"
done

# The names the entry uses must resolve in the prefix: the program on its
# bin path and the icon in the hicolor theme.
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
icon_name=$(sed -n 's/^Icon=//p' "$entry")
[ -x "$prefix/bin/$exec_name" ] || fail "$prefix/bin/$exec_name is not an installed program"
hicolor=$prefix/share/icons/hicolor
svg=$hicolor/scalable/apps/$icon_name.svg
if [ -f "$svg" ]; then
  grep -q '<svg ' "$svg" && grep -q '</svg>' "$svg" || fail "$svg is not an SVG document"
else
  fail "no scalable icon at $svg"
fi
for n in 16 22 24 32 48 64 128 256; do
  png=$hicolor/${n}x$n/apps/$icon_name.png
  if [ ! -f "$png" ]; then fail "no icon at $png"; continue; fi
  signature=$(od -An -tx1 -N16 "$png" | tr -d ' \n')
  [ "$signature" = 89504e470d0a1a0a0000000d49484452 ] || { fail "$png does not start with a PNG header"; continue; }
  w=$(be32 "$png" 16) h=$(be32 "$png" 20)
  [ "$w" = "$n" ] && [ "$h" = "$n" ] || fail "$png is ${w}x$h, not ${n}x$n"
done

if [ -z "$validate" ] || ! command -v appstreamcli >/dev/null; then
  [ $status -eq 0 ] || exit 1
  echo "desktop-file-validate or appstreamcli not found (scripts/setup.sh installs desktop-file-utils" \
    "and appstream): skipped"
  exit 77
fi
# Warnings count as failures too: the validator prints nothing for a clean entry.
report=$("$validate" "$entry" 2>&1) || fail "desktop-file-validate rejects the entry"
[ -z "$report" ] || { echo "$report" >&2; fail "desktop-file-validate reports on the entry"; }
# appstreamcli fails on errors and warnings, not on pedantic hints; the tree
# check also finds the desktop entry the metainfo launches. The screenshots'
# addresses are not fetched.
appstreamcli validate --no-net "$metainfo" >"$prefix.appstream" 2>&1 ||
  { cat "$prefix.appstream" >&2; fail "appstreamcli rejects $metainfo"; }
appstreamcli validate-tree --no-net "$prefix" >"$prefix.appstream" 2>&1 ||
  { cat "$prefix.appstream" >&2; fail "appstreamcli rejects the installed tree"; }
[ $status -eq 0 ] && echo "installed layout is complete"
exit $status
