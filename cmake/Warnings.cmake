# Strict warnings for the project's own targets.
function(naru_warnings target)
  target_compile_options(${target} PRIVATE
    -Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wsign-conversion
    -Wold-style-cast -Wnon-virtual-dtor -Woverloaded-virtual)
  if(NARU_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
