# Configures and builds the plug-ins against the two taps in a build folder of their own, the way
# a user points plug-ins at a tap (D3XX_LIBRARY / D2XX_LIBRARY). The bench and the tests are not
# part of that build; the taps it links are the ones of the main build.
execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${BINARY_DIR}" -G "${GENERATOR}"
          "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
          "-DCMAKE_BUILD_TYPE=${BUILD_TYPE}" "-DD3XX_LIBRARY=${D3XX_TAP}" "-DD2XX_LIBRARY=${D2XX_TAP}"
          -DFTBRIDGE_BUILD_SIM=OFF -DBUILD_TESTING=OFF
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "configuring the tap-linked plug-ins failed (${result})")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BINARY_DIR}" -j 8 RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "building the tap-linked plug-ins failed (${result})")
endif()
