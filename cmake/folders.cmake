# Each folder of the program is a library of its own, and the arrows between
# folders run one way:
#
#   mirdal_folder(NAME [USES FOLDER...] [SOURCES FILE...])
#
# makes NAME/ the static library mirdal_NAME of its .cpp files (every one,
# unless SOURCES names them), linked to the libraries of the folders it
# uses. Its sources include by folder ("rf/steps.h") through an include root
# of their own, build/include/NAME, that holds only NAME/ and the folders it
# uses; a folder sees through those what they use in turn. An include of any
# other folder fails the build. The folders and their uses are written to
# build/folders.txt, one "NAME: USES" a line, for the test that holds the
# layout table of docs/architecture.md against them.
function(mirdal_folder name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "USES;SOURCES")
  if(arg_SOURCES)
    list(TRANSFORM arg_SOURCES PREPEND ${PROJECT_SOURCE_DIR}/${name}/)
  else()
    file(GLOB arg_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${name}/*.cpp)
  endif()
  set(root ${PROJECT_BINARY_DIR}/include/${name})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root})
  foreach(folder ${name} ${arg_USES})
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
  endforeach()
  add_library(mirdal_${name} STATIC ${arg_SOURCES})
  target_include_directories(mirdal_${name} PUBLIC ${root})
  list(TRANSFORM arg_USES PREPEND mirdal_ OUTPUT_VARIABLE libraries)
  target_link_libraries(mirdal_${name} PUBLIC ${libraries})
  list(JOIN arg_USES " " uses)
  set_property(GLOBAL APPEND PROPERTY MIRDAL_FOLDERS "${name}: ${uses}")
endfunction()

# After the last folder: build/folders.txt.
function(mirdal_write_folders)
  get_property(folders GLOBAL PROPERTY MIRDAL_FOLDERS)
  list(JOIN folders "\n" text)
  file(WRITE ${PROJECT_BINARY_DIR}/folders.txt "${text}\n")
endfunction()
