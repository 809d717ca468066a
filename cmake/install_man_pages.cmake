# Run by `cmake --install`: the manual pages and the cron examples name the
# installed files, so the prefix chosen at install time (--prefix, PREFIX)
# is written into them. QFN_MAN_SOURCE, QFN_EXAMPLES_SOURCE, QFN_MAN_BUILD,
# QFN_MAN_DIR and QFN_EXAMPLES_DIR are set by the install rule that runs
# this. Each install writes its pages into a directory of its own
# (named by its destination), so that installs running at once (the tests)
# do not meet.
string(RANDOM LENGTH 12 salt)
string(SHA1 run "$ENV{DESTDIR}|${CMAKE_INSTALL_PREFIX}|${salt}")
set(staged "${QFN_MAN_BUILD}/${run}")
# Only @PREFIX@ is replaced: the pages also name the board's @PAUSE@ code.
function(install_prefixed source name destination)
  file(READ "${source}" text)
  string(REPLACE "@PREFIX@" "${CMAKE_INSTALL_PREFIX}" text "${text}")
  file(WRITE "${staged}/${name}" "${text}")
  file(INSTALL "${staged}/${name}" DESTINATION "${CMAKE_INSTALL_PREFIX}/${destination}" ${ARGN})
endfunction()
set(readable OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
foreach(page rnkshr.1 vell.1 qfncmd.1 rnkshr.cfg.5)
  string(REGEX REPLACE ".*\\." "" section "${page}")
  install_prefixed("${QFN_MAN_SOURCE}/${page}.in" "${page}" "${QFN_MAN_DIR}/man${section}" PERMISSIONS ${readable})
endforeach()
install_prefixed("${QFN_EXAMPLES_SOURCE}/rnkshr-nightly.in" rnkshr-nightly "${QFN_EXAMPLES_DIR}"
                 PERMISSIONS ${readable} OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
install_prefixed("${QFN_EXAMPLES_SOURCE}/cron.d-rnkshr.in" cron.d-rnkshr "${QFN_EXAMPLES_DIR}" PERMISSIONS ${readable})
file(REMOVE_RECURSE "${staged}")
