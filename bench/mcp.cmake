# The helper program: its start up to the initialise answer, and its two note tools over the
# storage benchmarks' 10,000-note library.
vell_add_benchmark(MCPBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/MCPBench.cpp
  DEPS VellMCPServer VellStorage)
target_compile_definitions(MCPBench PRIVATE VELL_MCP_EXECUTABLE="$<TARGET_FILE:VellMCP>")
add_dependencies(MCPBench VellMCP)
