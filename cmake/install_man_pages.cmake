# Run by `cmake --install`: the manual pages name the installed files, so
# the prefix chosen at install time (--prefix, PREFIX) is written into them.
# QFN_MAN_SOURCE and QFN_MAN_BUILD are set by the install rule that runs this.
foreach(page rnkshr.1 vell.1 qfncmd.1 rnkshr.cfg.5)
  string(REGEX REPLACE ".*\\." "" section "${page}")
  set(PREFIX "${CMAKE_INSTALL_PREFIX}")
  configure_file("${QFN_MAN_SOURCE}/${page}.in" "${QFN_MAN_BUILD}/${page}" @ONLY)
  file(INSTALL "${QFN_MAN_BUILD}/${page}"
       DESTINATION "${CMAKE_INSTALL_PREFIX}/${QFN_MAN_DIR}/man${section}"
       PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
