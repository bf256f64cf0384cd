# ccache, when the machine has it, makes a build of sources compiled before
# quick. The presets keep its cache in build/ccache, a folder CI may keep
# between runs; with no ccache, no folder named, or a compiler launcher chosen
# otherwise (CMAKE_CXX_COMPILER_LAUNCHER, set or in the environment), the
# compiler runs as it is.
set(QUENRIFT_COMPILER_CACHE "" CACHE PATH "Where ccache keeps its cache; empty for none")
if(QUENRIFT_COMPILER_CACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(QUENRIFT_CCACHE ccache)
  if(QUENRIFT_CCACHE)
    # Paths relative to the source tree, so that another clone finds the same
    # objects; the precompiled test headers are cached too (the sloppiness).
    set(CMAKE_CXX_COMPILER_LAUNCHER ${CMAKE_COMMAND} -E env CCACHE_DIR=${QUENRIFT_COMPILER_CACHE}
        CCACHE_BASEDIR=${CMAKE_SOURCE_DIR} CCACHE_NOHASHDIR=1 CCACHE_SLOPPINESS=pch_defines,time_macros
        ${QUENRIFT_CCACHE})
  endif()
endif()
