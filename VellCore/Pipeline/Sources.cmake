vell_sources(VellCore PipelineStageKind.cpp)
