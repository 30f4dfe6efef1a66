# The reader of commands.tsv (cmake/CommandTable.cmake) against small tables of its own: a good
# one is read into the names, families, paths and links the build uses, and each kind of bad row
# stops the configure step with a message naming the row, rather than dropping a command or
# building one from the wrong files. Each table is read by a cmake -P of its own (READ_TABLE),
# since a refused row ends the reading process. Inputs: WORK_DIR.
cmake_minimum_required(VERSION 3.22)
include("${CMAKE_CURRENT_LIST_DIR}/../cmake/CommandTable.cmake")
if(DEFINED READ_TABLE)
  ftbridge_read_command_table("${READ_TABLE}")
  foreach(name ${FTBRIDGE_COMMANDS})
    message("${name}|${FTBRIDGE_COMMAND_${name}_FAMILY}|${FTBRIDGE_COMMAND_${name}_SOURCES}|"
            "${FTBRIDGE_COMMAND_${name}_HELP}|${FTBRIDGE_COMMAND_${name}_LINKS}")
  endforeach()
  message("usb3=${FTBRIDGE_COMMANDS_usb3} usb2=${FTBRIDGE_COMMANDS_usb2}")
  return()
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}/usb3/commands" "${WORK_DIR}/usb2/commands")
foreach(file usb3/commands/supone.cpp usb3/commands/supone_part.cpp usb3/commands/supone.m
             usb2/commands/hipone.cpp usb2/commands/hipone.m)
  file(WRITE "${WORK_DIR}/${file}" "")
endforeach()
set(header "# a comment\nname\tfamily\tsources\thelp\tlinks\n")
set(sup "supone\tusb3\tusb3/commands/supone.cpp\tusb3/commands/supone.m\tplatform")
set(hip "hipone\tusb2\tusb2/commands/hipone.cpp\tusb2/commands/hipone.m\tlink")

# Each case: what the table holds after the comment, and what the reader must say ("" for a
# table it must accept; then the expected reading follows in the good case below).
set(cases
    "no column names|${sup}\n|must name the columns"
    "columns in another order|name\tfamily\thelp\tsources\tlinks\n${sup}\n|must name the columns"
    "no rows|HEADER|no commands"
    "spaces for a tab|HEADER supone usb3 usb3/commands/supone.cpp\tusb3/commands/supone.m\tplatform\n|is not five fields"
    "an empty field|HEADER supone\tusb3\t\tusb3/commands/supone.m\tplatform\n|is not five fields"
    "a sixth field|HEADER ${sup}\textra\n|is not five fields"
    "a name twice|HEADER ${sup}\n${sup}\n|names supone a second time"
    "the bench's name|HEADER simbench\tusb3\tusb3/commands/supone.cpp\tusb3/commands/supone.m\tplatform\n|the bench's control plug-in"
    "no function name|HEADER sup-one\tusb3\tusb3/commands/supone.cpp\tusb3/commands/supone.m\tplatform\n|names no function"
    "an unknown family|HEADER supone\tusb4\tusb3/commands/supone.cpp\tusb3/commands/supone.m\tplatform\n|has the family 'usb4'"
    "an unknown links value|HEADER supone\tusb3\tusb3/commands/supone.cpp\tusb3/commands/supone.m\tboth\n|links 'both'"
    "a help file of another name|HEADER supone\tusb3\tusb3/commands/supone.cpp\tusb2/commands/hipone.m\tplatform\n|only as supone.m"
    "a source that is not there|HEADER supone\tusb3\tusb3/commands/suptwo.cpp\tusb3/commands/supone.m\tplatform\n|'usb3/commands/suptwo.cpp', which is not there"
    "a help file that is not there|HEADER hipone\tusb2\tusb2/commands/hipone.cpp\tusb2/commands/hiptwo.m\tlink\n|only as hipone.m")
set(failures "")
set(index 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 label)
  list(GET parts 1 body)
  list(GET parts 2 expected)
  string(REGEX REPLACE "^HEADER ?" "name\tfamily\tsources\thelp\tlinks\n" body "${body}")
  math(EXPR index "${index} + 1")
  set(table "${WORK_DIR}/case${index}.tsv")
  file(WRITE "${table}" "# a comment\n${body}")
  execute_process(COMMAND "${CMAKE_COMMAND}" -DREAD_TABLE=${table} -P "${CMAKE_CURRENT_LIST_FILE}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE errors)
  # CMake wraps its messages: compare with every run of white space as one space.
  string(REGEX REPLACE "[ \t\n]+" " " errors "${errors}")
  string(FIND "${errors}" "${expected}" at)
  if(result EQUAL 0 OR at EQUAL -1)
    string(APPEND failures "${label}: exit ${result}, expected '${expected}', got: ${errors}\n")
  endif()
endforeach()

# A good table, with a comment line, a blank line and a command of two sources.
set(table "${WORK_DIR}/good.tsv")
string(REPLACE "supone.cpp" "supone.cpp usb3/commands/supone_part.cpp" two_sources "${sup}")
file(WRITE "${table}" "${header}${two_sources}\n\n# another comment\n${hip}\n")
execute_process(COMMAND "${CMAKE_COMMAND}" -DREAD_TABLE=${table} -P "${CMAKE_CURRENT_LIST_FILE}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE reading)
string(CONCAT expected
       "supone|usb3|${WORK_DIR}/usb3/commands/supone.cpp;${WORK_DIR}/usb3/commands/supone_part.cpp|"
       "${WORK_DIR}/usb3/commands/supone.m|platform\n"
       "hipone|usb2|${WORK_DIR}/usb2/commands/hipone.cpp|${WORK_DIR}/usb2/commands/hipone.m|link\n"
       "usb3=supone usb2=hipone\n")
if(NOT result EQUAL 0 OR NOT reading STREQUAL expected)
  string(APPEND failures "good table: exit ${result}, read as:\n${reading}expected:\n${expected}")
endif()

if(failures)
  message(FATAL_ERROR "commands.tsv reader:\n${failures}")
endif()
