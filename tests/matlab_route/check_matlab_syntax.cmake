# The scripts a MATLAB user runs (FILES, separated by ;) written in the language both hosts read:
# no Octave-only syntax or printf, and no function defined inside a script file (SCRIPTS), which
# MATLAB refuses before the script's code and Octave before its use. Octave-only calls are the
# scripts' own business, each behind a check of the host. A plain text scan: quoted text and
# comments are removed from each line before it is looked at.
cmake_minimum_required(VERSION 3.22)
# CMake's regular expressions have no word boundary: a name is matched between non-name characters.
set(before "(^|[^A-Za-z0-9_])")
set(after "([^A-Za-z0-9_]|$)")
set(octave_only
    "${before}printf[ \t]*\\(" "${before}end(function|if|for|while|switch|_try_catch)${after}"
    "${before}unwind_protect${after}" "!" "#" "\\+\\+" "--" "[-+*/]=" "\"")
set(failures "")
foreach(file ${FILES} ${SCRIPTS})
  file(STRINGS "${file}" lines)
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    # Quoted text ('...' with '' inside) first, then the comment.
    string(REGEX REPLACE "'([^']|'')*'" "''" code "${line}")
    string(REGEX REPLACE "%.*$" "" code "${code}")
    foreach(pattern ${octave_only})
      if(code MATCHES "${pattern}")
        string(APPEND failures "${file}:${number}: Octave-only (${pattern}): ${line}\n")
      endif()
    endforeach()
    if(file IN_LIST SCRIPTS AND code MATCHES "^[ \t]*function${after}")
      string(APPEND failures "${file}:${number}: a function inside a script: ${line}\n")
    endif()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
