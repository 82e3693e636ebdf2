// A stand-in application library: its entry point counts its runs where the test can read them.
extern "C" {
__attribute__((visibility("default"))) int entryRuns = 0;
}

namespace inkvane {
__attribute__((visibility("default"))) void main();
void main() { ++entryRuns; }
} // namespace inkvane
