# The same sources give the same bytes whoever builds them, wherever and
# whenever (scripts/check-reproducible.sh shows it):
# - debug information, __FILE__ and the generated sources name the tree as
#   /src/zocapture and the build folder as /src/zocapture/build, whatever
#   folders they are in; a debugger maps /src/zocapture back to a checkout;
# - a PE header carries no link time;
# - an ELF build id is the hash of the file's content.
# The time the compiler gives __DATE__ and __TIME__ comes from
# SOURCE_DATE_EPOCH, which scripts/release.sh sets from the commit.
if(MSVC)
  return()
endif()

# The later map wins where both match, so the build folder may lie inside the tree.
add_compile_options(
  -ffile-prefix-map=${CMAKE_SOURCE_DIR}=/src/zocapture
  -ffile-prefix-map=${CMAKE_BINARY_DIR}=/src/zocapture/build)
if(MINGW)
  add_link_options(-Wl,--no-insert-timestamp)
elseif(NOT APPLE)
  add_link_options(-Wl,--build-id=sha1)
endif()
