# The dictation history with 50,000 entries: list pages with totals, search pages, full-record
# pages and the day statistics.
vell_add_benchmark(HistoryBench SOURCES ${CMAKE_CURRENT_LIST_DIR}/HistoryBench.cpp DEPS VellStorage)
