#pragma once
// Marks the symbols of the component layer that the libraries and modules above it use.
#define VCL_EXPORT __attribute__((visibility("default")))
