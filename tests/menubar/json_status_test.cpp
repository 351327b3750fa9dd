#include "menubar/json_status.h"

#include <gtest/gtest.h>

namespace tiloma {
namespace {

TEST(JsonStatus, OnlyAPlainNumberFromZeroToHundredIsAPercentage) {
  struct Case {
    std::string_view output;
    std::optional<int> percentage;
  };
  const Case cases[] = {
      {"0", 0},
      {"42", 42},
      {"100", 100},
      {"99.5", 100},
      {"7.25", 7},
      {"007", 7},
      {"100.0", 100},
      {"100.1", std::nullopt},
      {"101", std::nullopt},
      {"-5", std::nullopt},
      {"42%", std::nullopt},
      {"", std::nullopt},
      {".5", std::nullopt},
      {"5.", std::nullopt},
      {"1.2.3", std::nullopt},
      {"4 2", std::nullopt},
      {"1e2", std::nullopt},
      {"Load: 3", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PlainPercentage(c.output), c.percentage) << c.output;
}

TEST(JsonStatus, LineHoldsTextTooltipClassAndPercentageWhenThereIsOne) {
  EXPECT_EQ(FormatJsonStatus({"Bat: 80", "Battery", "ok", 80}),
            "{\"text\":\"Bat: 80\",\"tooltip\":\"Battery\",\"class\":\"ok\",\"percentage\":80}");
  EXPECT_EQ(FormatJsonStatus({"[Timeout] ", "", "timeout", std::nullopt}),
            "{\"text\":\"[Timeout] \",\"tooltip\":\"\",\"class\":\"timeout\"}");
}

}  // namespace
}  // namespace tiloma
