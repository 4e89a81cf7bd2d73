vell_sources(VellAutomation Digest.cpp)
