// main() for GoogleTest programs that use the simulated printer: skips (exit 77) outside
// umockdev-wrapper instead of failing every test.

#include <gtest/gtest.h>

#include "usb_simulator.h"

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    tavrin::usbsim::UsbSimulator::requireOrSkip();
    return RUN_ALL_TESTS();
}
