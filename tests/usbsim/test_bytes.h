#pragma once
// Writing wire bytes in tests as they appear in the protocol tables.

#include <initializer_list>
#include <string>

namespace tests::usbsim {

inline std::string bytes(std::initializer_list<int> values)
{
    std::string out;
    for (int v : values)
        out.push_back(static_cast<char>(v));
    return out;
}

} // namespace tests::usbsim