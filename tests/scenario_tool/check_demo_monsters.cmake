# Builds every monster source of the demo with wayfarer-scenario and compares
# the result with the committed scenario/demo files byte for byte. The
# wilderness sets (T...) lie in the game directory, the dungeon sets (D...)
# in the demo's one terrain directory, TERRAIN1.
#   cmake -DTOOL=... -DSOURCES=... -DDEMO=... -DOUT=... -P check_demo_monsters.cmake
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
file(GLOB sources RELATIVE ${SOURCES} ${SOURCES}/*.txt)
list(LENGTH sources count)
if(count EQUAL 0)
  message(FATAL_ERROR "no monster sources in ${SOURCES}")
endif()
set(failed "")
foreach(source IN LISTS sources)
  string(REGEX REPLACE "\\.txt$" "" base ${source})
  set(place "")
  if(base MATCHES "^D")
    set(place "TERRAIN1/")
  endif()
  execute_process(COMMAND ${TOOL} monsters build ${SOURCES}/${source} ${OUT}/${base}
                  RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    list(APPEND failed "${source}: the build failed")
    continue()
  endif()
  foreach(ext HDR TXT)
    execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/${base}.${ext}
                            ${DEMO}/${place}${base}.${ext}
                    RESULT_VARIABLE differs)
    if(NOT differs EQUAL 0)
      list(APPEND failed "${place}${base}.${ext} differs from what ${source} builds")
    endif()
  endforeach()
endforeach()
if(failed)
  string(REPLACE ";" "\n" failed "${failed}")
  message(FATAL_ERROR "${failed}\nRebuild with: wayfarer-scenario monsters build scenario/src/monsters/<set>.txt scenario/demo/<set>\n(dungeon sets: scenario/demo/TERRAIN1/<set>)")
endif()
message(STATUS "${count} monster sets match")
