# Install rules and the Debian package.
#
#   cmake --install build --prefix DIR   gives DIR/bin/mirdal (stripped),
#                                        DIR/share/man/man1/mirdal.1.gz,
#                                        DIR/share/doc/mirdal/copyright,
#                                        DIR/share/doc/mirdal/examples/* and the
#                                        Python module (python/CMakeLists.txt)
#   (cd build && cpack -G DEB)           gives mirdal_VERSION-RELEASE_ARCH.deb,
#                                        which installs the same under /usr,
#                                        with changelog.Debian.gz beside the
#                                        copyright file
#
# scripts/package_check.sh checks both.
include(GNUInstallDirs)

# The build keeps its debugging information; what is installed is stripped,
# as `cmake --install --strip` would do. Set OFF to install the build as it is.
option(MIRDAL_INSTALL_STRIP "Strip the program when installing it" ON)
if(MIRDAL_INSTALL_STRIP)
  install(CODE "set(CMAKE_INSTALL_DO_STRIP TRUE)")
endif()
install(TARGETS mirdal RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Compressed documents, made at build time. gzip -n leaves out the name and
# the time stamp, so the same source gives the same bytes.
find_program(MIRDAL_GZIP gzip REQUIRED)
function(mirdal_gzip source output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${MIRDAL_GZIP} -9 -n -c ${source} > ${output}
    DEPENDS ${source}
    COMMENT "Compressing ${source}" VERBATIM)
endfunction()
set(MIRDAL_MANPAGE_GZ ${PROJECT_BINARY_DIR}/mirdal.1.gz)
set(MIRDAL_CHANGELOG_GZ ${PROJECT_BINARY_DIR}/changelog.Debian.gz)
mirdal_gzip(${PROJECT_SOURCE_DIR}/mirdal.1 ${MIRDAL_MANPAGE_GZ})
mirdal_gzip(${PROJECT_SOURCE_DIR}/debian/changelog ${MIRDAL_CHANGELOG_GZ})
add_custom_target(mirdal_docs ALL DEPENDS ${MIRDAL_MANPAGE_GZ} ${MIRDAL_CHANGELOG_GZ})
install(FILES ${MIRDAL_MANPAGE_GZ} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The copyright file is the LICENSE text under a short header.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE MIRDAL_LICENSE)
string(STRIP "${MIRDAL_LICENSE}" MIRDAL_LICENSE)
configure_file(${PROJECT_SOURCE_DIR}/debian/copyright.in ${PROJECT_BINARY_DIR}/copyright @ONLY)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
install(FILES ${PROJECT_BINARY_DIR}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Every file of examples/, whatever is added there later: the directory is
# read when installing, not when configuring.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# The Debian changelog and the lintian overrides go into the package only,
# added by CPack after it has staged the files installed above.
set(CPACK_MIRDAL_CHANGELOG_GZ ${MIRDAL_CHANGELOG_GZ})
set(CPACK_MIRDAL_LINTIAN_OVERRIDES ${PROJECT_SOURCE_DIR}/debian/lintian-overrides)
set(CPACK_MIRDAL_DOCDIR ${CMAKE_INSTALL_DOCDIR})
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb_stage.cmake)

set(CPACK_PACKAGE_NAME mirdal)
set(CPACK_PACKAGE_VENDOR "the mirdal developers")
set(CPACK_PACKAGE_CONTACT "mirdal maintainers <maintainers@users.noreply.c-seed-ac509abe.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "designs microwave transistor oscillators from measured S-parameters")
set(CPACK_PACKAGE_DESCRIPTION [[
mirdal is an interactive console program for RF engineers. From the four
measured scattering parameters of a transistor at one frequency it computes
the stability factor K and the admittance parameters, then designs either a
one-susceptance oscillator with a dielectric resonator (K < 1) or a
three-admittance network (K >= 1). The printed record of each design is
appended to the file PRN in the working directory.]])
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The package's own revision: the version of debian/changelog's first entry
# is PROJECT_VERSION-CPACK_DEBIAN_PACKAGE_RELEASE.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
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

# The Python module inside the package needs the interpreter it was built
# for; numpy (which it imports) and scikit-rf (which it hands Networks to)
# are recommended, as the program itself needs neither.
if(MIRDAL_PYTHON)
  set(mirdal_python_depends "python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR})")
  if(CPACK_DEBIAN_PACKAGE_DEPENDS)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", ${mirdal_python_depends}")
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS ${mirdal_python_depends})
  endif()
  set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "python3-numpy, python3-scikit-rf")
endif()

include(CPack)
