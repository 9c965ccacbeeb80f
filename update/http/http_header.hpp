#pragma once

#include <string>

namespace solvane::update {

// One header of a request or of an answer, its name as the caller or the server wrote it.
struct http_header {
    std::string name;
    std::string value;
};

} // namespace solvane::update
