# cmake --install lays out a program folder at the prefix: both programs, the scripts beside them,
# assets/ and a first settings.ini. The folder must stay writable by its user (settings, documents
# and update packages are written there), so the default prefix is per user.
if(CMAKE_INSTALL_PREFIX_INITIALIZED_TO_DEFAULT)
  set(CMAKE_INSTALL_PREFIX "$ENV{HOME}/.local/share/zav" CACHE PATH "Program folder to install into" FORCE)
endif()
option(ZAV_INSTALL_DESKTOP_ENTRY "Install a desktop menu entry for the launcher" ON)

install(TARGETS zav RUNTIME DESTINATION .)
if(TARGET update)
  install(TARGETS update RUNTIME DESTINATION .)
endif()
foreach(script launcher/print/pdf updater/install/unzip.sh)
  if(EXISTS ${CMAKE_SOURCE_DIR}/${script})
    install(PROGRAMS ${CMAKE_SOURCE_DIR}/${script} DESTINATION .)
  endif()
endforeach()
install(DIRECTORY ${CMAKE_SOURCE_DIR}/assets/ DESTINATION assets)

# A settings file with this build's version, unless the folder already has one (a reinstall keeps the
# user's window size, and an update package brings its own version).
install(CODE "
  set(folder \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
  if(NOT EXISTS \"\${folder}/settings.ini\")
    file(WRITE \"\${folder}/settings.ini\"
      \"[program]\\nversion_major=${PROJECT_VERSION_MAJOR}\\nversion_minor=${PROJECT_VERSION_MINOR}\\n\")
  endif()
")

# The menu entry points at the installed program and its icon by absolute path. It is written into the
# installing user's own menu, so it is a component of its own that the Debian package leaves out.
if(ZAV_INSTALL_DESKTOP_ENTRY)
  install(CODE "
    set(folder \"\${CMAKE_INSTALL_PREFIX}\")
    if(DEFINED ENV{XDG_DATA_HOME} AND NOT \"\$ENV{XDG_DATA_HOME}\" STREQUAL \"\")
      set(data_home \"\$ENV{XDG_DATA_HOME}\")
    else()
      set(data_home \"\$ENV{HOME}/.local/share\")
    endif()
    file(READ \"${CMAKE_SOURCE_DIR}/assets/zav.desktop\" entry)
    string(REGEX REPLACE \"\\nExec=[^\\n]*\" \"\\nExec=\\\"\${folder}/zav\\\"\" entry \"\${entry}\")
    string(REGEX REPLACE \"\\nIcon=[^\\n]*\" \"\\nIcon=\${folder}/assets/zav.svg\" entry \"\${entry}\")
    string(REGEX REPLACE \"\\nTryExec=[^\\n]*\" \"\" entry \"\${entry}\")
    string(APPEND entry \"Path=\${folder}\\nTryExec=\${folder}/zav\\n\")
    set(target \"\$ENV{DESTDIR}\${data_home}/applications/zav.desktop\")
    message(STATUS \"Installing: \${target}\")
    file(WRITE \"\${target}\" \"\${entry}\")
  " COMPONENT user-menu)
endif()
