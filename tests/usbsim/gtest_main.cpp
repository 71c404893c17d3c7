// main() for GoogleTest programs that use the simulated printer: skips (exit 77) outside
// umockdev-wrapper instead of failing every test.

#include "usbsim/usb_simulator.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    tests::usbsim::UsbSimulator::requireOrSkip();
    return RUN_ALL_TESTS();
}
