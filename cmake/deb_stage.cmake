# Run by CPack once it has staged the installed files: adds the files that
# belong to the Debian package only, not to a plain `cmake --install`.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()
set(root ${CPACK_TEMPORARY_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX})
file(MAKE_DIRECTORY ${root}/${CPACK_MIRDAL_DOCDIR} ${root}/share/lintian/overrides)
file(COPY_FILE ${CPACK_MIRDAL_CHANGELOG_GZ} ${root}/${CPACK_MIRDAL_DOCDIR}/changelog.Debian.gz)
file(COPY_FILE ${CPACK_MIRDAL_LINTIAN_OVERRIDES} ${root}/share/lintian/overrides/mirdal)
