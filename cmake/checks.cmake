# Builds that look for faults: AddressSanitizer with UndefinedBehaviorSanitizer and leak detection
# (TARVEX_ASAN), and the libFuzzer targets of fuzz/ (TARVEX_FUZZ, clang only, with the same
# sanitizers). ThreadSanitizer is TARVEX_TSAN in the main file. Included before any target is
# defined, so every target of the build carries the flags.
option(TARVEX_ASAN "Build with AddressSanitizer, UndefinedBehaviorSanitizer and leak detection" OFF)
option(TARVEX_FUZZ "Build the libFuzzer targets of fuzz/ (needs clang); implies the sanitizers" OFF)

if(TARVEX_ASAN OR TARVEX_FUZZ)
  if(TARVEX_TSAN)
    message(FATAL_ERROR "TARVEX_TSAN cannot be combined with TARVEX_ASAN or TARVEX_FUZZ")
  endif()
  # Every finding ends the process: a report must fail the test that made it.
  set(TARVEX_SANITIZE -fsanitize=address,undefined -fno-sanitize-recover=all)
  add_compile_options(${TARVEX_SANITIZE} -fno-omit-frame-pointer -g)
  add_link_options(${TARVEX_SANITIZE})
  # The monitor ends with _Exit, past the sanitizer's own leak check: it checks before that.
  add_compile_definitions(TARVEX_LEAK_CHECK_AT_EXIT)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC 12 quirk: with -fsanitize=address its flow analysis reports members of std::function
    # inside <regex> as maybe used uninitialized; the plain build still checks that warning.
    add_compile_options(-Wno-maybe-uninitialized)
  endif()
endif()

if(TARVEX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TARVEX_FUZZ needs clang (configure with CXX=clang++)")
  endif()
  # Coverage for the fuzzers in all our code; the fuzz programs themselves link libFuzzer.
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
