#pragma once
// Checks that a part of start-up fails the one way start-up fails: a StartError that says why.

#include <gtest/gtest.h>

#include <string>

#include "platform/StartError.h"

namespace varnok {

template <class F>
void expectStartError(F&& part, const std::string& what) {
    try {
        part();
        ADD_FAILURE() << what << ": no StartError";
    } catch (const StartError& e) {
        EXPECT_STRNE(e.what(), "") << what;
    }
}

}  // namespace varnok
