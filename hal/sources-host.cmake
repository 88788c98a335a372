# The host's data module and its connection components.
list(APPEND HAL_SOURCES Dbgeral.cpp)
