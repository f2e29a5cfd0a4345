// tessary-icon: draws the program's icon from the colours of its resources.
#include "platform/types.h"
#include "resources/resources.h"

int IconToolMain(int argc, char** argv, ULONG iconId);

int main(int argc, char** argv) {
  RegisterProgramResources();
  return IconToolMain(argc, argv, ID_MAINWND);
}
