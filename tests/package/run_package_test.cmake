# Installs the Octave package with `pkg install` into a temporary prefix (its own package lists,
# so the user's Octave is untouched), loads it and runs check_installed_toolbox.m against it.
# With VENDOR_D3XX / VENDOR_D2XX set, installs with D3XX_LIBRARY / D2XX_LIBRARY naming copies of
# those libraries in a folder whose name a shell or make would take apart (a space, ';', '$(...)')
# and checks that the plug-ins link them there. Inputs: ARCHIVE, WORK_DIR, OCTAVE, CHECK_DIR, and
# optionally VENDOR_D3XX, VENDOR_D2XX.
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(environment "OMP_NUM_THREADS=4")
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/CommandTable.cmake")
ftbridge_read_command_table()
list(JOIN FTBRIDGE_COMMANDS "','" commands)
set(check "check_installed_toolbox(fileparts(which('supopen')), {'${commands}'}, '${WORK_DIR}', true)")
if(VENDOR_D3XX)
  # Quoted throughout: a ';' in a CMake list would split it.
  set(vendor "${WORK_DIR}/vendor libs;exit 3 $(exit 4)")
  get_filename_component(library_dir "${VENDOR_D3XX}" DIRECTORY)
  file(GLOB libraries "${library_dir}/lib*.so*")
  file(MAKE_DIRECTORY "${vendor}")
  file(COPY ${libraries} DESTINATION "${vendor}")
  get_filename_component(d3xx "${VENDOR_D3XX}" NAME)
  get_filename_component(d2xx "${VENDOR_D2XX}" NAME)
  set(ENV{D3XX_LIBRARY} "${vendor}/${d3xx}")
  set(ENV{D2XX_LIBRARY} "${vendor}/${d2xx}")
  list(JOIN FTBRIDGE_COMMANDS_usb3 "','" usb3)
  list(JOIN FTBRIDGE_COMMANDS_usb2 "','" usb2)
  set(check "check_package_links(fileparts(which('supopen')), '${vendor}/${d3xx}', '${vendor}/${d2xx}', {'${usb3}'}, {'${usb2}'})")
endif()
execute_process(
  COMMAND "${CMAKE_COMMAND}" -E env ${environment}
          "${OCTAVE}" --norc --no-history --no-window-system --eval
          "pkg prefix '${WORK_DIR}/packages' '${WORK_DIR}/packages'; pkg local_list '${WORK_DIR}/local_packages'; pkg global_list '${WORK_DIR}/global_packages'; pkg install -local '${ARCHIVE}'; pkg load ftbridge; cd('${CHECK_DIR}'); ${check};"
  WORKING_DIRECTORY "${WORK_DIR}"
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the Octave package failed to install or failed its check (exit ${result})")
endif()

# Every link of the package's documents and help texts holds where pkg put them.
file(GLOB package_folder "${WORK_DIR}/packages/ftbridge-*")
include("${CMAKE_CURRENT_LIST_DIR}/../docs/doc_links.cmake")
ftbridge_doc_links("${package_folder}" broken)
if(NOT package_folder OR broken)
  list(JOIN broken "\n  " lines)
  message(FATAL_ERROR "links that lead nowhere in the package '${package_folder}':\n  ${lines}")
endif()
