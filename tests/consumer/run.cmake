# Installs the built project into a scratch prefix, then configures, builds
# and runs tests/consumer against it.  Called by CTest with BUILD_DIR and
# SOURCE_DIR set.
set(prefix "${BUILD_DIR}/consumer-prefix")
set(consumer_build "${BUILD_DIR}/consumer-build")
file(REMOVE_RECURSE "${prefix}" "${consumer_build}")
foreach(step
    "${CMAKE_COMMAND};--install;${BUILD_DIR};--prefix;${prefix}"
    "${CMAKE_COMMAND};-S;${SOURCE_DIR}/tests/consumer;-B;${consumer_build};-DCMAKE_PREFIX_PATH=${prefix}"
    "${CMAKE_COMMAND};--build;${consumer_build}"
    "${consumer_build}/consumer"
    "${consumer_build}/consumer_eigen")
  # consumer_eigen exists only where the consumer project found Eigen
  if(step STREQUAL "${consumer_build}/consumer_eigen" AND NOT EXISTS "${step}")
    message(STATUS "consumer_eigen not built (no Eigen3)")
    continue()
  endif()
  execute_process(COMMAND ${step} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "failed (${rc}): ${step}")
  endif()
endforeach()
