# The two driver targets the plug-ins link: ftbridge_d3xx and ftbridge_d2xx. Each is our simulated
# library unless D3XX_LIBRARY / D2XX_LIBRARY names another library that exports the same calls;
# on Windows it is the vendor's DLL (an import stub of FTD3XX.dll / FTD2XX.dll), and the bench's
# plug-ins take the simulated library, which the target names in FTBRIDGE_BENCH_DRIVER.
# Each target brings our declarations of the calls (driver/) to whatever links it, and carries
# in FTBRIDGE_RUN_PATH the run-path entry its plug-ins find it by (see
# mex_plugin_run_path in MexHost.cmake).

function(ftbridge_driver target path simulated)
  if(path)
    if(NOT EXISTS "${path}")
      message(FATAL_ERROR "${target}: no library at '${path}'")
    endif()
    add_library(${target} SHARED IMPORTED GLOBAL)
    if(WIN32)
      set_target_properties(${target} PROPERTIES IMPORTED_IMPLIB "${path}")
    else()
      set_target_properties(${target} PROPERTIES IMPORTED_LOCATION "${path}" IMPORTED_NO_SONAME FALSE)
    endif()
    get_filename_component(dir "${path}" DIRECTORY)
    message(STATUS "${target}: ${path}")
  elseif(COMMAND ftbridge_windows_vendor_driver)
    ftbridge_windows_vendor_driver(${target} ${simulated})
    set(dir "${FTBRIDGE_SIM_LIBRARY_DIR}")
    message(STATUS "${target}: the vendor's DLL, through an import stub")
  else()
    if(NOT TARGET ${simulated})
      message(WARNING "${target}: no library set and no simulated one built; "
                      "its plug-ins are skipped (set D3XX_LIBRARY / D2XX_LIBRARY)")
      return()
    endif()
    add_library(${target} INTERFACE IMPORTED GLOBAL)
    set_target_properties(${target} PROPERTIES INTERFACE_LINK_LIBRARIES ${simulated})
    get_target_property(dir ${simulated} LIBRARY_OUTPUT_DIRECTORY)
    message(STATUS "${target}: simulated (${simulated})")
  endif()
  if(WIN32 AND TARGET ${simulated})
    set_target_properties(${target} PROPERTIES FTBRIDGE_BENCH_DRIVER ${simulated})
  endif()
  mex_plugin_run_path("${dir}" run_path)
  set_target_properties(${target} PROPERTIES FTBRIDGE_RUN_PATH "${run_path}"
                        INTERFACE_INCLUDE_DIRECTORIES "${FTBRIDGE_DRIVER_DIR}")
endfunction()

ftbridge_driver(ftbridge_d3xx "${D3XX_LIBRARY}" ftd3xx_sim)
ftbridge_driver(ftbridge_d2xx "${D2XX_LIBRARY}" ftd2xx_sim)
