# VellCoreTesting: shared test doubles of VellCore that other modules' tests may link.
add_library(VellCoreTesting STATIC)
target_sources(VellCoreTesting PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/InMemoryStore.cpp)
target_link_libraries(VellCoreTesting PUBLIC VellCore)
if(VELL_BUILD_TESTS)
  target_link_libraries(VellCoreTests PRIVATE VellCoreTesting)
  vell_test_sources(VellCore
    ../tests/Protocols/CommandStoringTests.cpp
    ../tests/Protocols/EngineProtocolsTests.cpp
    ../tests/Protocols/HistoryStoringTests.cpp
    ../tests/Protocols/MeetingCapturingTests.cpp
    ../tests/Protocols/MeetingStoringTests.cpp
    ../tests/Protocols/NoteStoringTests.cpp
    ../tests/Protocols/ServiceProtocolsTests.cpp)
endif()
