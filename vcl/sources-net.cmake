list(APPEND VCL_SOURCES ScktComp.cpp)
