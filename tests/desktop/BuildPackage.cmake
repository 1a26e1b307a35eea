# Builds the Debian package once for the package tests: cmake -DCPACK=... -DCONFIG=...
# -DOUT=... -P BuildPackage.cmake. OUT is emptied first, so it holds this build's .deb only.
file(REMOVE_RECURSE ${OUT})
execute_process(COMMAND ${CPACK} -G DEB --config ${CONFIG} -B ${OUT} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cpack failed: ${result}")
endif()
