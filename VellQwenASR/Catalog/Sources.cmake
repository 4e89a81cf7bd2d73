vell_sources(VellQwenASR QwenASRLanguage.cpp QwenASRModelCatalog.cpp)
vell_test_sources(VellQwenASR ../tests/Catalog/QwenASRCatalogTests.cpp)
