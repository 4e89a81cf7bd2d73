vell_sources(VellStorage SearchExpression.cpp LiveMeetingSearch.cpp SearchRows.cpp)
vell_test_sources(VellStorage ../tests/Search/SearchExpressionTests.cpp ../tests/Search/LiveMeetingSearchTests.cpp)
