# Installs the build in BUILD_DIR into WORK_DIR/prefix, checks what was
# installed, configures and builds EXAMPLES_DIR against that prefix only, and
# runs RUNNER on the example. WORK_DIR is made afresh and removed on success
# (it stays after a failure, for a look).
#
# cmake -DBUILD_DIR=... -DEXAMPLES_DIR=... -DWORK_DIR=... -DCXX_COMPILER=...
#       -DBUILD_TYPE=... -DRUNNER=... -P install_and_run_example.cmake
cmake_minimum_required(VERSION 3.25)

foreach(variable BUILD_DIR SOURCE_DIR EXAMPLES_DIR WORK_DIR CXX_COMPILER RUNNER)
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
foreach(helper ascii.hpp english_time.hpp replacements.hpp)
  if(EXISTS ${prefix}/include/velmora/${helper})
    message(FATAL_ERROR "the installation holds the library's own helper ${helper}")
  endif()
endforeach()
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
run("run the examples against a fake API" ${CMAKE_COMMAND} -E env
    VELMORA_EXAMPLE_BINARY=${example} VELMORA_EXAMPLES_DIR=${example_build} ${RUNNER})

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
    VELMORA_EXAMPLE_BINARY=${WORK_DIR}/titles_side_by_side_pkg_config ${RUNNER}
    --gtest_filter=TitlesSideBySide.*)

# The library alone as a shared library: built from the sources without the
# tool, installed, its exports checked, and the examples built and run
# against it.
set(shared_build ${WORK_DIR}/shared-build)
set(shared_prefix ${WORK_DIR}/shared-prefix)
set(launcher "")
find_program(CCACHE ccache)
if(CCACHE)
  set(launcher -DCMAKE_CXX_COMPILER_LAUNCHER=${CCACHE})
endif()
run("configure the shared library alone" ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${shared_build}
    -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
    -DVELMORA_BUILD_TOOL=OFF ${launcher})
run("build the shared library" ${CMAKE_COMMAND} --build ${shared_build} -j 2)
run("install the shared library" ${CMAKE_COMMAND} --install ${shared_build} --prefix
    ${shared_prefix})
file(GLOB_RECURSE shared_files RELATIVE ${shared_prefix} ${shared_prefix}/*)
foreach(pattern "libvelmora\\.so\\.[0-9]+\\.[0-9]+\\.[0-9]+$" "libvelmora\\.so\\.[0-9]+\\.[0-9]+$"
                "include/velmora/client\\.hpp$" "velmora\\.pc$")
  set(matches ${shared_files})
  list(FILTER matches INCLUDE REGEX "${pattern}")
  if(NOT matches)
    message(FATAL_ERROR "the shared installation lacks ${pattern}:\n${shared_files}")
  endif()
endforeach()
foreach(absent velmora-stats libvelmora.a "include/velmora/internal")
  set(matches ${shared_files})
  list(FILTER matches INCLUDE REGEX "(^|/)${absent}")
  if(matches)
    message(FATAL_ERROR "the shared installation holds ${matches}")
  endif()
endforeach()
list(FILTER shared_files INCLUDE REGEX "libvelmora\\.so\\.[0-9]+\\.[0-9]+\\.[0-9]+$")
list(GET shared_files 0 shared_library)
execute_process(COMMAND nm -DC --defined-only ${shared_prefix}/${shared_library}
                RESULT_VARIABLE status OUTPUT_VARIABLE exported ERROR_VARIABLE nm_error)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm failed: ${nm_error}")
endif()
# A symbol of the library's own namespace (members of public classes may
# name its types in their parameters; they are not what this looks for).
if(exported MATCHES " [A-Za-z] velmora::internal::")
  string(REGEX MATCH "[^\n]* [A-Za-z] velmora::internal::[^\n]*" first_internal "${exported}")
  message(FATAL_ERROR "the shared library exports internals, e.g. ${first_internal}")
endif()
if(NOT exported MATCHES "velmora::Client::login")
  message(FATAL_ERROR "the shared library does not export velmora::Client::login")
endif()
set(shared_examples ${WORK_DIR}/shared-examples)
run("configure the examples against the shared library" ${CMAKE_COMMAND} -S ${EXAMPLES_DIR}
    -B ${shared_examples} -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=Release
    -DCMAKE_PREFIX_PATH=${shared_prefix} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
    -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF)
run("build the examples against the shared library" ${CMAKE_COMMAND} --build ${shared_examples})
run("run the shared examples against a fake API" ${CMAKE_COMMAND} -E env
    VELMORA_EXAMPLE_BINARY=${shared_examples}/titles_side_by_side
    VELMORA_EXAMPLES_DIR=${shared_examples} ${RUNNER})

file(REMOVE_RECURSE ${WORK_DIR})
