// What the content root may be: HTTPS always, plain HTTP only with a signed release or on this
// machine.
#include <gtest/gtest.h>

#include "version/content_root.h"

namespace {

using namespace Zarvo;

// Runs content_root::Judge() over a table of roots and compares both its verdict and the line it
// words for the log or user. Plain HTTP passes with a signed release or a loopback host, while a
// scheme other than HTTPS, HTTP or file is refused even with a signed release.
TEST(ContentRootTest, PlainHttpNeedsASignedReleaseUnlessItIsOnThisMachine) {
  const struct {
    const char* root;
    bool signedRelease;
    bool allowed;
    const char* linePart;
  } cases[] = {
      {"https://cdn.example/res/", false, true, "HTTPS, trusted through the system's roots"},
      {"HTTPS://cdn.example/res/", false, true, "HTTPS"},
      {"http://cdn.example/res/", true, true, "checked against the signed release"},
      {"http://cdn.example/res/", false, false, "plain HTTP without a signed release;"},
      {"http://10.0.0.7:8700/res/", false, false, "without a signed release;"},
      {"http://127.0.0.1:8700/res/", false, true, "only because it is on this machine"},
      {"http://127.44.0.9/res/", false, true, "on this machine"},
      {"http://LocalHost:8700/res/", false, true, "on this machine"},
      {"http://[::1]:8700/res/", false, true, "on this machine"},
      {"http://[::ffff:10.0.0.7]/res/", false, false, "without a signed release;"},
      {"http://127.0.0.1.cdn.example/res/", false, false, "without a signed release;"},
      {"http://127.0.0.1@cdn.example/res/", false, false, "without a signed release;"},
      {"http://localhost.cdn.example/res/", false, false, "without a signed release;"},
      {"file:///opt/game/res/", false, true, "local folder"},
      {"ftp://cdn.example/res/", true, false, "neither HTTPS nor HTTP"},
      {"", false, false, "neither HTTPS nor HTTP"},
  };
  for (const auto& c : cases) {
    const auto v = content_root::Judge(c.root, c.signedRelease, "");
    EXPECT_EQ(v.allowed, c.allowed) << c.root;
    // Only a part of the line is compared, so the rest of its wording may change.
    EXPECT_NE(v.line.find(c.linePart), std::string::npos) << c.root << ": " << v.line;
  }
  // A CA file given as third argument must be named in the line.
  EXPECT_NE(content_root::Judge("https://cdn.example/res/", false, "/etc/ca.pem").line.find("content_ca_file /etc/ca.pem"),
            std::string::npos);
}

}  // namespace
