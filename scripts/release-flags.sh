# Sourced by scripts/package.sh and scripts/test.sh: the cmake arguments of a
# release build (RelWithDebInfo, position-independent, with every hardening
# flag Debian's dpkg-buildflags gives: fortified calls, stack protector, full
# RELRO with immediate binding). The test command's normal build uses the
# same, so the packaging build that follows it finds nearly every object in
# ccache (only the files that read the service hosts differ).
# Sets the array RELEASE_CMAKE_ARGS.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
release_flag() { dpkg-buildflags --get "$1"; }
RELEASE_CPPFLAGS="$(release_flag CPPFLAGS)"
RELEASE_LDFLAGS="$(release_flag LDFLAGS)"
RELEASE_CMAKE_ARGS=(
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_POSITION_INDEPENDENT_CODE=ON
  -DCMAKE_C_FLAGS="$(release_flag CFLAGS) $RELEASE_CPPFLAGS"
  -DCMAKE_CXX_FLAGS="$(release_flag CXXFLAGS) $RELEASE_CPPFLAGS"
  -DCMAKE_EXE_LINKER_FLAGS="$RELEASE_LDFLAGS" -DCMAKE_SHARED_LINKER_FLAGS="$RELEASE_LDFLAGS"
  -DCMAKE_MODULE_LINKER_FLAGS="$RELEASE_LDFLAGS"
)
