/*
 * Downloads, stores and reads city forecasts. forecast_fetch_job runs on a pool thread: it fetches
 * the document, and store_forecast swaps the point's rows in table forecasts inside one
 * transaction. It then posts a forecast_ready_job, which hands the point back to the weather
 * layer. The readers below turn stored rows and codes into values and texts for the window. Each
 * reader reports database errors and returns an empty or false result.
 */
#include "layers/forecast_data.h"

#include <boost/format.hpp>
#include <locale>
#include <sstream>

#include "foundation/db/database.h"
#include "foundation/error_sink.h"
#include "foundation/julian.h"
#include "foundation/thread_pool.h"
#include "foundation/xml_tree.h"
#include "layers/weather_layer.h"
#include "layers/weather_values.h"
#include "store/app_settings.h"
#include "store/http_client.h"
#include "store/links.h"
#include "store/server_session.h"
#include "store/ui_text.h"

namespace {

// Attribute names read from each "day" element. Their order must match the seven "?" placeholders
// of the insert, which follow its column list with ftime left out.
const std::vector<std::string> day_attributes{"ccode",    "day_sequence", "day_of_week", "high_temp",
                                              "low_temp", "precip_desc",  "sky_desc"};

// The insert with the download time written into its text, always with a decimal point whatever the
// process's locale.
std::string insert_with_time(double julian_time) {
    // boost::format with the classic locale writes the time with six decimals and a point, so the
    // SQL text is valid whatever the process locale is.
    boost::format f(
        "insert into forecasts (ccode, ftime, day_sequence, day_of_week, high_temp, low_temp, precip_desc, "
        "sky_desc) VALUES(?, %1$0.6f, ?, ?, ?, ?, ?, ?)",
        std::locale::classic());
    return (f % julian_time).str();
}

// The first row's text column for the code, or empty.
std::string text_by_code(const std::string& sql, int code) {
    db::statement s(db::get_connection());
    s.prepare(sql, std::make_tuple(code));
    std::string text;
    // When there is no row, the text is left empty.
    s.fetch_value(text);
    return text;
}

std::string forecast_text(const char* column, int precip, int sky) {
    try {
        // The column name is put into the SQL text; it comes only from the two literal names
        // passed by forecast_short_text and forecast_full_text.
        const std::string select = std::string("select ") + column + " from fcst_text where ";
        db::statement s(db::get_connection());
        s.prepare(select + "precip=?", std::make_tuple(precip));
        std::string text;
        // The precipitation code's row wins. Only when it has none is the sky code tried.
        if (s.fetch_value(text)) return text;
        return text_by_code(select + "sky=?", sky);
    } catch (const db::db_error& e) {
        report_error(e.what());
        return {};
    }
}

}  // namespace

bool store_forecast(const std::string& code, const std::string& document, double julian_time) {
    std::istringstream in(document);
    xml_parse_status status;
    xml_node_ptr root;
    try {
        root = xml_parse_tree(in, status);
    } catch (const dom_error& e) {
        report_error(e.what());
        return false;
    }
    // A parse that finishes without ok status fails without a report.
    if (!status.ok_) return false;
    const xml_node_ptr forecast = root->find("forecast");
    if (!forecast) return false;
    // Each "day" element becomes one row of the seven attributes above.
    const auto rows = forecast->attribute_rows("day", day_attributes);
    auto& c = db::get_connection();
    try {
        // The old rows go in the same transaction as the new ones arrive, so a failed insert keeps them.
        c.begin();
        // If any insert fails, the rollback below restores the deleted rows.
        c.execute("delete from forecasts where ccode=?", std::make_tuple(code));
        db::statement insert(c);
        insert.prepare(insert_with_time(julian_time));
        insert.execute_rows(rows);
        insert.finalize();
        c.commit();
        return true;
    } catch (const db::db_error& e) {
        c.rollback();
        report_error(e.what());
        return false;
    }
}

void forecast_fetch_job::run(progress_listener& listener) {
    std::ostringstream body;
    // A job stopped before it starts skips the request. The check after it stops before anything
    // is stored.
    if (!listener.stopped()) {
        std::string url, id;
        resolve_resource(get_link("forecast_base"), code_, url, id);
        http_request request(url, body);
        request.set_limits(request_limits::login);
        request.set_kind(request_kind::feed);
        request.perform(listener);
    }
    if (listener.stopped()) return;
    // Whatever store_forecast returns, the ready job is still posted, and the window shows
    // whatever rows are stored.
    store_forecast(code_, body.str(), julian_now());
    if (thread_pool::exists())
        thread_pool::instance().post_done(std::make_shared<forecast_ready_job>(code_, request_));
}

void forecast_ready_job::run(progress_listener&) {
    // The code and request number go to the weather layer only while it exists.
    if (weather::instance()) weather::instance()->forecast_arrived(code_, request_);
}

std::vector<forecast_day> read_forecasts(const std::string& code) {
    std::vector<forecast_day> days;
    try {
        db::statement s(db::get_connection());
        s.prepare(
            "select high_temp, low_temp, day_sequence, day_of_week, sky_desc, precip_desc from forecasts "
            "where ccode=?",
            std::make_tuple(code));
        // The same day object is refilled by each fetch, and a copy is appended.
        forecast_day day;
        while (s.fetch(std::tie(day.high_temp, day.low_temp, day.day_sequence, day.day_of_week, day.sky_desc,
                                day.precip_desc))) {
            day.ccode = code;
            // Stored temperatures are converted when the user does not use metric units.
            if (!metric) {
                day.high_temp = celsius_to_fahrenheit(day.high_temp);
                day.low_temp = celsius_to_fahrenheit(day.low_temp);
            }
            days.push_back(day);
        }
    } catch (const db::db_error& e) {
        report_error(e.what());
        // Rows read before the error are dropped, so the caller sees no forecast at all.
        days.clear();
    }
    return days;
}

std::string forecast_short_text(int precip, int sky) {
    return forecast_text("short_text", precip, sky);
}

std::string forecast_full_text(int precip, int sky) {
    return forecast_text("full_text", precip, sky);
}

std::string day_name_text(int index) {
    static const char* const keys[] = {"time:sun", "time:mon", "time:tue", "time:wed",
                                       "time:thu", "time:fri", "time:sat"};
    // Callers pass day_of_week minus 1, so 1..7 maps to Sunday..Saturday.
    if (index < 0 || index > 6) return {};
    return ui_text(keys[index]);
}

bool city_details(const std::string& code, city_detail& out) {
    try {
        db::statement s(db::get_connection());
        s.prepare(
            "select c.state, c.name, c.country, c.zoneid, k.short_name from cities as c, countries as k "
            "where c.ccode=? and c.country=k.id",
            std::make_tuple(code));
        std::string state, name, country, short_name;
        int zone = 0;
        if (!s.fetch(std::tie(state, name, country, zone, short_name))) return false;
        out.display_name = utf8_to_cp1252(name);
        // A state other than "--" is appended: a name A with state B gives "A, B".
        if (state != "--") out.display_name = (boost::format("%1%, %2%") % out.display_name % state).str();
        out.country_name = utf8_to_cp1252(short_name);
        out.country_code = country;
        out.zone_id = zone;
        return true;
    } catch (const db::db_error& e) {
        report_error(e.what());
        return false;
    }
}
