# The one-definition-rule check (ZEL_ODR_CHECK, g++ only).
#
# Two classes of one name in two libraries link without a word: the linker
# keeps one copy of each inline member and drops the other. Only g++'s
# link-time optimiser compares the definitions across translation units, in
# its whole-program analysis. So instead of a build of its own linked with
# link-time optimisation, the check rides on a build that happens anyway:
# every object carries the optimiser's intermediate code beside its machine
# code (-ffat-lto-objects, so the ordinary links and the tests are
# unchanged), and for each program and test the target `odr_check` runs only
# the whole-program analysis (-fwpa) over the objects that program links. It
# compares every definition and generates no code, so it takes seconds a
# program instead of a second compilation of everything.

if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  message(FATAL_ERROR "ZEL_ODR_CHECK needs g++")
endif()
add_compile_options(-flto -ffat-lto-objects)
# g++ turns link-time optimisation on by itself when it links objects that
# carry link-time code; the ordinary links use the machine code. The static
# libraries hold copies without the link-time sections (see the script).
add_link_options(-fno-lto)
foreach(lang C CXX)
  set(CMAKE_${lang}_ARCHIVE_CREATE
      "sh ${CMAKE_CURRENT_LIST_DIR}/archive-machine-code.sh <CMAKE_AR> ${CMAKE_OBJCOPY} <TARGET> <OBJECTS>")
  set(CMAKE_${lang}_ARCHIVE_APPEND ${CMAKE_${lang}_ARCHIVE_CREATE})
endforeach()

# The static libraries of this project that target links, directly or
# through other libraries, appended to the variable named by out.
function(zel_odr_libraries target out)
  set(found ${${out}})
  get_target_property(links ${target} LINK_LIBRARIES)
  if(links)
    foreach(link IN LISTS links)
      if(TARGET ${link} AND NOT link IN_LIST found)
        get_target_property(type ${link} TYPE)
        get_target_property(imported ${link} IMPORTED)
        if(type STREQUAL "STATIC_LIBRARY" AND NOT imported)
          list(APPEND found ${link})
          zel_odr_libraries(${link} found)
        endif()
      endif()
    endforeach()
  endif()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Every executable defined in dir and the folders below it.
function(zel_odr_executables dir out)
  set(found ${${out}})
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      list(APPEND found ${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    zel_odr_executables(${subdir} found)
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Call once, after every target is defined.
function(zel_add_odr_check)
  zel_odr_executables(${PROJECT_SOURCE_DIR} executables)
  set(stamps)
  foreach(exe IN LISTS executables)
    set(libraries)
    zel_odr_libraries(${exe} libraries)
    set(objects "$<TARGET_OBJECTS:${exe}>")
    foreach(library IN LISTS libraries)
      list(APPEND objects "$<TARGET_OBJECTS:${library}>")
    endforeach()
    set(dir ${CMAKE_BINARY_DIR}/odr/${exe})
    set(response ${dir}.objects)
    set(stamp ${dir}.checked)
    # A response file keeps the command short; each object in quotes. With
    # -c the driver hands the objects to the optimiser alone, without a link.
    file(GENERATE OUTPUT ${response} CONTENT "\"$<JOIN:${objects},\"\n\">\"\n")
    add_custom_command(OUTPUT ${stamp}
      COMMAND ${CMAKE_COMMAND} -E rm -rf ${dir}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
      COMMAND ${CMAKE_CXX_COMPILER} -xlto -c -fwpa -flto-partition=one -Werror=odr -Werror=lto-type-mismatch
              -fltrans-output-list=${dir}/partitions -o ${dir}/analysis @${response}
      COMMAND ${CMAKE_COMMAND} -E rm -rf ${dir}
      COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
      DEPENDS ${exe} ${response}
      COMMENT "One-definition rule: ${exe}"
      VERBATIM)
    list(APPEND stamps ${stamp})
  endforeach()
  add_custom_target(odr_check DEPENDS ${stamps})
endfunction()
