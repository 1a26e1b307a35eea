# Read by cpack once per package: only the portable zip gets its readme and settings folder.
if(CPACK_GENERATOR STREQUAL "ZIP")
  list(APPEND CPACK_INSTALL_CMAKE_PROJECTS ${CPACK_TUNER_PORTABLE_PROJECT})
endif()
