#pragma once
// What a session tells the game about its players, and how opening one fails.

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>

namespace varnok {

struct SessionPlayer {
    std::uint32_t id = 0;
    std::string name;  // UTF-8, as the player typed it
    bool remote = false;
};

// Opening failed; what() says why.
class SessionError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};
// The person cancelled the connection dialog: nothing is shown.
class SessionAbort : public std::exception {
  public:
    const char* what() const noexcept override { return "cancelled"; }
};

}  // namespace varnok
