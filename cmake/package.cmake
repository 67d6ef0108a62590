# A Debian package of what `cmake --install` puts under a prefix: in
# build/host, `cpack -G DEB` makes qelp32_VERSION_ARCH.deb with
# /usr/bin/qelp-pack, /usr/share/qelp32/qelp32.exe and the manual.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qelp32)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "self-extracting ZIP packages for 32-bit Windows")
set(CPACK_PACKAGE_DESCRIPTION "qelp-pack makes, lists, checks and tests self-extracting packages: the
qelp32 stub (a 38,400-byte Win32 program), a package header and a plain
ZIP archive that the stub and ordinary ZIP tools read. It can give a
package its own icon, version information and execution level, and sign
it with Authenticode through osslsigncode.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Qelp32 developers")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The libraries it links, as dpkg-shlibdeps finds them; osslsigncode only for signing.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS osslsigncode)
include(CPack)
