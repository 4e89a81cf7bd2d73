vell_sources(VellCohereASR CohereRuntimeAccess.cpp CohereASRModelCatalog.cpp)
vell_test_sources(VellCohereASR ../tests/Catalog/CohereASRCatalogTests.cpp)
