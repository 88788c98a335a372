#pragma once
// Marks the symbols of the shared client library that modules and the host use.
#define HAL_EXPORT __attribute__((visibility("default")))
