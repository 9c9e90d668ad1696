# cmake -DSRC= -DSTAGE= -DCONFIGURED= -DOUT= -P PackSkin.cmake
file(REMOVE_RECURSE ${STAGE})
file(MAKE_DIRECTORY ${STAGE})
file(COPY ${SRC}/ DESTINATION ${STAGE} PATTERN CMakeLists.txt EXCLUDE)
file(COPY_FILE ${CONFIGURED} ${STAGE}/configure/configure.xml)
file(GLOB_RECURSE files RELATIVE ${STAGE} ${STAGE}/*)
list(SORT files)
file(REMOVE ${OUT})
# Python's zipfile with a fixed time and no extra fields: cmake -E tar's zip
# writer stores each file's access and change times too, so the archive (and
# the program that embeds it) differed between two builds of one commit.
set(pack [=[
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_DEFLATED) as z:
    for name in sys.argv[2:]:
        info = zipfile.ZipInfo(name, (2026, 1, 1, 0, 0, 0))
        info.external_attr = 0o644 << 16
        info.compress_type = zipfile.ZIP_DEFLATED
        with open(name, "rb") as f:
            z.writestr(info, f.read())
]=])
execute_process(COMMAND python3 -c "${pack}" ${OUT} ${files}
                WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "could not pack the skin archive")
endif()
