# Run by `cmake --install`: the manual pages and the nightly job's files
# name the installed files, so the prefix chosen at install time (--prefix,
# PREFIX) is written into them: @PREFIX@, @BINDIR@ and @SYSCONFDIR@ (/etc
# for the prefix /usr, else PREFIX/etc). QFN_MAN_SOURCE, QFN_NIGHTLY_SOURCE,
# QFN_STAGING, QFN_MAN_DIR and QFN_EXAMPLES_DIR are set by the install rule
# that runs this. Each install writes its files into a directory of its own
# (named by its destination), so that installs running at once (the tests)
# do not meet.
string(RANDOM LENGTH 12 salt)
string(SHA1 run "$ENV{DESTDIR}|${CMAKE_INSTALL_PREFIX}|${salt}")
set(staged "${QFN_STAGING}/${run}")
if(CMAKE_INSTALL_PREFIX STREQUAL "/usr")
  set(sysconfdir "/etc")
else()
  set(sysconfdir "${CMAKE_INSTALL_PREFIX}/etc")
endif()
# A macro, not a function: file(INSTALL) records each file in the install
# manifest (install_manifest.txt, which make uninstall reads) in the
# caller's scope. Only the three names are replaced: the pages also name
# the board's @PAUSE@ code.
macro(install_prefixed source name destination)
  file(READ "${source}" text)
  string(REPLACE "@PREFIX@" "${CMAKE_INSTALL_PREFIX}" text "${text}")
  string(REPLACE "@BINDIR@" "${CMAKE_INSTALL_PREFIX}/bin" text "${text}")
  string(REPLACE "@SYSCONFDIR@" "${sysconfdir}" text "${text}")
  file(WRITE "${staged}/${name}" "${text}")
  file(INSTALL "${staged}/${name}" DESTINATION "${destination}" ${ARGN})
endmacro()
set(readable OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
set(runnable ${readable} OWNER_EXECUTE GROUP_EXECUTE WORLD_EXECUTE)
foreach(page rnkshr.1 vell.1 qfncmd.1 rnkshr.cfg.5 rnkshr-nightly.8)
  string(REGEX REPLACE ".*\\." "" section "${page}")
  install_prefixed("${QFN_MAN_SOURCE}/${page}.in" "${page}" "${CMAKE_INSTALL_PREFIX}/${QFN_MAN_DIR}/man${section}"
                   PERMISSIONS ${readable})
endforeach()
install_prefixed("${QFN_NIGHTLY_SOURCE}/rnkshr-nightly.in" rnkshr-nightly "${CMAKE_INSTALL_PREFIX}/bin"
                 PERMISSIONS ${runnable})
foreach(unit rnkshr@.service rnkshr@.timer)
  set(source "${QFN_NIGHTLY_SOURCE}/${unit}")
  if(EXISTS "${source}.in")
    set(source "${source}.in")
  endif()
  install_prefixed("${source}" "${unit}" "${CMAKE_INSTALL_PREFIX}/lib/systemd/system" PERMISSIONS ${readable})
endforeach()
install_prefixed("${QFN_NIGHTLY_SOURCE}/cron.d-rnkshr.in" cron.d-rnkshr "${CMAKE_INSTALL_PREFIX}/${QFN_EXAMPLES_DIR}"
                 PERMISSIONS ${readable})
# The settings are the sysop's: an install over an earlier one (an upgrade)
# keeps them, and leaves them out of its manifest.
if(NOT EXISTS "$ENV{DESTDIR}${sysconfdir}/default/rnkshr")
  install_prefixed("${QFN_NIGHTLY_SOURCE}/rnkshr.default.in" rnkshr "${sysconfdir}/default" PERMISSIONS ${readable})
endif()
file(REMOVE_RECURSE "${staged}")
