# Run by `cmake --install`: the manual pages name the installed files, so
# the prefix chosen at install time (--prefix, PREFIX) is written into them.
# QFN_MAN_SOURCE, QFN_MAN_BUILD and QFN_MAN_DIR are set by the install rule
# that runs this. Each install writes its pages into a directory of its own
# (named by its destination), so that installs running at once (the tests)
# do not meet.
string(RANDOM LENGTH 12 salt)
string(SHA1 run "$ENV{DESTDIR}|${CMAKE_INSTALL_PREFIX}|${salt}")
set(staged "${QFN_MAN_BUILD}/${run}")
foreach(page rnkshr.1 vell.1 qfncmd.1 rnkshr.cfg.5)
  string(REGEX REPLACE ".*\\." "" section "${page}")
  # Only @PREFIX@ is replaced: the pages also name the board's @PAUSE@ code.
  file(READ "${QFN_MAN_SOURCE}/${page}.in" text)
  string(REPLACE "@PREFIX@" "${CMAKE_INSTALL_PREFIX}" text "${text}")
  file(WRITE "${staged}/${page}" "${text}")
  file(INSTALL "${staged}/${page}"
       DESTINATION "${CMAKE_INSTALL_PREFIX}/${QFN_MAN_DIR}/man${section}"
       PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endforeach()
file(REMOVE_RECURSE "${staged}")
