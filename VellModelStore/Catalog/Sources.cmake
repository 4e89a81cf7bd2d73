vell_sources(VellModelStore ModelManifestCatalog.cpp)
vell_test_sources(VellModelStore ../tests/Catalog/ModelManifestCatalogTests.cpp)
