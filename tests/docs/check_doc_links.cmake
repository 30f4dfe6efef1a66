# The link check of installed toolbox folders (doc_links.cmake) on small folders of its own: a
# table of cases, each a few files and the broken links the check must report, no more, no less.
#   -DWORK_DIR=<scratch folder>
cmake_minimum_required(VERSION 3.22)
include("${CMAKE_CURRENT_LIST_DIR}/doc_links.cmake")

# Each case: name | files as path=text, separated by "&&" | the broken links expected, by "&&".
# CMake lists cannot carry square brackets and semicolons: in the texts, { } stand for [ ] and ^
# for a semicolon.
set(cases
  "links that hold|doc/a.md=see {b}(b.md), {c}(bench/c.md#verbs) and {site}(https://example.org)&&doc/b.md=x&&doc/bench/c.md=back to {a}(../a.md)|"
  "a missing document|doc/a.md=see {gone}(gone.md)|doc/a.md: gone.md"
  "a missing document with an anchor|doc/a.md=see {gone}(gone.md#part) and {top}(#top)|doc/a.md: gone.md"
  "a link from the source tree, not the toolbox|doc/bench/c.md=see {r}(../docs/recording.md)&&doc/recording.md=x|doc/bench/c.md: ../docs/recording.md"
  "brackets and semicolons around a link|doc/a.md={x}^ {y}(y.md)^ {z}(z.md)&&doc/z.md=x|doc/a.md: y.md"
  "help texts name paths from the toolbox folder|arch/cmd.m=%CMD  see doc/a.md.&&doc/a.md=x&&Contents.m=% examples/demo.m runs it&&examples/demo.m=% demo|"
  "a help text naming what is not there|cmd.m=%CMD  {ok, h} = cmd(x)^ see doc/guide.md and examples/gone.m|cmd.m: doc/guide.md&&cmd.m: examples/gone.m"
  "a help text naming a source-tree path|simbench.m=%SIMBENCH  in sim/CONTROL.md|simbench.m: sim/CONTROL.md"
  "code lines are not help|cmd.m=x = 'doc/nothing.md'&&y.m=% fine|")

set(failures "")
foreach(case ${cases})
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 name)
  list(GET fields 1 files)
  list(LENGTH fields count)
  set(expected "")
  if(count GREATER 2)
    list(GET fields 2 expected)
  endif()
  string(REPLACE "&&" ";" files "${files}")
  string(REPLACE "&&" ";" expected "${expected}")
  string(MAKE_C_IDENTIFIER "${name}" folder)
  set(folder "${WORK_DIR}/${folder}")
  file(REMOVE_RECURSE "${folder}")
  foreach(file ${files})
    string(FIND "${file}" "=" equals)
    string(SUBSTRING "${file}" 0 ${equals} path)
    math(EXPR equals "${equals} + 1")
    string(SUBSTRING "${file}" ${equals} -1 text)
    string(REPLACE "{" "[" text "${text}")
    string(REPLACE "}" "]" text "${text}")
    string(REPLACE "^" ";" text "${text}")
    file(WRITE "${folder}/${path}" "${text}\n")
  endforeach()
  ftbridge_doc_links("${folder}" broken)
  list(SORT broken)
  list(SORT expected)
  if(NOT broken STREQUAL expected)
    list(APPEND failures "${name}: reported '${broken}', expected '${expected}'")
  endif()
endforeach()
if(failures)
  list(JOIN failures "\n  " text)
  message(FATAL_ERROR "link check:\n  ${text}")
endif()
