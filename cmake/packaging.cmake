# Install rules and the Debian package.
#
#   cmake --install build --prefix DIR   gives DIR/bin/mirdal and
#                                        DIR/share/man/man1/mirdal.1
#   (cd build && cpack -G DEB)           gives mirdal_VERSION_ARCH.deb, which
#                                        installs the same under /usr
include(GNUInstallDirs)

install(TARGETS mirdal RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/mirdal.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

set(CPACK_PACKAGE_NAME mirdal)
set(CPACK_PACKAGE_VENDOR "mirdal developers")
set(CPACK_PACKAGE_CONTACT "mirdal maintainers <maintainers@users.noreply.c-seed-ac509abe.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "designs microwave transistor oscillators from measured S-parameters")
set(CPACK_PACKAGE_DESCRIPTION [[
mirdal is an interactive console program for RF engineers. From the four
measured scattering parameters of a transistor at one frequency it computes
the stability factor K and the admittance parameters, then designs either a
one-susceptance oscillator with a dielectric resonator (K < 1) or a
three-admittance network (K >= 1). The printed record of each design is
appended to the file PRN in the working directory.]])
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The program links the C++ runtime statically; its only run-time need is
# the C library, which dpkg-shlibdeps names with its version where present.
find_program(MIRDAL_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(MIRDAL_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS libc6)
endif()

include(CPack)
