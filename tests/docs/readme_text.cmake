# The README from a phrase on: the tests that run or check a recipe of the README find it after
# the text that introduces it, so the recipe they check is the one a reader sees there.
function(ftbridge_readme_from readme_file phrase variable)
  file(READ "${readme_file}" readme)
  string(FIND "${readme}" "${phrase}" start)
  if(start LESS 0)
    message(FATAL_ERROR "the README has no \"${phrase}\"")
  endif()
  string(SUBSTRING "${readme}" ${start} -1 readme)
  set(${variable} "${readme}" PARENT_SCOPE)
endfunction()
