# Runs the fuzz target over the kept corpus and then for RUNS new inputs.
# Arguments: FUZZER (the executable), CORPUS (kept inputs, read only), WORK
# (scratch folder for new inputs and any crash file), RUNS.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/new)
execute_process(
  COMMAND ${FUZZER} ${WORK}/new ${CORPUS}
          -seed=1 -runs=${RUNS} -timeout=5 -rss_limit_mb=1024 -max_len=8192
          -artifact_prefix=${WORK}/ -print_final_stats=1
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  file(GLOB crashes ${WORK}/crash-* ${WORK}/timeout-* ${WORK}/oom-* ${WORK}/leak-*)
  message(FATAL_ERROR "fuzz_table_open failed (${result}); inputs kept: ${crashes}")
endif()
