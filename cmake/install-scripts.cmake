# Run by the install: writes the GNOME Files scripts that the build made
# (LANGSWAP_SCRIPT_NAMES, in LANGSWAP_SCRIPTS) into
# LANGSWAP_SCRIPTS_DESTINATION, runnable, each with the folder where this
# install puts the programs: LANGSWAP_BINDIR under the install's own prefix,
# which `cmake --install --prefix` sets, and so only the install knows it.
# They join the install's list of files.
if(IS_ABSOLUTE "${LANGSWAP_BINDIR}")
  set(bindir "${LANGSWAP_BINDIR}")
else()
  set(bindir "${CMAKE_INSTALL_PREFIX}/${LANGSWAP_BINDIR}")
endif()
# The scripts hold it between single quotes.
string(REPLACE "'" "'\\''" bindir "${bindir}")
set(destination "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${LANGSWAP_SCRIPTS_DESTINATION}")
file(MAKE_DIRECTORY "${destination}")
foreach(name IN LISTS LANGSWAP_SCRIPT_NAMES)
  file(READ "${LANGSWAP_SCRIPTS}/${name}" text)
  string(REPLACE "@LANGSWAP_SCRIPT_BINDIR@" "${bindir}" text "${text}")
  message(STATUS "Installing: ${destination}/${name}")
  file(WRITE "${destination}/${name}" "${text}")
  file(CHMOD "${destination}/${name}" FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
       GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${destination}/${name}")
endforeach()
