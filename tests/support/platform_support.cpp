// The engine's test program: nothing beyond the engine's own component types and state.
#include "support/engine_fixture.hpp"

namespace testing_support {

void programSetUp() {}
void programTearDown() {}

} // namespace testing_support
