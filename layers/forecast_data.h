// The forecast of a forecast point: the download into table forecasts on a pool thread, the follow-up
// that hands the stored rows to the city weather window, and the texts the window reads from the tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/job.h"

// One day of a forecast; temperatures in the user's units.
struct forecast_day {
    std::string ccode;
    float high_temp = 0;
    float low_temp = 0;
    int day_sequence = 0;
    int day_of_week = 0;  // 1 Sunday .. 7 Saturday
    int sky_desc = 0;
    int precip_desc = 0;
};

// Downloads the forecast of a point and replaces its rows; then posts a forecast_ready_job.
class forecast_fetch_job : public job {
  public:
    forecast_fetch_job(std::string code, std::uint64_t request) : code_(std::move(code)), request_(request) {}
    void run(progress_listener& listener) override;
    const std::string& code() const { return code_; }

  private:
    std::string code_;
    std::uint64_t request_;
};

// Runs on the UI thread after a download that got a reply, a forecast or not: the window shows what is
// stored for the point then.
class forecast_ready_job : public job {
  public:
    forecast_ready_job(std::string code, std::uint64_t request) : code_(std::move(code)), request_(request) {}
    void run(progress_listener& listener) override;

  private:
    std::string code_;
    std::uint64_t request_;
};

// Replaces the point's rows by those of a forecast document inside one transaction, each row carrying the
// time of the download. False when the text is not a whole document with a "forecast" element, or the
// database fails; the stored rows are then as they were.
bool store_forecast(const std::string& code, const std::string& document, double julian_time);

// The stored rows of the point in the order the database returns them, in the user's units.
std::vector<forecast_day> read_forecasts(const std::string& code);

// The short or full text of a precipitation code, else of the sky code; empty when neither has a row.
std::string forecast_short_text(int precip, int sky);
std::string forecast_full_text(int precip, int sky);
// "time:sun" .. "time:sat" for 0 to 6; empty for any other index.
std::string day_name_text(int index);

struct city_detail {
    std::string display_name;  // the name, and ", " and the state unless the state is "--"
    std::string country_name;
    std::string country_code;
    int zone_id = 0;
};
bool city_details(const std::string& code, city_detail& out);
