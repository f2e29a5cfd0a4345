// The tests' entry point: the program's resources are registered first, as
// the program's own start does.
#include <gtest/gtest.h>

#include "resources/resources.h"

int main(int argc, char** argv) {
  RegisterProgramResources();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
