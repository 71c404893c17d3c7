
namespace installer::app {
#pragma once
// The wizard's five steps, in the order the user meets them.

enum class InstallerStep {
    step1_welcome,
    step2_connect,
    step3_configure,
    step4_install,
    step5_complete,
};

} // namespace installer::app
