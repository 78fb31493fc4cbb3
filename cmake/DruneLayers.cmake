# Each folder of the source is one layer: an object library whose headers
# other layers reach only by naming it. A layer's headers are staged (linked)
# in the build tree under their folder-qualified names, and a layer sees only
# its own staged headers and those of the layers it depends on, so an include
# of a folder it does not depend on does not compile: the build itself keeps
# the arrows between folders pointing one way.
#
#   drune_layer(NAME DIR dir ROOT root [DEPS layer...] [LIBS target...] [HEADERS_ONLY])
#
# DIR holds the layer's sources (*.cpp) and headers (*.h); its headers are
# included as "<DIR relative to ROOT>/name.h". DEPS are other layers (by NAME),
# LIBS other targets the layer's code uses. NAME_headers carries the include
# paths; NAME, an object library, the compiled sources (not with HEADERS_ONLY,
# for a folder whose sources build into something else).
function(drune_layer name)
  cmake_parse_arguments(L "HEADERS_ONLY" "DIR;ROOT" "DEPS;LIBS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${L_DIR}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${L_DIR}/*.h)
  file(RELATIVE_PATH qualified ${L_ROOT} ${L_DIR})
  set(stage ${CMAKE_BINARY_DIR}/layers/${name})
  file(REMOVE_RECURSE ${stage})
  file(MAKE_DIRECTORY ${stage}/${qualified})
  foreach(header ${headers})
    get_filename_component(file ${header} NAME)
    file(CREATE_LINK ${header} ${stage}/${qualified}/${file} SYMBOLIC)
  endforeach()

  add_library(${name}_headers INTERFACE)
  target_include_directories(${name}_headers INTERFACE ${stage})
  foreach(dep ${L_DEPS})
    target_link_libraries(${name}_headers INTERFACE ${dep}_headers)
  endforeach()
  target_link_libraries(${name}_headers INTERFACE ${L_LIBS})

  if(sources AND NOT L_HEADERS_ONLY)
    add_library(${name} OBJECT ${sources})
    target_link_libraries(${name} PUBLIC ${name}_headers)
  endif()
endfunction()
