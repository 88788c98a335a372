#pragma once
// Marks the symbols of the wire library that other libraries and programs use.
#define WIRE_EXPORT __attribute__((visibility("default")))
