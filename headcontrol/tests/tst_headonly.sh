#!/bin/sh
# The head software alone (STUDIO_HEAD_ONLY), for hosts that need only the control library:
# configured in a scratch folder with Qt unfindable, it configures without Spindora and builds.
#
# Environment (set by headcontrol/tests/CMakeLists.txt): SOURCE_DIR, WORK_DIR, CMAKE, GENERATOR,
# BUILD_TYPE, CC, CXX, C_FLAGS, CXX_FLAGS, EXE_LINKER_FLAGS, SHARED_LINKER_FLAGS, WARNINGS_AS_ERRORS.
# The work folder is kept when the test fails.
set -eu

fail() {
    echo "FAIL: $*" >&2
    echo "(work folder kept: $WORK_DIR)" >&2
    exit 1
}

rm -rf "$WORK_DIR"
mkdir -p "$WORK_DIR"
build="$WORK_DIR/build"

# Qt and the image libraries cannot be found: a find_package of any of them fails the configure.
"$CMAKE" -S "$SOURCE_DIR" -B "$build" -G "$GENERATOR" -DCMAKE_BUILD_TYPE="$BUILD_TYPE" \
    -DCMAKE_C_COMPILER="$CC" -DCMAKE_CXX_COMPILER="$CXX" \
    -DCMAKE_C_FLAGS="$C_FLAGS" -DCMAKE_CXX_FLAGS="$CXX_FLAGS" \
    -DCMAKE_EXE_LINKER_FLAGS="$EXE_LINKER_FLAGS" -DCMAKE_SHARED_LINKER_FLAGS="$SHARED_LINKER_FLAGS" \
    -DSTUDIO_WARNINGS_AS_ERRORS="$WARNINGS_AS_ERRORS" \
    -DSTUDIO_HEAD_ONLY=ON -DSTUDIO_BUILD_TESTS=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_Qt5=ON -DCMAKE_DISABLE_FIND_PACKAGE_JPEG=ON -DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON \
    -DCMAKE_DISABLE_FIND_PACKAGE_TIFF=ON -DCMAKE_DISABLE_FIND_PACKAGE_ZLIB=ON -DCMAKE_DISABLE_FIND_PACKAGE_PkgConfig=ON \
    --no-warn-unused-cli >"$WORK_DIR/configure.log" 2>&1 || fail "configure: $(cat "$WORK_DIR/configure.log")"
[ ! -e "$build/spindora" ] || fail "the head-only build configured spindora/"
! grep -q '^Qt5[A-Za-z]*_DIR:' "$build/CMakeCache.txt" || fail "the head-only build looked for Qt: $(grep '^Qt5' "$build/CMakeCache.txt")"

"$CMAKE" --build "$build" -j 2 >"$WORK_DIR/build.log" 2>&1 || fail "build: $(tail -n 40 "$WORK_DIR/build.log")"
for library in headcontrol/libVANTORcontrol.so.1 devicebus/libTrelix.so platform/libheadplatform.so; do
    ls "$build/$library"* >/dev/null 2>&1 || fail "$library was not built"
done

rm -rf "$WORK_DIR"
echo "head software built alone"
