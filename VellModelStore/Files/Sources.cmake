vell_sources(VellModelStore AtomicFile.cpp)
