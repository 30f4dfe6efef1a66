# The list of MATLAB's export names, platform/matlab_api.tsv (its header says what each column
# means), read for the Windows build and its tests. Usable from the project and from scripts run
# with cmake -P.
#
# ftbridge_read_matlab_api()
#   Reads the list and refuses, with the row named, a row that is not five tab-separated fields,
#   a call given twice, an unknown library or a called value other than yes or no. Sets in the
#   caller's scope:
#     FTBRIDGE_MATLAB_LIBRARIES             libmx libmex libut
#     FTBRIDGE_MATLAB_<library>_CALLS       the calls of one library, in the list's order
#     FTBRIDGE_MATLAB_<call>_EXPORTED       the name MATLAB's DLL exports
#     FTBRIDGE_MATLAB_<call>_LIBRARY        libmx, libmex or libut
#     FTBRIDGE_MATLAB_<call>_CALLED         yes or no
#     FTBRIDGE_MATLAB_<call>_SOURCE         where the name comes from
#     FTBRIDGE_MATLAB_CALLED_EXPORTS        <library>.dll:<exported> of every row marked called
#   In a project, a change of the list configures the build again.
#
# ftbridge_matlab_name_map(<file>)
#   Writes the header that renames, with #define, each call whose exported name differs.
#
# ftbridge_matlab_import_def(<library> <file>)
#   Writes the module-definition file of one library: every exported name the list gives it.

cmake_policy(VERSION 3.22)

include("${CMAKE_CURRENT_LIST_DIR}/TableRows.cmake")

set(FTBRIDGE_MATLAB_API_LIST "${CMAKE_CURRENT_LIST_DIR}/../platform/matlab_api.tsv")
get_filename_component(FTBRIDGE_MATLAB_API_LIST "${FTBRIDGE_MATLAB_API_LIST}" ABSOLUTE)

macro(ftbridge_read_matlab_api)
  set(FTBRIDGE_MATLAB_LIBRARIES libmx libmex libut)
  set(FTBRIDGE_MATLAB_CALLED_EXPORTS "")
  foreach(_library ${FTBRIDGE_MATLAB_LIBRARIES})
    set(FTBRIDGE_MATLAB_${_library}_CALLS "")
  endforeach()
  ftbridge_table_rows("${FTBRIDGE_MATLAB_API_LIST}" _rows call library exported called source)
  foreach(_line IN LISTS _rows)
    string(REPLACE "\t" ";" _fields "${_line}")
    list(LENGTH _fields _count)
    if(NOT _count EQUAL 5)
      message(FATAL_ERROR "${FTBRIDGE_MATLAB_API_LIST}: '${_line}' is not five tab-separated fields")
    endif()
    list(GET _fields 0 _call)
    list(GET _fields 1 _library)
    list(GET _fields 2 _exported)
    list(GET _fields 3 _called)
    list(GET _fields 4 _source)
    if(NOT _library IN_LIST FTBRIDGE_MATLAB_LIBRARIES OR NOT _called MATCHES "^(yes|no)$"
       OR DEFINED FTBRIDGE_MATLAB_${_call}_EXPORTED)
      message(FATAL_ERROR "${FTBRIDGE_MATLAB_API_LIST}: row '${_line}': a call listed twice, a "
                          "library other than ${FTBRIDGE_MATLAB_LIBRARIES} or called not yes/no")
    endif()
    list(APPEND FTBRIDGE_MATLAB_${_library}_CALLS ${_call})
    set(FTBRIDGE_MATLAB_${_call}_EXPORTED "${_exported}")
    set(FTBRIDGE_MATLAB_${_call}_LIBRARY "${_library}")
    set(FTBRIDGE_MATLAB_${_call}_CALLED "${_called}")
    set(FTBRIDGE_MATLAB_${_call}_SOURCE "${_source}")
    if(_called STREQUAL "yes")
      list(APPEND FTBRIDGE_MATLAB_CALLED_EXPORTS "${_library}.dll:${_exported}")
    endif()
  endforeach()
  if(CMAKE_PROJECT_NAME)
    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                 "${FTBRIDGE_MATLAB_API_LIST}")
  endif()
endmacro()

function(ftbridge_matlab_name_map file)
  set(text "/* Generated from platform/matlab_api.tsv: the calls MATLAB exports under names of their own. */\n")
  foreach(library ${FTBRIDGE_MATLAB_LIBRARIES})
    foreach(call ${FTBRIDGE_MATLAB_${library}_CALLS})
      if(NOT FTBRIDGE_MATLAB_${call}_EXPORTED STREQUAL call)
        string(APPEND text "#define ${call} ${FTBRIDGE_MATLAB_${call}_EXPORTED}\n")
      endif()
    endforeach()
  endforeach()
  file(CONFIGURE OUTPUT "${file}" CONTENT "${text}")
endfunction()

function(ftbridge_matlab_import_def library file)
  set(text "; Generated from platform/matlab_api.tsv: what MATLAB's ${library}.dll exports, as far as the list knows it.\nLIBRARY ${library}.dll\nEXPORTS\n")
  foreach(call ${FTBRIDGE_MATLAB_${library}_CALLS})
    string(APPEND text "    ${FTBRIDGE_MATLAB_${call}_EXPORTED}\n")
  endforeach()
  file(CONFIGURE OUTPUT "${file}" CONTENT "${text}")
endfunction()

# ftbridge_imported_names(<objdump -p text> <names variable> <dlls variable>)
#   What a Windows DLL imports, from objdump's import tables: <dll>:<name> for every name (the
#   DLL's name in lower case) and the DLLs, lower case.
function(ftbridge_imported_names dump names_variable dlls_variable)
  string(REPLACE ";" "," dump "${dump}")
  string(REPLACE "\n" ";" lines "${dump}")
  set(names "")
  set(dlls "")
  set(dll "")
  foreach(line IN LISTS lines)
    if(line MATCHES "DLL Name: (.+)$")
      string(STRIP "${CMAKE_MATCH_1}" dll)
      string(TOLOWER "${dll}" dll)
      list(APPEND dlls "${dll}")
    elseif(dll AND line MATCHES "^\t[0-9a-f]+\t +[0-9]+  ([A-Za-z_0-9@?$]+)")
      list(APPEND names "${dll}:${CMAKE_MATCH_1}")
    elseif(line STREQUAL "")
      set(dll "")
    endif()
  endforeach()
  set(${names_variable} "${names}" PARENT_SCOPE)
  set(${dlls_variable} "${dlls}" PARENT_SCOPE)
endfunction()
