# The plug-in's own code (exports/, capture/, scanner/, info/, platform/)
# builds without a single warning; tests, the emulator, the tools and
# third-party headers keep the project's ordinary warnings.
option(ZOCAP_STRICT_WARNINGS "Build the plug-in's own targets with -Wall -Wextra -Wshadow -Wconversion as errors" OFF)

function(zocap_strict_warnings)
  if(NOT ZOCAP_STRICT_WARNINGS)
    return()
  endif()
  foreach(target IN LISTS ARGN)
    if(MSVC)
      target_compile_options(${target} PRIVATE /W4 /WX)
    else()
      target_compile_options(${target} PRIVATE -Wall -Wextra -Wshadow -Wconversion -Werror)
    endif()
  endforeach()
endfunction()
