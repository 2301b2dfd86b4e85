# The warnings every build shows. They are errors in the project's presets and in
# CI (CMAKE_COMPILE_WARNING_AS_ERROR), not in a plain build: a packager's compiler
# or flags may warn where ours do not, and that must not stop the build.
add_compile_options(-Wall -Wextra -Wpedantic -Wshadow -Wconversion -Wno-sign-conversion)
if(ZUM_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()
if(ZUM_FUZZ)
  # Every library is instrumented for coverage; only the targets link the fuzzer.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
