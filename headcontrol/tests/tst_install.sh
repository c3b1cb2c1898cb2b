#!/bin/sh
# The installed head libraries as a host meets them: the build tree is installed into a scratch
# prefix, and hosts are built against the installed tree only (pkg-config, and the CMake package
# from a tree staged with DESTDIR) and run without LD_LIBRARY_PATH. readelf checks each
# library's SONAME and that its run path is $ORIGIN-relative, nothing of the build tree.
#
# Environment (set by headcontrol/tests/CMakeLists.txt):
#   BUILD_DIR, WORK_DIR, TESTS_DIR, CMAKE, GENERATOR, BUILD_TYPE, LIBDIR (relative to the prefix),
#   BINDIR, CC, CXX, C_FLAGS, CXX_FLAGS, EXE_LINKER_FLAGS,
#   LIBRARIES: "file-name:version:soversion ..." of every installed shared library,
#   VANTORCONTROL_VERSION, TRELIX_VERSION, VANTORSETTINGS_VERSION.
# The work folder is kept when the test fails.
set -eu

fail() {
    echo "FAIL: $*" >&2
    echo "(work folder kept: $WORK_DIR)" >&2
    exit 1
}
step() { echo "--- $*"; }

unset LD_LIBRARY_PATH
rm -rf "$WORK_DIR"
mkdir -p "$WORK_DIR"
# The control library may look for its files in the user's folders; keep them here.
export HOME="$WORK_DIR/home"
export XDG_CONFIG_HOME="$HOME/.config"
mkdir -p "$HOME"

prefix="$WORK_DIR/prefix"
step "cmake --install into $prefix"
"$CMAKE" --install "$BUILD_DIR" --prefix "$prefix" >"$WORK_DIR/install.log" || fail "cmake --install (see $WORK_DIR/install.log)"
libdir="$prefix/$LIBDIR"

# readelf's value of one dynamic entry (SONAME, RUNPATH, RPATH), or nothing.
dynamic() {
    readelf -d "$2" | sed -n "s/.*($1).*\[\(.*\)\]\$/\1/p"
}

step "installed libraries: SONAME, RUNPATH, links"
for entry in $LIBRARIES; do
    name=${entry%%:*}
    rest=${entry#*:}
    version=${rest%%:*}
    soversion=${rest#*:}
    real="$libdir/$name.so.$version"
    [ -f "$real" ] && [ ! -L "$real" ] || fail "$real is not installed"
    [ "$(readlink "$libdir/$name.so.$soversion")" = "$name.so.$version" ] || fail "$name.so.$soversion does not lead to $name.so.$version"
    [ "$(readlink "$libdir/$name.so")" = "$name.so.$soversion" ] || fail "$name.so does not lead to $name.so.$soversion"
    soname=$(dynamic SONAME "$real")
    runpath=$(dynamic RUNPATH "$real")
    rpath=$(dynamic RPATH "$real")
    echo "$name.so.$version: SONAME $soname, RUNPATH $runpath"
    [ "$soname" = "$name.so.$soversion" ] || fail "$name: SONAME '$soname', expected $name.so.$soversion"
    [ "$runpath" = '$ORIGIN' ] || fail "$name: RUNPATH '$runpath', expected \$ORIGIN"
    [ -z "$rpath" ] || fail "$name: an RPATH '$rpath' besides the RUNPATH"
done
# The control library needs its siblings by their SONAMEs.
needed=$(readelf -d "$libdir/libVANTORcontrol.so.$VANTORCONTROL_VERSION" | sed -n 's/.*(NEEDED).*\[\(.*\)\]$/\1/p' | tr '\n' ' ')
for sibling in libTrelix.so.${TRELIX_VERSION%%.*} libVANTORsettings.so.${VANTORSETTINGS_VERSION%%.*} libheadplatform.so.1; do
    case " $needed" in
        *" $sibling "*) ;;
        *) fail "libVANTORcontrol needs '$needed', not $sibling" ;;
    esac
done
program_runpath=$(dynamic RUNPATH "$prefix/$BINDIR/bustrace")
echo "bustrace: RUNPATH $program_runpath"
case "$program_runpath" in
    '$ORIGIN/'*) ;;
    *) fail "bustrace: RUNPATH '$program_runpath' is not \$ORIGIN-relative" ;;
esac

# Every head library a program loads comes from the prefix (ldd resolves as the loader does).
loads_from_prefix() {
    ldd "$1" >"$WORK_DIR/ldd.txt" || fail "ldd $1"
    for library in libVANTORcontrol libTrelix libVANTORsettings libheadplatform; do
        path=$(sed -n "s/^[[:space:]]*$library\.so\.[0-9]* => \(.*\) (0x.*/\1/p" "$WORK_DIR/ldd.txt")
        [ -n "$path" ] || continue
        [ "$(cd "$(dirname "$path")" && pwd -P)" = "$(cd "$2" && pwd -P)" ] || fail "$1 loads $library from $path"
    done
    ! grep -q "not found" "$WORK_DIR/ldd.txt" || fail "$1: $(grep "not found" "$WORK_DIR/ldd.txt")"
}
loads_from_prefix "$prefix/$BINDIR/bustrace" "$libdir"

step "pkg-config host"
export PKG_CONFIG_PATH="$libdir/pkgconfig"
[ "$(pkg-config --modversion VANTORcontrol)" = "$VANTORCONTROL_VERSION" ] || fail "pkg-config --modversion: $(pkg-config --modversion VANTORcontrol)"
pkg_libdir=$(pkg-config --variable=libdir VANTORcontrol)
mkdir "$WORK_DIR/pc_host"
cp "$TESTS_DIR/c_host.c" "$TESTS_DIR/c_hostsupport.h" "$WORK_DIR/pc_host/"
# A host in another prefix names the library folder as its run path; the libraries find their
# siblings themselves.
# shellcheck disable=SC2046,SC2086
"$CC" $C_FLAGS -std=c99 -D_POSIX_C_SOURCE=200809L -Wall -Werror -o "$WORK_DIR/pc_host/c_host" "$WORK_DIR/pc_host/c_host.c" \
    $(pkg-config --cflags --libs VANTORcontrol) "-Wl,-rpath,$pkg_libdir" $EXE_LINKER_FLAGS ||
    fail "building the C host with pkg-config"
loads_from_prefix "$WORK_DIR/pc_host/c_host" "$libdir"
(cd "$WORK_DIR/pc_host" && ./c_host --expect-failure -V) >"$WORK_DIR/pc_host/output.txt" 2>&1 ||
    fail "the pkg-config C host: $(cat "$WORK_DIR/pc_host/output.txt")"
cat "$WORK_DIR/pc_host/output.txt"
grep -qx "VANTORcontrol library $VANTORCONTROL_VERSION" "$WORK_DIR/pc_host/output.txt" ||
    fail "the C host's library does not report $VANTORCONTROL_VERSION"

step "CMake package host, from a tree staged with DESTDIR"
stage="$WORK_DIR/stage"
DESTDIR="$stage" "$CMAKE" --install "$BUILD_DIR" --prefix /opt/vantorhead >"$WORK_DIR/stage.log" ||
    fail "cmake --install with DESTDIR (see $WORK_DIR/stage.log)"
staged="$stage/opt/vantorhead"
host="$WORK_DIR/cmake_host"
cp -R "$TESTS_DIR/installed_host" "$host"
(cd "$staged/include/vantor" && find . -name '*.h' | sort | sed 's|^\./\(.*\)|#include "\1"|') >"$host/every_header.cpp"
[ -s "$host/every_header.cpp" ] || fail "no class headers installed"
"$CMAKE" -S "$host" -B "$host/build" -G "$GENERATOR" -DCMAKE_BUILD_TYPE="$BUILD_TYPE" \
    -DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CXX" \
    -DCMAKE_C_FLAGS="$C_FLAGS" -DCMAKE_CXX_FLAGS="$CXX_FLAGS" -DCMAKE_EXE_LINKER_FLAGS="$EXE_LINKER_FLAGS" \
    -DCMAKE_PREFIX_PATH="$staged" \
    -DTRELIX_EXPECTED="$TRELIX_VERSION" -DVANTORSETTINGS_EXPECTED="$VANTORSETTINGS_VERSION" \
    >"$host/configure.log" 2>&1 || fail "configuring the CMake host: $(cat "$host/configure.log")"
"$CMAKE" --build "$host/build" >"$host/build.log" 2>&1 || fail "building the CMake host: $(cat "$host/build.log")"
for program in c_host_package class_host; do
    loads_from_prefix "$host/build/$program" "$staged/$LIBDIR"
    (cd "$host" && "$host/build/$program") >"$host/$program.txt" 2>&1 || fail "$program: $(cat "$host/$program.txt")"
    cat "$host/$program.txt"
done

rm -rf "$WORK_DIR"
echo "installed tree usable"
