# Installs the build in BUILD_DIR into WORK_DIR/prefix, checks what was
# installed, configures and builds EXAMPLES_DIR against that prefix only, and
# runs RUNNER on the example. WORK_DIR is made afresh and removed on success
# (it stays after a failure, for a look).
#
# cmake -DBUILD_DIR=... -DEXAMPLES_DIR=... -DWORK_DIR=... -DCXX_COMPILER=...
#       -DBUILD_TYPE=... -DRUNNER=... -P install_and_run_example.cmake
cmake_minimum_required(VERSION 3.25)

foreach(variable BUILD_DIR EXAMPLES_DIR WORK_DIR CXX_COMPILER RUNNER)
  if(NOT ${variable})
    message(FATAL_ERROR "${variable} is not set")
  endif()
endforeach()

function(run step)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${step} failed (${status}):\n${out}")
  endif()
  message(STATUS "${step}: done")
endfunction()

set(prefix ${WORK_DIR}/prefix)
set(example_build ${WORK_DIR}/build)
file(REMOVE_RECURSE ${WORK_DIR})

run("install" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

foreach(installed bin/velmora-stats include/velmora/api.hpp include/velmora/error.hpp
                  include/velmora/version.hpp)
  if(NOT EXISTS ${prefix}/${installed})
    message(FATAL_ERROR "the installation lacks ${installed}")
  endif()
endforeach()
# The library's private headers stay private: the public ones must not need them.
if(EXISTS ${prefix}/include/velmora/internal)
  message(FATAL_ERROR "the installation holds the private headers of velmora/internal/")
endif()
file(GLOB_RECURSE installed_files RELATIVE ${prefix} ${prefix}/*)
foreach(name libvelmora.a velmoraConfig.cmake velmoraConfigVersion.cmake velmoraTargets.cmake
             velmora.pc)
  set(matches ${installed_files})
  list(FILTER matches INCLUDE REGEX "(^|/)${name}$")
  if(NOT matches)
    message(FATAL_ERROR "the installation lacks ${name}:\n${installed_files}")
  endif()
endforeach()

# Only the scratch prefix may provide velmora: neither the build tree nor a
# package registry.
run("configure the example" ${CMAKE_COMMAND} -S ${EXAMPLES_DIR} -B ${example_build}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
    -DCMAKE_PREFIX_PATH=${prefix} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
    -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF)
run("build the example" ${CMAKE_COMMAND} --build ${example_build})

find_program(example titles_side_by_side PATHS ${example_build} NO_DEFAULT_PATH REQUIRED)
run("run the example against a fake API" ${CMAKE_COMMAND} -E env
    VELMORA_EXAMPLE_BINARY=${example} ${RUNNER})

# The same program built with the flags pkg-config gives, and nothing else.
find_program(PKG_CONFIG pkg-config REQUIRED)
list(FILTER installed_files INCLUDE REGEX "(^|/)velmora\\.pc$")
list(GET installed_files 0 pc_file)
get_filename_component(pc_dir ${prefix}/${pc_file} DIRECTORY)
execute_process(COMMAND ${CMAKE_COMMAND} -E env PKG_CONFIG_PATH=${pc_dir}
                        ${PKG_CONFIG} --cflags --libs velmora
                RESULT_VARIABLE status OUTPUT_VARIABLE pkg_flags ERROR_VARIABLE pkg_error
                OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "pkg-config --cflags --libs velmora failed:\n${pkg_error}")
endif()
separate_arguments(pkg_flags UNIX_COMMAND "${pkg_flags}")
run("build the example with pkg-config" ${CXX_COMPILER} ${EXAMPLES_DIR}/titles_side_by_side.cpp
    ${pkg_flags} -o ${WORK_DIR}/titles_side_by_side_pkg_config)
run("run the pkg-config build against a fake API" ${CMAKE_COMMAND} -E env
    VELMORA_EXAMPLE_BINARY=${WORK_DIR}/titles_side_by_side_pkg_config ${RUNNER})

file(REMOVE_RECURSE ${WORK_DIR})
