# The rooms of the project, from cmake/rooms.txt: GLYPHTROVE_ROOMS, the
# names in order, and for each NAME GLYPHTROVE_ROOM_<NAME>_FOLDER and
# GLYPHTROVE_ROOM_<NAME>_USES (lint, mutate, coverage).
set(_rooms_file ${CMAKE_CURRENT_LIST_DIR}/rooms.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${_rooms_file})
file(STRINGS ${_rooms_file} _room_lines REGEX "^[^#]")
set(GLYPHTROVE_ROOMS)
foreach(line IN LISTS _room_lines)
  if(NOT line MATCHES "^([a-z0-9]+) +([a-z0-9/]+)( +[a-z ]+)?$")
    message(FATAL_ERROR "cmake/rooms.txt: a line this build cannot read: ${line}")
  endif()
  set(name ${CMAKE_MATCH_1})
  list(APPEND GLYPHTROVE_ROOMS ${name})
  set(GLYPHTROVE_ROOM_${name}_FOLDER ${CMAKE_MATCH_2})
  string(STRIP "${CMAKE_MATCH_3}" uses)
  string(REPLACE " " ";" GLYPHTROVE_ROOM_${name}_USES "${uses}")
endforeach()

# glyphtrove_room(ROOM TEST...): the tests, defined outside ROOM's own test
# folder (a suite across rooms), are ROOM's: label room:ROOM.
function(glyphtrove_room room)
  if(NOT room IN_LIST GLYPHTROVE_ROOMS)
    message(FATAL_ERROR "glyphtrove_room(${room} ...): no such room in cmake/rooms.txt")
  endif()
  set_property(TEST ${ARGN} APPEND PROPERTY LABELS room:${room})
endfunction()

# _glyphtrove_folders(OUT DIR): DIR and every folder added below it.
function(_glyphtrove_folders out dir)
  set(found ${dir})
  get_property(subfolders DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subfolders)
    _glyphtrove_folders(below ${sub})
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# glyphtrove_room_folders(): every test defined in a room's folder, or in
# tests/F where F is the last part of a room's folder, carries room:ROOM
# (the folder's label, which ctest gives each test in it). Called once,
# after every folder is added.
function(glyphtrove_room_folders)
  _glyphtrove_folders(folders ${PROJECT_SOURCE_DIR})
  foreach(room IN LISTS GLYPHTROVE_ROOMS)
    set(folder ${GLYPHTROVE_ROOM_${room}_FOLDER})
    get_filename_component(last ${folder} NAME)
    foreach(dir ${PROJECT_SOURCE_DIR}/${folder} ${PROJECT_SOURCE_DIR}/tests/${last})
      if(dir IN_LIST folders)
        get_property(tests DIRECTORY ${dir} PROPERTY TESTS)
        if(tests)
          set_property(DIRECTORY ${dir} APPEND PROPERTY LABELS room:${room})
        endif()
      endif()
    endforeach()
  endforeach()
endfunction()

# glyphtrove_room_targets(OUT USE): the targets that compile code of the
# rooms marked USE in cmake/rooms.txt (those defined in the room's folder).
function(glyphtrove_room_targets out use)
  _glyphtrove_folders(folders ${PROJECT_SOURCE_DIR})
  set(found)
  foreach(room IN LISTS GLYPHTROVE_ROOMS)
    set(dir ${PROJECT_SOURCE_DIR}/${GLYPHTROVE_ROOM_${room}_FOLDER})
    if(use IN_LIST GLYPHTROVE_ROOM_${room}_USES AND dir IN_LIST folders)
      get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
      foreach(target IN LISTS targets)
        get_target_property(type ${target} TYPE)
        if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
          list(APPEND found ${target})
        endif()
      endforeach()
    endif()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()
