// Gives the library loading test one unmangled symbol to look up.
extern "C" __attribute__((visibility("default"))) int test_module_answer(int x) { return x * 2 + 1; }
