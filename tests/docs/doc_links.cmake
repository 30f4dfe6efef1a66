# The links of an installed toolbox folder (install tree, Octave package, release zip), which a
# user follows from `help` and from the documents:
#   - in every .md file, each relative markdown link [text](path) or [text](path#anchor) must name a
#     file or folder that exists, from the document's own folder;
#   - in every .m file (help texts, Contents.m, classes, examples), each path it names to a
#     document or example (a word ending in .md, or starting with doc/ or examples/) must exist,
#     from the toolbox folder: the help texts name them so, wherever the .m file itself lies.
#
# ftbridge_doc_links(<toolbox folder> <result variable>)
#   Sets the variable to one line per broken link ("<file>: <link>"), empty when all hold.
# As a script: cmake -DFOLDER=<toolbox folder> -P doc_links.cmake fails with the broken links.

function(ftbridge_doc_links folder result)
  get_filename_component(folder "${folder}" ABSOLUTE)
  set(broken "")
  file(GLOB_RECURSE documents "${folder}/*.md")
  foreach(document ${documents})
    file(READ "${document}" text)
    get_filename_component(here "${document}" DIRECTORY)
    # Square brackets would hold list elements together in CMake: the links are found in a copy
    # without them.
    string(REPLACE "[" "{" text "${text}")
    string(REPLACE "]" "}" text "${text}")
    string(REGEX MATCHALL "\\}\\([^)# ]+[)#]" links "${text}")
    foreach(link ${links})
      string(REGEX REPLACE "^\\}\\(([^)#]+).$" "\\1" target "${link}")
      if(target MATCHES "^[a-z]+:")
        continue()
      endif()
      if(NOT EXISTS "${here}/${target}")
        file(RELATIVE_PATH name "${folder}" "${document}")
        list(APPEND broken "${name}: ${target}")
      endif()
    endforeach()
  endforeach()
  file(GLOB_RECURSE scripts "${folder}/*.m")
  foreach(script ${scripts})
    file(STRINGS "${script}" comments REGEX "^[ \t]*%")
    foreach(line ${comments})
      string(REGEX MATCHALL "[A-Za-z0-9_./-]+" words "${line}")
      foreach(word ${words})
        string(REGEX REPLACE "[.]+$" "" word "${word}")
        if(word MATCHES "\\.md$" OR word MATCHES "^(doc|examples)/.")
          if(NOT EXISTS "${folder}/${word}")
            file(RELATIVE_PATH name "${folder}" "${script}")
            list(APPEND broken "${name}: ${word}")
          endif()
        endif()
      endforeach()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES broken)
  set(${result} "${broken}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  if(NOT IS_DIRECTORY "${FOLDER}")
    message(FATAL_ERROR "no toolbox folder '${FOLDER}'")
  endif()
  ftbridge_doc_links("${FOLDER}" broken)
  if(broken)
    list(JOIN broken "\n  " lines)
    message(FATAL_ERROR "links that lead nowhere in ${FOLDER}:\n  ${lines}")
  endif()
  message(STATUS "every link in ${FOLDER} holds")
endif()
