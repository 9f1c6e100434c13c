// For the contract suites of the seam: one typed suite per interface, one
// adapter type per backend.
#pragma once

#include <string>

namespace FSPlatformTest {

// Names each instance of a typed suite after its adapter's kName.
struct FSBackendName {
  template <class TAdapter>
  static std::string GetName(int) {
    return TAdapter::kName;
  }
};

}  // namespace FSPlatformTest
