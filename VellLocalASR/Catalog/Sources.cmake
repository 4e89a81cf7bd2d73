vell_sources(VellLocalASR LocalASRModelCatalog.cpp)
vell_test_sources(VellLocalASR ../tests/Catalog/LocalASRModelCatalogTests.cpp)
