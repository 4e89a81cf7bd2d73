# Qt is found per folder: the benchmark links the application's Qt side.
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets Network)
vell_add_benchmark(ShellStartBench SOURCES ShellStartBench.cpp
  DEPS VellMacUI VellPlatformAppearanceTesting)
target_compile_definitions(ShellStartBench PRIVATE VELL_ONE_PROGRAM="$<TARGET_FILE:vell-one>")
add_dependencies(ShellStartBench vell-one)
