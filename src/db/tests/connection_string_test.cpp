/*
 * Checks TConnectionString parsing, quoting and rewriting against tables of inputs. Parse splits
 * keyword=value text into pairs. Value looks a keyword up without regard to case.
 * QuoteConnectionValue wraps a value so that parsing the quoted form gives that one value back.
 * Set and ToString rewrite the pairs and write them out again. The malformed-input test also
 * requires that a parse error never repeats the text it was given, so a password in that text
 * cannot reach a message.
 */
#include "db/connection_string.h"

#include <gtest/gtest.h>

#include "platform/exceptions.h"

namespace zam {
namespace {

// One table row: the text parsed, the keyword looked up (in any case), and the value Value must
// return.
struct ParseCase {
  const char* text;
  const char* keyword;
  const char* expected;  // nullptr: absent
};

TEST(ConnectionString, ParseCases) {
  // The rows cover several cases. Blanks around unquoted keywords and values are trimmed. Both
  // quote kinds work, with a doubled inner quote standing for one quote. Quotes in the middle of
  // an unquoted value stay as text. Empty segments are skipped. A doubled '=' stands for an '='
  // inside a keyword, so "Key==1" gives keyword "Key=1". Duplicate keywords are also covered.
  const ParseCase cases[] = {
      {"Provider=P;Data Source=a.mdb", "data source", "a.mdb"},
      {"  Data Source  =  a b.mdb  ;", "Data Source", "a b.mdb"},
      {"Data Source=\"a;b.mdb\";X=1", "Data Source", "a;b.mdb"},
      {"Data Source='a;b.mdb' ;X=1", "Data Source", "a;b.mdb"},
      {"Data Source=\" a \"", "Data Source", " a "},
      {"Data Source=\"say \"\"hi\"\"\"", "Data Source", "say \"hi\""},
      {"Data Source='it''s'", "Data Source", "it's"},
      {"Data Source='\"q\"'", "Data Source", "\"q\""},
      {"Data Source=a'b\"c", "Data Source", "a'b\"c"},  // quotes inside an unquoted value
      {"Data Source=", "Data Source", ""},
      {";;Data Source=x;;", "Data Source", "x"},
      {"Data Source=a;DATA SOURCE=b", "Data Source", "b"},  // last one counts
      {"Provider=A;provider=B", "Provider", "A"},           // except Provider: first one
      {"Key==1=v", "Key=1", "v"},
      {"Data Source=x", "Password", nullptr},
      {"Jet OLEDB:Database Password=QT2;Data Source=x", "jet oledb:database password", "QT2"},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.text);
    // A row that made Parse throw would fail the whole test rather than one case, so every row
    // here must be well formed.
    auto value = TConnectionString::Parse(c.text).Value(c.keyword);
    if (c.expected) {
      ASSERT_TRUE(value.has_value());
      EXPECT_EQ(*value, c.expected);
    } else {
      EXPECT_FALSE(value.has_value());
    }
  }
}

TEST(ConnectionString, MalformedTextRaisesWithoutEchoingIt) {
  // Each text is broken in exactly one way: an unclosed quote, text after a closing quote, a
  // segment without '=', an empty keyword, or a blank segment followed by one without '='. Every
  // text carries the SECRETPW marker, so a message that echoes its input is caught.
  const char* bad[] = {
      "Data Source=\"open;Password=SECRETPW",
      "Data Source=\"x\" tail;Password=SECRETPW",
      "SECRETPW",
      "Password=SECRETPW;=v",
      "Password=SECRETPW;  ;noequals",
  };
  for (const char* text : bad) {
    SCOPED_TRACE(text);
    try {
      TConnectionString::Parse(text);
      // Reached only if Parse returned. Any exception other than EDatabaseError escapes the catch
      // and fails the test.
      ADD_FAILURE() << "accepted";
    } catch (const EDatabaseError& e) {
      EXPECT_EQ(std::string(e.what()).find("SECRETPW"), std::string::npos);
    }
  }
}

TEST(ConnectionString, QuotingRoundTrips) {
  struct QuoteCase {
    const char* value;
    const char* quoted;
  };
  // A value with no ';', no quote and no blank at either end stays bare, and so does the empty
  // value. A value holding a double quote but no single quote is wrapped in single quotes, so
  // nothing needs doubling. Otherwise double quotes are used, and inner double quotes are doubled:
  // a'b"c; becomes "a'b""c;".
  const QuoteCase cases[] = {
      {"C:/pay/QB.mdb", "C:/pay/QB.mdb"},
      {"", ""},
      {"a;b", "\"a;b\""},
      {"a\"b", "'a\"b'"},
      {"a'b", "\"a'b\""},
      {"a'b\"c;", "\"a'b\"\"c;\""},
      {" lead", "\" lead\""},
      {"trail ", "\"trail \""},
      {"x.db;Data Source=/etc/other.db", "\"x.db;Data Source=/etc/other.db\""},
  };
  for (const QuoteCase& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(QuoteConnectionValue(c.value), c.quoted);
    // A pair follows the quoted value, so the test checks that the value ends exactly where the
    // parser thinks it does.
    std::string text = std::string("Data Source=") + c.quoted + ";Provider=P";
    TConnectionString parsed = TConnectionString::Parse(text);
    EXPECT_EQ(parsed.Value("Data Source").value_or("?"), c.value);
    EXPECT_EQ(parsed.Pairs().size(), 2u);  // the value added no keyword
  }
}

TEST(ConnectionString, SetAndToString) {
  // Two spellings of Data Source are given. Set keeps the first pair's spelling and position and
  // drops the later duplicate. A new keyword that contains '=' is appended with the '=' doubled.
  TConnectionString cs = TConnectionString::Parse("Provider=P;Data Source=a;x=1;DATA SOURCE=b");
  cs.Set("data source", "c;d");
  cs.Set("K=ey", "v");
  EXPECT_EQ(cs.ToString(), "Provider=P;Data Source=\"c;d\";x=1;K==ey=v");
  // Parsing the output again gives the same pairs, so ToString quotes and escapes whatever Set
  // stored.
  EXPECT_EQ(TConnectionString::Parse(cs.ToString()).Pairs(), cs.Pairs());
}

}  // namespace
}  // namespace zam
