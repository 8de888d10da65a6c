// Loaded by name in the dynamic-library test.
extern "C" __attribute__((visibility("default"))) int SorvaneTestAnswer(int x) { return 2 * x + 1; }
