#ifndef APP_TESTING_TESTDATA_FOR_TESTING_H_
#define APP_TESTING_TESTDATA_FOR_TESTING_H_

#include <string>

namespace cairn {
namespace testing {

// The content of the fixture app/testing/testdata/<name>, embedded in the test program at build time.
// An unknown name fails the current test and returns an empty string.
std::string Testdata(const char* name);

}  // namespace testing
}  // namespace cairn

#endif  // APP_TESTING_TESTDATA_FOR_TESTING_H_
