# Fuzz targets of the core: clang + libFuzzer, built by `make fuzz` (CI builds them, never runs
# them). A new target joins FUZZ_TARGETS in the Makefile and the README's fuzzing commands.
if(VELL_BUILD_FUZZ)
  # The reader and the writer are compiled into the target itself so that libFuzzer's coverage
  # instrumentation reaches them; the rest comes from the library.
  add_executable(RTFReaderFuzz
    ${CMAKE_CURRENT_LIST_DIR}/RTFReaderFuzz.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Notes/RTFReader.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Notes/NoteRichText.cpp
    ${CMAKE_CURRENT_LIST_DIR}/../Notes/MarkdownWriter.cpp)
  target_compile_options(RTFReaderFuzz PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(RTFReaderFuzz PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(RTFReaderFuzz PRIVATE VellCore)
endif()
