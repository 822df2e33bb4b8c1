# Read by cpack for each generator it runs (CPACK_PROJECT_CONFIG_FILE).
if(CPACK_GENERATOR STREQUAL "DEB"
   AND NOT CPACK_ZIRIRED_BUILD_PREFIX STREQUAL CPACK_PACKAGING_INSTALL_PREFIX)
  message(FATAL_ERROR
    "This build was configured for the prefix ${CPACK_ZIRIRED_BUILD_PREFIX}, the package "
    "installs into ${CPACK_PACKAGING_INSTALL_PREFIX}: the program would not know it is "
    "installed. Configure with -DCMAKE_INSTALL_PREFIX=${CPACK_PACKAGING_INSTALL_PREFIX} "
    "(scripts/package does).")
endif()
