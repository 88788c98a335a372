// A language resource module for the tests: a library with one resource the test can find.
extern "C" __attribute__((visibility("default"))) const char hox00400ResourceLanguage[] = "pt_BR";
