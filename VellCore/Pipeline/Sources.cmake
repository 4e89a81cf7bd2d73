vell_sources(VellCore PipelineStageKind.cpp RecordingAnalysisExecutionPlan.cpp)
vell_test_sources(VellCore ../tests/Pipeline/RecordingAnalysisExecutionPlanTests.cpp)
