#include "NamedRows.h"
#include "log/Redaction.h"

#include <gtest/gtest.h>

namespace {
struct RedactionCase
{
    const char *name;
    const char *line;
    const char *logged;
};

void PrintTo(const RedactionCase &c, std::ostream *os)
{
    *os << c.name;
}

class RedactionTable : public ::testing::TestWithParam<RedactionCase>
{
};
} // namespace

TEST_P(RedactionTable, LeavesNoSecret)
{
    EXPECT_EQ(Redaction::text(QString::fromUtf8(GetParam().line)), QString::fromUtf8(GetParam().logged));
}

INSTANTIATE_TEST_SUITE_P(
    Table, RedactionTable,
    ::testing::Values(
        RedactionCase{"plain address stays", "probe https://portal.example.com:8443 answered",
                      "probe https://portal.example.com:8443 answered"},
        RedactionCase{"path stays, query goes", "fetching http://print.example.com/print/doc-42.pdf?rand=1765900000 now",
                      "fetching http://print.example.com/print/doc-42.pdf?… now"},
        RedactionCase{"fragment goes", "page https://p.example.com/a#token=abc", "page https://p.example.com/a#…"},
        RedactionCase{"query on a bare host", "base https://127.0.0.1:4431?sid=QUERYSECRET", "base https://127.0.0.1:4431?…"},
        RedactionCase{"proxy credentials in an address", "proxy http://user:secret@proxy.example.com:3128 refused",
                      "proxy http://…@proxy.example.com:3128 refused"},
        RedactionCase{"credentials without a scheme", "https_proxy=user:secret@proxy.example.com:3128",
                      "https_proxy=…@proxy.example.com:3128"},
        RedactionCase{"two addresses on a line", "from https://a.example.com/x?q=1 to http://u:p@b.example.com/y",
                      "from https://a.example.com/x?… to http://…@b.example.com/y"},
        RedactionCase{"address in quotes", "could not load \"https://a.example.com/p?k=v\"",
                      "could not load \"https://a.example.com/p?…\""},
        RedactionCase{"cookie header", "sent Cookie: session=COOKIESECRET; lang=ru", "sent Cookie: …"},
        RedactionCase{"set-cookie header", "got Set-Cookie: session=COOKIESECRET; Path=/", "got Set-Cookie: …"},
        RedactionCase{"cookie parameter", "cookies=a=1;b=2", "cookies=…"},
        RedactionCase{"proxy authorization header", "Proxy-Authorization: Basic dXNlcjpzZWNyZXQ=",
                      "Proxy-Authorization: …"},
        RedactionCase{"a time is no credential", "took 12:30 ms", "took 12:30 ms"},
        RedactionCase{"a version is no address", "this is version 1.0 - the server has 1.1", "this is version 1.0 - the server has 1.1"},
        RedactionCase{"no text", "", ""}),
    NamedRows());

TEST(Redaction, AnAddressAloneLosesItsSecretsToo)
{
    EXPECT_EQ(Redaction::url("https://u:p@h.example.com:1/p?x=1#y"), "https://…@h.example.com:1/p?…");
    EXPECT_EQ(Redaction::url("https://h.example.com"), "https://h.example.com");
}
