vell_platform_fakes(Input)
