#pragma once

#include <stdexcept>

// A failure of the wave-audio device. what() is UTF-8 text for the user.
class EMCIDeviceError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
