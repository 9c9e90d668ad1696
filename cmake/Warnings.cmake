# Warnings for our own targets only; third-party sources compiled into a target
# switch them off per file.
# ccache (with CCACHE_BASEDIR, as the test command sets it) hands the compiler
# paths relative to the build folder ("../src/x.cpp"); that prefix is mapped too.
file(RELATIVE_PATH QM_SOURCE_FROM_BUILD ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR})
set(QM_RELATIVE_MACRO_MAP "")
if(QM_SOURCE_FROM_BUILD)
  set(QM_RELATIVE_MACRO_MAP -fmacro-prefix-map=${QM_SOURCE_FROM_BUILD}/=)
endif()
function(qm_warnings target)
  # Log lines name source files relative to the project, not the build machine.
  target_compile_options(${target} PRIVATE -fmacro-prefix-map=${PROJECT_SOURCE_DIR}/=
                         ${QM_RELATIVE_MACRO_MAP}
                         -Wall -Wextra -Wpedantic $<$<CXX_COMPILER_ID:GNU>:-Wshadow=local>
                         -Wno-missing-field-initializers $<$<BOOL:${QM_WERROR}>:-Werror>
                         $<$<CXX_COMPILER_ID:Clang>:-Wthread-safety -Werror=thread-safety>)
endfunction()
