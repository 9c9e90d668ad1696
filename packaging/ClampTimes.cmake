# Runs last at install time (cmake --install and CPack): with
# SOURCE_DATE_EPOCH set, every installed file and folder gets that time, so
# the .deb's file list does not carry the time of the build and two builds
# of the same commit give the same bytes.
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH})
  return()
endif()
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
file(GLOB_RECURSE entries LIST_DIRECTORIES true "${root}/*")
execute_process(COMMAND touch -h -d "@$ENV{SOURCE_DATE_EPOCH}" "${root}" ${entries} COMMAND_ERROR_IS_FATAL ANY)
