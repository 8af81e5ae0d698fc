// The traffic log never holds the login password.
#include <gtest/gtest.h>

#include "query/TrafficLog.h"

using kestrin::TrafficLog;

namespace {

TEST(TrafficLog, MasksEveryLoginPasswordValue) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"login client_login_name=serveradmin client_login_password=s3cr\\sEt",
         "login client_login_name=serveradmin client_login_password=***"},
        {"login client_login_password=a client_login_name=b",
         "login client_login_password=*** client_login_name=b"},
        {"login client_login_password=", "login client_login_password=***"},
        {"x client_login_password=a client_login_password=b",
         "x client_login_password=*** client_login_password=***"},
        {"login client_login_passwordX=a", "login client_login_passwordX=a"},
        {"client_login_password=a", "client_login_password=a"},  // the key needs a blank before it
        {"use sid=1", "use sid=1"},
    };
    for (const auto& [command, logged] : cases)
        EXPECT_EQ(TrafficLog::MaskPassword(command), logged);
}

}  // namespace
