#pragma once
// The one error of start-up: a device, the font or a picture that cannot start, with a
// message that says which and why (the library's own words; it may be empty).

#include <stdexcept>
#include <string>

namespace varnok {

class StartError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace varnok
