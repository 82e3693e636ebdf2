# Build helpers shared by every layer.

set(INKVANE_WARNINGS -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Wsuggest-override -Wimplicit-fallthrough)
if(INKVANE_WERROR)
    list(APPEND INKVANE_WARNINGS -Werror)
endif()

if(INKVANE_SANITIZE)
    # float-cast-overflow is not part of "undefined": a double out of an integer's range cast to it is caught too.
    add_compile_options(-fsanitize=address,undefined,float-cast-overflow -fno-omit-frame-pointer
        -fno-sanitize-recover=undefined,float-cast-overflow)
    add_link_options(-fsanitize=address,undefined,float-cast-overflow)
endif()
if(INKVANE_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()

# inkvane_sources(OUT DIR...): the .cpp files under each DIR, leaving out test/ folders.
function(inkvane_sources out)
    set(result)
    foreach(dir ${ARGN})
        file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.c)
        list(FILTER found EXCLUDE REGEX "/test/")
        list(APPEND result ${found})
    endforeach()
    set(${out} ${result} PARENT_SCOPE)
endfunction()

function(inkvane_warnings target)
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:${INKVANE_WARNINGS}>)
endfunction()

# inkvane_test_folders(ROOT LIBS...): every test/ folder under ROOT becomes test programs linked to LIBS.
# A test/ folder with a CMakeLists.txt of its own is added as it is. Otherwise *_test.cpp files make
# <path>_tests, and *_x11_test.cpp files make <path>_x11_tests, labelled x11 (they start their own Xvfb).
function(inkvane_test_folders root)
    if(NOT INKVANE_TESTS)
        return()
    endif()
    set(libs ${ARGN})
    file(GLOB_RECURSE test_files CONFIGURE_DEPENDS ${root}/*_test.cpp ${root}/test/CMakeLists.txt)
    set(dirs)
    foreach(f ${test_files})
        get_filename_component(d ${f} DIRECTORY)
        if(d MATCHES "/test$")
            list(APPEND dirs ${d})
        endif()
    endforeach()
    list(REMOVE_DUPLICATES dirs)
    foreach(d ${dirs})
        if(EXISTS ${d}/CMakeLists.txt)
            file(RELATIVE_PATH rel ${CMAKE_CURRENT_SOURCE_DIR} ${d})
            add_subdirectory(${d} ${CMAKE_CURRENT_BINARY_DIR}/${rel})
            continue()
        endif()
        file(RELATIVE_PATH rel ${CMAKE_SOURCE_DIR} ${d})
        string(REGEX REPLACE "/test$" "" rel ${rel})
        string(REPLACE "/" "_" name ${rel})
        file(GLOB unit CONFIGURE_DEPENDS ${d}/*_test.cpp)
        file(GLOB x11 CONFIGURE_DEPENDS ${d}/*_x11_test.cpp)
        if(x11)
            list(REMOVE_ITEM unit ${x11})
        endif()
        if(unit)
            inkvane_add_test(${name}_tests SOURCES ${unit} LIBS ${libs})
        endif()
        if(x11)
            inkvane_add_test(${name}_x11_tests SOURCES ${x11} LIBS ${libs} LABELS x11)
        endif()
    endforeach()
endfunction()

# inkvane_add_test(NAME SOURCES ... LIBS ... [LABELS ...]): one GoogleTest program, each test its own ctest entry.
function(inkvane_add_test name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} inkvane_testing GTest::gtest GTest::gmock GTest::gtest_main)
    inkvane_warnings(${name})
    set(props)
    if(T_LABELS)
        set(props LABELS "${T_LABELS}")
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${props} TIMEOUT 120)
endfunction()

# inkvane_native_library(NAME DIR): a native library with plain C exports, lib<NAME>.so in Frameworks/.
function(inkvane_native_library name dir)
    inkvane_sources(srcs ${dir})
    add_library(${name} SHARED ${srcs})
    target_link_libraries(${name} PRIVATE platform)
    target_include_directories(${name} PUBLIC ${dir}/include)
    set_target_properties(${name} PROPERTIES
        CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
        LIBRARY_OUTPUT_DIRECTORY ${INKVANE_FRAMEWORKS_DIR}
        BUILD_RPATH "\$ORIGIN/../lib" INSTALL_RPATH "\$ORIGIN/../lib")
    target_link_options(${name} PRIVATE -Wl,--no-undefined)
    # Hidden visibility still lets weak instantiations of the standard library out (type info of std templates);
    # a version script beside the sources limits the dynamic symbols to the library's C exports.
    if(EXISTS ${dir}/exports.map)
        target_link_options(${name} PRIVATE -Wl,--version-script=${dir}/exports.map)
        set_property(TARGET ${name} APPEND PROPERTY LINK_DEPENDS ${dir}/exports.map)
    endif()
    inkvane_warnings(${name})
endfunction()

# inkvane_c_probe(NAME SOURCE NATIVE_LIBRARY): a plain C program (no C++ runtime) that loads the native library
# by path at run time, with the library's public header and testing/c_probe.h on its include path.
function(inkvane_c_probe name source native)
    add_executable(${name} ${source})
    target_link_libraries(${name} PRIVATE ${CMAKE_DL_LIBS})
    get_target_property(headers ${native} INTERFACE_INCLUDE_DIRECTORIES)
    target_include_directories(${name} PRIVATE ${headers} ${CMAKE_SOURCE_DIR})
    target_compile_options(${name} PRIVATE -Wall -Wextra -Wpedantic $<$<BOOL:${INKVANE_WERROR}>:-Werror>)
endfunction()
