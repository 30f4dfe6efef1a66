# The table of the commands, commands.tsv at the top of the tree (its header says what each column
# means), read for the build, the toolbox, the package and the tests. Usable from the project and
# from scripts run with cmake -P.
#
# ftbridge_read_command_table([<table>])
#   Reads <table> (default: commands.tsv beside this folder) and refuses, with the row named, a
#   row that is not five tab-separated fields, a name given twice or unfit for a function, an
#   unknown family or links value, a source or help file that is not there, or a help file not
#   named after its command. Sets in the caller's scope:
#     FTBRIDGE_COMMANDS                 every command, in the table's order
#     FTBRIDGE_COMMANDS_<family>        the commands of one family, in the table's order
#     FTBRIDGE_COMMAND_<name>_FAMILY    usb3 or usb2
#     FTBRIDGE_COMMAND_<name>_SOURCES   its sources, absolute paths
#     FTBRIDGE_COMMAND_<name>_HELP      its help file, absolute path
#     FTBRIDGE_COMMAND_<name>_LINKS     platform or link
#   In a project, a change of the table configures the build again.
#
# ftbridge_help_summary(<variable> <help file>)
#   The entry of a help file in a listing: its first comment line without the leading name
#   ("%SUPSHUT  Close a USB 3 bridge opened with supopen." gives "Close a USB 3 bridge opened
#   with supopen.").

# Scripts that include this file may set no policies of their own (include() keeps these local).
cmake_policy(VERSION 3.22)

include("${CMAKE_CURRENT_LIST_DIR}/TableRows.cmake")

# The families and the vendor's name of each one's driver library (D3XX: FTD3XX.dll, libftd3xx).
set(FTBRIDGE_FAMILIES usb3 usb2)
set(FTBRIDGE_FAMILY_DRIVER_usb3 D3XX)
set(FTBRIDGE_FAMILY_DRIVER_usb2 D2XX)
set(FTBRIDGE_COMMAND_TABLE "${CMAKE_CURRENT_LIST_DIR}/../commands.tsv")
get_filename_component(FTBRIDGE_COMMAND_TABLE "${FTBRIDGE_COMMAND_TABLE}" ABSOLUTE)

function(ftbridge_read_command_table)
  set(table "${FTBRIDGE_COMMAND_TABLE}")
  if(ARGC GREATER 0)
    set(table "${ARGV0}")
  endif()
  if(NOT EXISTS "${table}")
    message(FATAL_ERROR "no table of the commands at '${table}'")
  endif()
  get_filename_component(root "${table}" DIRECTORY)
  ftbridge_table_rows("${table}" rows name family sources help links)
  set(commands "")
  foreach(family ${FTBRIDGE_FAMILIES})
    set(commands_${family} "")
  endforeach()
  foreach(line IN LISTS rows)
    string(REPLACE "\t" ";" fields "${line}")
    list(LENGTH fields field_count)
    set(problem "")
    if(NOT field_count EQUAL 5 OR line MATCHES "\t\t|^\t|\t$")
      set(problem "is not five fields separated by single tabs")
    else()
      list(GET fields 0 name)
      list(GET fields 1 family)
      list(GET fields 2 sources)
      list(GET fields 3 help)
      list(GET fields 4 links)
      string(REPLACE " " ";" sources "${sources}")
      list(REMOVE_ITEM sources "")
      if(NOT name MATCHES "^[A-Za-z][A-Za-z0-9_]*$")
        set(problem "names no function the host can call")
      elseif(name IN_LIST commands)
        set(problem "names ${name} a second time")
      elseif(name STREQUAL "simbench")
        set(problem "takes the name of the bench's control plug-in")
      elseif(NOT family IN_LIST FTBRIDGE_FAMILIES)
        set(problem "has the family '${family}'; known: ${FTBRIDGE_FAMILIES}")
      elseif(NOT links MATCHES "^(platform|link)$")
        set(problem "links '${links}'; use platform or link")
      elseif(NOT help MATCHES "(^|/)${name}\\.m$")
        set(problem "has the help file '${help}'; the host finds it only as ${name}.m")
      endif()
      foreach(file ${sources} ${help})
        if(NOT problem AND NOT EXISTS "${root}/${file}")
          set(problem "names '${file}', which is not there")
        endif()
      endforeach()
    endif()
    if(problem)
      message(FATAL_ERROR "${table}: the row '${line}' ${problem}")
    endif()
    list(APPEND commands ${name})
    list(APPEND commands_${family} ${name})
    list(TRANSFORM sources PREPEND "${root}/")
    set(FTBRIDGE_COMMAND_${name}_FAMILY "${family}" PARENT_SCOPE)
    set(FTBRIDGE_COMMAND_${name}_SOURCES "${sources}" PARENT_SCOPE)
    set(FTBRIDGE_COMMAND_${name}_HELP "${root}/${help}" PARENT_SCOPE)
    set(FTBRIDGE_COMMAND_${name}_LINKS "${links}" PARENT_SCOPE)
  endforeach()
  if(NOT commands)
    message(FATAL_ERROR "${table}: no commands")
  endif()
  set(FTBRIDGE_COMMANDS "${commands}" PARENT_SCOPE)
  foreach(family ${FTBRIDGE_FAMILIES})
    set(FTBRIDGE_COMMANDS_${family} "${commands_${family}}" PARENT_SCOPE)
  endforeach()
  if(NOT CMAKE_SCRIPT_MODE_FILE)
    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${table}")
  endif()
endfunction()

function(ftbridge_help_summary variable help_file)
  file(STRINGS "${help_file}" comment_lines REGEX "^[ \t]*%" LIMIT_COUNT 1)
  if(NOT comment_lines MATCHES "^[ \t]*%[A-Za-z][A-Za-z0-9_]*[ \t]+([^ \t].*)$")
    message(FATAL_ERROR "${help_file}: the first comment line must be '%NAME  what it does', "
                        "not '${comment_lines}'")
  endif()
  set(${variable} "${CMAKE_MATCH_1}" PARENT_SCOPE)
  if(NOT CMAKE_SCRIPT_MODE_FILE)
    set_property(DIRECTORY "${CMAKE_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${help_file}")
  endif()
endfunction()
