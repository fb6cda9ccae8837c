/*
 * Checks the yearly grade tables and the premium arithmetic. FactsForYear gives each year's grade
 * tables and rates; rates are Millionths, where kOne is 1,000,000, as "1" and "0.000001" parse to
 * kOne and 1. RoundedProduct multiplies a dollar amount by a list of rates and rounds half up
 * once, on the exact product. The parsers ParseMillionths, ParseGrades and ParseRates, like the
 * amount functions, report bad input by throwing EDemoError.
 */
#include <gtest/gtest.h>

#include <string>

#include "demo/demo_error.h"
#include "demo/grade_tables.h"

namespace zam::demo {
namespace {

// The worked example of the demo facts: grade 45,800 in year 111.
TEST(Premium, WorkedExampleAt45800) {
  // The labour rate for year 111 is 115000, that is 0.115, so the premium is 45800 × 0.115 = 5267
  // exactly; the health premium is 45800 × 0.0517 = 2367.86, which rounds to 2368.
  const YearFacts& f = FactsForYear(111);
  EXPECT_EQ(RoundedProduct(45800, {f.labourRates.premium}), 5267);
  // 1053 agrees with a 0.2 share (45800 × 0.115 × 0.2 = 1053.4), and 3687 agrees with a 0.7 share
  // (3686.9).
  EXPECT_EQ(LabourEmployeeAmount(45800, f.labourRates), 1053);
  EXPECT_EQ(LabourEmployerAmount(45800, f.labourRates), 3687);
  EXPECT_EQ(RoundedProduct(45800, {f.healthRates.premium}), 2368);
  // 710 agrees with a 0.3 share (45800 × 0.0517 × 0.3 = 710.34), and 2245 agrees with 0.6 × (1 +
  // 0.58 average dependants) of 2367.86, which is 2244.73.
  EXPECT_EQ(HealthEmployeeAmount(45800, f.healthRates, 0), 710);
  EXPECT_EQ(HealthEmployerAmount(45800, f.healthRates), 2245);
  // The pension rate is 0.06, so the amount is 45800 × 0.06 = 2748 exactly.
  EXPECT_EQ(PensionEmployerAmount(45800, f.pensionRates), 2748);
}

TEST(Premium, HealthEmployeePaysPerPersonUpToThreeDependants) {
  const Rates& r = FactsForYear(111).healthRates;
  // The employee pays 710 once for each insured person, that is the employee plus at most three
  // dependants: 0 dependants give 710, and 3 or more give 4 × 710 = 2840.
  const Dollars expected[] = {710, 1420, 2130, 2840, 2840, 2840};
  for (int d = 0; d < 6; ++d) EXPECT_EQ(HealthEmployeeAmount(45800, r, d), expected[d]) << d << " dependants";
  // A negative dependant count is rejected rather than treated as zero.
  EXPECT_THROW(HealthEmployeeAmount(45800, r, -1), EDemoError);
}

TEST(Premium, RoundsHalfUpOnceOnTheExactProduct) {
  struct Case {
    Dollars amount;
    Millionths a, b;
    Dollars expected;
  };
  // Rounding happens once, on the exact product: 2.5 becomes 3, not 2 as round-half-to-even would
  // give. 25250 × 0.115 × 0.7 = 2032.625 becomes 2033, and 24000 × 0.11 × 0.2 = 528 is already
  // exact.
  const Case cases[] = {
      {5, 100000, kOne, 1},                                         // 0.5 -> 1
      {25, 100000, kOne, 3},                                        // 2.5 -> 3, not to even
      {35, 100000, kOne, 4},                                        // 3.5 -> 4
      {1, 499999, kOne, 0},                                         // just below one half
      {24000, 110000, 200000, 528}, {25250, 115000, 700000, 2033},  // 2032.625
      {11100, 115000, 200000, 255},                                 // 255.3
      {0, 115000, 200000, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RoundedProduct(c.amount, {c.a, c.b}), c.expected) << c.amount << " x " << c.a << " x " << c.b;
  }
  // A negative amount, a negative rate and a list of four rates must each throw.
  EXPECT_THROW(RoundedProduct(-1, {kOne}), EDemoError);
  EXPECT_THROW(RoundedProduct(1, {-1}), EDemoError);
  EXPECT_THROW(RoundedProduct(1, {kOne, kOne, kOne, kOne}), EDemoError);
}

TEST(Premium, ParsesExactDecimalRates) {
  // Up to six decimal places are taken exactly, and a leading dot is allowed; an empty text parses
  // to 0.
  EXPECT_EQ(ParseMillionths("0.115", "t"), 115000);
  EXPECT_EQ(ParseMillionths("0.0517", "t"), 51700);
  EXPECT_EQ(ParseMillionths("1", "t"), kOne);
  EXPECT_EQ(ParseMillionths(".58", "t"), 580000);
  EXPECT_EQ(ParseMillionths("0.000001", "t"), 1);
  EXPECT_EQ(ParseMillionths("", "t"), 0);
  // A sign, a seventh decimal, an exponent, a comma, a second dot, a leading space and the integer
  // 1234567 are all rejected.
  for (const char* bad : {"-0.1", "0.1234567", "abc", ".", "1e3", "0,1", "1.2.3", " 1", "1234567"}) {
    EXPECT_THROW(ParseMillionths(bad, "t"), EDemoError) << bad;
  }
}

TEST(Grades, RejectsMalformedTables) {
  const std::string header = "grade,from,to,amount\n";
  // A table is a header line and then rows of grade,from,to,amount; CRLF line endings are
  // accepted, and an empty 'to' marks the last grade as open-ended.
  EXPECT_EQ(ParseGrades(header + "1,1,10,10\r\n2,11,,20\r\n", "t").size(), 2u);
  const std::string bad[] = {
      "",                                        // nothing at all
      header,                                    // no grades
      header + "2,1,10,10\n",                    // does not start at 1
      header + "1,1,10,10\n3,11,20,20\n",        // gap
      header + "1,1,,10\n2,11,20,20\n",          // open-ended grade not last
      header + "1,10,5,10\n",                    // ends before it starts
      header + "1,1,10\n",                       // three fields
      header + "1,1,10,x\n",                     // not a number
      header + "1,-1,10,10\n",                   // negative
      header + "1,1,10,99999999999999999999\n",  // overflow
  };
  for (const std::string& csv : bad) EXPECT_THROW(ParseGrades(csv, "t"), EDemoError) << csv;
  // The shares 0.2 + 0.7 + 0.2 add up to 1.1, so the row is rejected even though scheme "x"
  // exists.
  EXPECT_THROW(ParseRates("scheme,a,b,c,d,e\nx,0.1,0.2,0.7,0.2,\n", "x", "t"), EDemoError);  // shares 1.1
  // This row's shares add up to 1.0, so the failure comes only from the missing scheme "y".
  EXPECT_THROW(ParseRates("scheme,a,b,c,d,e\nx,0.1,0.2,0.8,0,\n", "y", "t"), EDemoError);    // no such scheme
}

TEST(Grades, YearFactsFromTheCsvFiles) {
  struct Expected {
    int year;
    std::size_t labour, partTime, health, pension;
    Dollars lowest;
    Millionths labourRate;
  };
  // The two years differ in their table sizes, in the lowest grade (24000 and 25250) and in the
  // labour rate (0.11 and 0.115).
  for (const Expected& e :
       {Expected{110, 15, 12, 51, 61, 24000, 110000}, Expected{111, 14, 13, 50, 61, 25250, 115000}}) {
    SCOPED_TRACE(e.year);
    const YearFacts& f = FactsForYear(e.year);
    EXPECT_EQ(f.year, e.year);
    EXPECT_EQ(f.labour.size(), e.labour);
    EXPECT_EQ(f.labourPartTime.size(), e.partTime);
    EXPECT_EQ(f.health.size(), e.health);
    EXPECT_EQ(f.pension.size(), e.pension);
    EXPECT_EQ(f.labour.front().amount, e.lowest);
    EXPECT_EQ(f.health.front().amount, e.lowest);
    EXPECT_EQ(f.labour.back().amount, 45800);
    EXPECT_FALSE(f.labour.back().to.has_value());
    EXPECT_EQ(f.health.back().amount, 219500);
    EXPECT_EQ(f.pension.back().amount, 150000);
    EXPECT_EQ(f.labourRates.premium, e.labourRate);
    EXPECT_EQ(f.healthRates.premium, 51700);
    EXPECT_EQ(f.healthRates.averageDependants, 580000);
    EXPECT_EQ(f.pensionRates.premium, 60000);
    // Part-time grades stay below the lowest full-time grade.
    EXPECT_LT(f.labourPartTime.back().amount, e.lowest);
    // Consecutive ranges join without gaps.
    for (const auto* table : {&f.labour, &f.labourPartTime, &f.health, &f.pension}) {
      // For each grade but the last, 'to' must be set, the next grade must start at to + 1, and
      // the grade's amount must equal its own 'to'.
      for (std::size_t i = 1; i < table->size(); ++i) {
        ASSERT_TRUE((*table)[i - 1].to.has_value());
        EXPECT_EQ((*table)[i].from, *(*table)[i - 1].to + 1);
        EXPECT_EQ((*table)[i - 1].amount, *(*table)[i - 1].to);
      }
    }
  }
  // There are no facts for year 112, so asking for them throws instead of returning an empty set.
  EXPECT_THROW(FactsForYear(112), EDemoError);
}

}  // namespace
}  // namespace zam::demo
