#!/bin/bash
# Builds the Debian package with cpack and checks it: the files a user gets,
# nothing of the repository's own tools, the Debian packages it depends on,
# and that the packaged programs run.
#   package_test.sh CPACK BUILD_DIR OUT_DIR VERSION
# Exits 77 (skipped) when dpkg-deb or dpkg-shlibdeps is missing.
set -u
cpack=$1 build=$2 out=$3 version=$4
for tool in dpkg-deb dpkg-shlibdeps file; do
  command -v $tool >/dev/null ||
    { echo "$tool not found (scripts/setup.sh installs dpkg-dev and file): skipped"; exit 77; }
done
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

rm -rf "$out"
mkdir -p "$out"
(cd "$build" && "$cpack" -G DEB -B "$out") >"$out/cpack.log" 2>&1 || { cat "$out/cpack.log"; echo "FAIL: cpack"; exit 1; }
deb=$out/tessary_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || { cat "$out/cpack.log"; echo "FAIL: no package at $deb"; exit 1; }

# The regular files of the package, without the leading "./".
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\.\//, "", $6); print $6 }' | sort >"$out/files"
id=io.github.tessary.Tessary
for f in usr/bin/tessary usr/bin/tessary-plot usr/share/applications/$id.desktop \
  usr/share/metainfo/$id.metainfo.xml usr/share/man/man1/tessary.1.gz usr/share/man/man1/tessary-plot.1.gz \
  usr/share/icons/hicolor/scalable/apps/tessary.svg usr/share/icons/hicolor/{16x16,22x22,24x24,32x32,48x48,64x64,128x128,256x256}/apps/tessary.png; do
  grep -qx "$f" "$out/files" || fail "the package lacks /$f"
done
# Only the two programs go on the path: no icon tool, screen grabber or test.
extra=$(grep '^usr/bin/' "$out/files" | grep -vx -e usr/bin/tessary -e usr/bin/tessary-plot)
[ -z "$extra" ] || fail "the package installs more programs: $extra"
outside=$(grep -v -e '^usr/bin/' -e '^usr/share/' "$out/files")
[ -z "$outside" ] || fail "the package puts files outside /usr/bin and /usr/share: $outside"

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = tessary ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Section)" = science ] || fail "Section is '$(field Section)'"
[ -n "$(field Maintainer)" ] && [ -n "$(field Homepage)" ] || fail "Maintainer or Homepage missing"
field Description | sed -n 2p | grep -q 'measured signals' || fail "the long description is not the README's"
# dpkg-shlibdeps names the packages of what the binaries link.
depends=$(field Depends)
for p in libqt6widgets6 libqt6gui6 libqt6core6 libfreetype6 zlib1g libc6 libstdc++6; do
  case ", $depends," in *", $p "*|*", $p,"*) ;; *) fail "Depends lacks $p: $depends" ;; esac
done

# The packaged programs run from where the package puts them.
root=$out/root
dpkg-deb -x "$deb" "$root"
for prog in tessary tessary-plot; do
  got=$(QT_QPA_PLATFORM=no-such-platform "$root/usr/bin/$prog" --version 2>&1)
  [ "$got" = "$prog $version" ] || fail "the packaged $prog --version printed '$got'"
  zcat "$root/usr/share/man/man1/$prog.1.gz" | head -1 | grep -q '^\.TH ' || fail "the packaged $prog.1.gz is no manual page"
done
grep -qx "Exec=tessary %f" "$root/usr/share/applications/$id.desktop" || fail "the packaged entry does not run tessary %f"

[ $failures -eq 0 ] && echo "$(basename "$deb") holds the programs, their desktop files and manual pages"
exit $((failures > 0))
