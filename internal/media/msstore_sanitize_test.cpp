/*
 * Table-driven checks of the two guards on data the update service supplies: which download
 * addresses validateStoreDownloadURL accepts, with the exact message for each refusal, and which
 * package names sanitizeStoreFileName passes through trimmed or rejects with a message naming the
 * first problem found.
 */
#include <gtest/gtest.h>

#include "internal/media/msstore.h"

namespace lumio::media {
namespace {

// Only https, or plain http to a subdomain of the content-delivery domain, passes. The bare domain
// and a look-alike that ends elsewhere are refused, and the upper-case host loses its trailing dot
// before matching. A refusal quotes the scheme and the lower-cased host, without port or path.
TEST(ValidateStoreDownloadURLTest, Policy) {
  struct Case {
    const char* url;
    const char* error;  // empty: accepted; ending in "…": a prefix
  } cases[] = {
      {"https://anything.example.net/x.appxbundle", ""},
      {"  HTTPS://127.0.0.1:8443/x ", ""},
      {"http://tlu.dl.delivery.mp.microsoft.com/filestreamingservice/files/abc?P1=1", ""},
      {"HTTP://TLU.DL.DELIVERY.MP.MICROSOFT.COM.:80/x", ""},
      {"http://dl.delivery.mp.microsoft.com/x",
       "media: refusing non-HTTPS Store download URL \"http://dl.delivery.mp.microsoft.com\""},
      {"http://evil-dl.delivery.mp.microsoft.com.example/x",
       "media: refusing non-HTTPS Store download URL "
       "\"http://evil-dl.delivery.mp.microsoft.com.example\""},
      {"http://Example.COM:8080/x",
       "media: refusing non-HTTPS Store download URL "
       "\"http://example.com\""},
      {"ftp://tlu.dl.delivery.mp.microsoft.com/x",
       "media: refusing non-HTTPS Store download URL \"ftp://tlu.dl.delivery.mp.microsoft.com\""},
      {"https:///path", "media: Store download URL missing host"},
      {"file:///C:/x.appxbundle", "media: Store download URL missing host"},
      {"https://a b.example/", "media: invalid Store download URL: …"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.url);
    auto st = validateStoreDownloadURL(c.url);
    std::string want = c.error;
    if (want.empty()) {
      EXPECT_TRUE(st) << st.error().Message();
    } else {
      ASSERT_FALSE(st);
      // The ellipsis is three bytes in UTF-8, so dropping the last three bytes leaves the expected
      // prefix; the parser's own wording after it is not pinned.
      if (want.ends_with("…")) {
        EXPECT_TRUE(st.error().Message().starts_with(want.substr(0, want.size() - 3)))
            << st.error().Message();
      } else {
        EXPECT_EQ(st.error().Message(), want);
      }
    }
  }
}

TEST(SanitizeStoreFileNameTest, Names) {
  struct Case {
    std::string in, want, error;
  } cases[] = {
      {" Microsoft.HEVCVideoExtension_2.2.10.0_x64__8wekyb3d8bbwe\n",
       "Microsoft.HEVCVideoExtension_2.2.10.0_x64__8wekyb3d8bbwe", ""},
      {"a-b~c", "a-b~c", ""},
      {std::string(200, 'a'), std::string(200, 'a'), ""},
      {"", "", "media: empty or invalid Store package name"},
      {" . ", "", "media: empty or invalid Store package name"},
      {"..", "", "media: empty or invalid Store package name"},
      {std::string(201, 'a'), "", "media: Store package name too long"},
      {"../x", "", "media: unsafe character '/' in Store package name"},
      {"a\\b", "", "media: unsafe character '\\\\' in Store package name"},
      {"a b", "", "media: unsafe character ' ' in Store package name"},
      {"a:b", "", "media: unsafe character ':' in Store package name"},
      {"a'b", "", "media: unsafe character '\\'' in Store package name"},
      {std::string("a\0b", 3), "", "media: unsafe character '\\x00' in Store package name"},
      {"a\x7f", "", "media: unsafe character '\\x7f' in Store package name"},
      {"a\x85", "", "media: unsafe character '\\u0085' in Store package name"},
      {"\xC3\xA9", "", "media: unsafe character '\xC3\x83' in Store package name"},
      {"a..b", "", "media: Store package name contains path traversal"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto r = sanitizeStoreFileName(c.in);
    if (c.error.empty()) {
      ASSERT_TRUE(r) << r.error().Message();
      EXPECT_EQ(*r, c.want);
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().Message(), c.error);
    }
  }
}

}  // namespace
}  // namespace lumio::media
