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
        {"x client_login_passwordX=a", "x client_login_passwordX=a"},
        // In a login line everything but the name is masked, a misspelt key included.
        {"login client_login_passwordX=a", "login ***"},
        {"client_login_password=a", "client_login_password=a"},  // the key needs a blank before it
        {"use sid=1", "use sid=1"},
        // The password given by position, and blanks or tabs of any number between the words.
        {"login serveradmin s3cret", "login serveradmin ***"},
        {"LOGIN\tserveradmin\t\ts3cret", "LOGIN\tserveradmin\t\t***"},
        {"login  client_login_name=a   client_login_password=b",
         "login  client_login_name=a   client_login_password=***"},
        {"login\tclient_login_name=a\tclient_login_password=b c",
         "login\tclient_login_name=a\tclient_login_password=*** ***"},
        {"login serveradmin pass=word", "login serveradmin ***"},
        {"login client_login_name=a pass", "login client_login_name=a ***"},
        {"x\tclient_login_password=a", "x\tclient_login_password=***"},
        {"logins a b", "logins a b"},
        {" client_login_password=a", " client_login_password=***"},
    };
    for (const auto& [command, logged] : cases)
        EXPECT_EQ(TrafficLog::MaskPassword(command), logged);
}

}  // namespace
