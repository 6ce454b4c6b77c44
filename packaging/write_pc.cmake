# SPDX-License-Identifier: MIT
# Writes varnok.pc at install time, so that its prefix is the one installed into (the
# package's /usr, or the prefix given to cmake --install), under DESTDIR when one is set.
# Expects VARNOK_PC_TEMPLATE, VARNOK_PC_LIBDIR, VARNOK_PC_INCLUDEDIR and VARNOK_PC_VERSION.
set(prefix "${CMAKE_INSTALL_PREFIX}")
set(libdir "${VARNOK_PC_LIBDIR}")
set(includedir "${VARNOK_PC_INCLUDEDIR}")
set(version "${VARNOK_PC_VERSION}")
set(target "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${VARNOK_PC_LIBDIR}/pkgconfig/varnok.pc")
message(STATUS "Installing: ${target}")
configure_file("${VARNOK_PC_TEMPLATE}" "${target}" @ONLY)
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${target}")
