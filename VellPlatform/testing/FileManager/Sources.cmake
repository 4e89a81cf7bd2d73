# Header-only fake: FakeFileManagerReveal.hpp.
vell_platform_fakes(FileManager)
