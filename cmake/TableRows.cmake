# The rows of a tab-separated table of the tree (commands.tsv, platform/matlab_api.tsv): lines
# starting with # and empty lines are comments, the first other line names the columns. Usable
# from the project and from scripts run with cmake -P.
#
# ftbridge_table_rows(<table> <variable> <column>...)
#   Sets <variable> to the table's rows after its header, each a line as it stands; refuses a
#   table whose first row is not the columns given, in that order.

function(ftbridge_table_rows table variable)
  string(REPLACE ";" "\t" header "${ARGN}")
  string(REPLACE ";" ", " names "${ARGN}")
  file(STRINGS "${table}" lines)
  set(rows "")
  set(header_seen FALSE)
  foreach(line IN LISTS lines)
    if(line MATCHES "^#" OR line STREQUAL "")
      continue()
    endif()
    if(NOT header_seen)
      if(NOT line STREQUAL header)
        message(FATAL_ERROR "${table}: the first row after the comments must name the columns "
                            "${names} (tab-separated), not '${line}'")
      endif()
      set(header_seen TRUE)
      continue()
    endif()
    list(APPEND rows "${line}")
  endforeach()
  set(${variable} "${rows}" PARENT_SCOPE)
endfunction()
