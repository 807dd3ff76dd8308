// Daylight-saving rule days and zone offsets for dates either side of a change, on a real database.
#include "store/time_zones.h"
#include "foundation/julian.h"
#include "store/tests/store_fixture.h"

namespace {

TEST(rule_day_test, names_the_day_of_the_month) {
    struct day_case {
        dst_rule_part part;
        int year;
        int day;
    };
    const day_case cases[] = {
        {{2, 0, 3}, 2007, 11},    // second Sunday of March
        {{1, 0, 11}, 2007, 4},    // first Sunday of November
        {{0, 0, 11}, 2007, 4},    // nth 0 is the first as well
        {{-1, 0, 10}, 2007, 28},  // last Sunday of October
        {{-1, 6, 2}, 2008, 23},   // last Saturday of February 2008 (the 29th is a Friday)
        {{15, -1, 6}, 2007, 15},  // a fixed day
        {{5, 4, 11}, 2007, 29},   // fifth Thursday of November
        {{5, 0, 2}, 2007, 4},     // February 2007 has four Sundays: the fifth lies in March
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rule_day(c.part, c.year), c.day)
            << c.part.nth << " " << c.part.weekday << " " << c.part.month;
    }
}

class time_zones_test : public store_test::store_db_test {
  protected:
    void SetUp() override {
        store_db_test::SetUp();
        exec(
            "insert into time_zone values(1, 'EST', 'Eastern', -5), (2, 'AEST', 'Sydney', 10), (3, 'UTC', "
            "'UTC', 0),"
            "(4, 'BAD', 'Bad rule', 3), (5, 'IST', 'India', 5.5)");
        exec(
            "insert into dst_rules values('EST', 'EDT', 2, 0, 3, 1, 0, 11), ('AEST', 'AEDT', 1, 0, 10, 1, 0, "
            "4),"
            "('BAD', 'BDT', 1, 9, 3, 1, 0, 10)");
    }
    static double offset_on(int zone, int y, int m, int d) {
        load_time_zones(julian_day(y, m, d, 12, 0, 0));
        return zone_offset(zone);
    }
};

TEST_F(time_zones_test, offsets_either_side_of_the_changes) {
    struct date_case {
        int zone, y, m, d;
        double offset;
    };
    const date_case cases[] = {
        {1, 2007, 3, 10, -5}, {1, 2007, 3, 11, -4}, {1, 2007, 7, 1, -4},  {1, 2007, 11, 4, -4},
        {1, 2007, 11, 5, -5}, {1, 2007, 1, 15, -5}, {2, 2007, 1, 15, 11}, {2, 2007, 4, 1, 10},
        {2, 2007, 4, 2, 10},  {2, 2007, 3, 31, 11}, {2, 2007, 10, 7, 10}, {2, 2007, 10, 8, 11},
        {3, 2007, 7, 1, 0},   {5, 2007, 7, 1, 5.5}, {99, 2007, 7, 1, 0},
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(offset_on(c.zone, c.y, c.m, c.d), c.offset)
            << c.zone << " " << c.y << "-" << c.m << "-" << c.d;
    }
}

TEST_F(time_zones_test, a_rule_weekday_out_of_range_is_ignored) {
    EXPECT_DOUBLE_EQ(offset_on(4, 2007, 6, 1), 3.0);
    EXPECT_FALSE(in_daylight_saving(dst_rule{{1, 9, 3}, {1, 0, 10}}, 2007, 6, 1));
    EXPECT_FALSE(in_daylight_saving(dst_rule{{-1, 0, 13}, {1, 0, 10}}, 2007, 6, 1));
    EXPECT_EQ(rule_day({1, 7, 3}, 2007), 0);
    EXPECT_EQ(rule_day({-1, 0, 0}, 2007), 0);
    EXPECT_EQ(zone_offsets().size(), 5u);
}

TEST_F(time_zones_test, the_first_row_of_a_repeated_zone_stays) {
    exec(
        "create table tz2 as select * from time_zone; drop table time_zone;"
        "create table time_zone (zid integer, zcode text, ztitle text, zoffset real);"
        "insert into time_zone values(1, 'UTC', 'first', 1), (1, 'UTC', 'second', 2)");
    EXPECT_DOUBLE_EQ(offset_on(1, 2007, 6, 1), 1.0);
}

}  // namespace
