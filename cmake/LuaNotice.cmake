# The licence notice of the Lua library compiled into the module, which goes
# with the module wherever it goes: beside it in the build folder, in the
# installed plug-in folder and in the zip, as Lua-COPYRIGHT.txt.
#
# The notice is GLYPHTROVE_LUA_NOTICE_SOURCE: the release folder's COPYRIGHT
# (cmake/Lua50Release.cmake refuses a folder without one), or lua50/README
# for the project's own library. Its text is taken unchanged; its lines end
# in CR LF, so that every Windows editor shows them as lines (Notepad before
# Windows 10 shows a file with bare LF as one long line).
#
# Sets, for the rest of the project:
#   GLYPHTROVE_LUA_NOTICE_NAME   the file's name, Lua-COPYRIGHT.txt
#   GLYPHTROVE_LUA_NOTICE        the file, written into the build's plugin/ folder
#   GLYPHTROVE_LUA_COPYRIGHT     the notice's copyright line as it stands there
#                                ("Copyright (C) 2003-2004 Tecgraf, PUC-Rio."),
#                                for the help page

set(GLYPHTROVE_LUA_NOTICE_NAME Lua-COPYRIGHT.txt)
set(GLYPHTROVE_LUA_NOTICE ${PROJECT_BINARY_DIR}/plugin/${GLYPHTROVE_LUA_NOTICE_NAME})
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${GLYPHTROVE_LUA_NOTICE_SOURCE})
file(READ "${GLYPHTROVE_LUA_NOTICE_SOURCE}" _notice)

# The first line that begins "Copyright (C)", without the space around it.
if(NOT _notice MATCHES "(^|\n)[ \t]*(Copyright \\([Cc]\\) [^\r\n]*)")
  message(FATAL_ERROR "${GLYPHTROVE_LUA_NOTICE_SOURCE} holds no copyright line (a line that begins "
                      "\"Copyright (C)\"): it is not Lua's licence notice.")
endif()
string(STRIP "${CMAKE_MATCH_2}" GLYPHTROVE_LUA_COPYRIGHT)

# file(READ) has read each CR LF as LF already.
string(REPLACE "\n" "\r\n" _notice "${_notice}")
# Rewritten only when it changes, like a configured file (compared as hex:
# file(READ) would drop the CRs of the file written before).
string(HEX "${_notice}" _notice_hex)
set(_written_hex "")
if(EXISTS "${GLYPHTROVE_LUA_NOTICE}")
  file(READ "${GLYPHTROVE_LUA_NOTICE}" _written_hex HEX)
endif()
if(NOT _written_hex STREQUAL _notice_hex)
  file(WRITE "${GLYPHTROVE_LUA_NOTICE}" "${_notice}")
endif()
