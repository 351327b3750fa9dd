#include <cstdlib>

namespace {

// Plugins the tests run get cache and data folders of their own, in the build tree, not in the
// home of whoever runs the tests. Set before main, so every test and every child sees them.
struct TestHomes {
  TestHomes() {
    setenv("XDG_CACHE_HOME", TILOMA_TEST_HOMES "/cache", 1);
    setenv("XDG_DATA_HOME", TILOMA_TEST_HOMES "/data", 1);
  }
} const test_homes;

}  // namespace
