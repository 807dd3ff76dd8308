// The XML documents the sample server serves: reference tables built from the real places, and feeds
// with plausible sample values at times relative to the moment they are made.
#pragma once

#include <ctime>
#include <map>
#include <string>
#include <vector>

#include "sample_server/data/artwork.h"
#include "sample_server/data/earth_imagery.h"
#include "sample_server/data/geography.h"
#include "sample_server/data/ui_texts.h"

namespace sample {

// The cities that carry observations and forecasts, and the webcam and buoy sites.
struct sample_sites {
    std::vector<const city_record*> weather_cities;
    std::vector<webcam_site> webcams;
    std::vector<buoy_site> buoys;
};

sample_sites choose_sites(const geography& places, const earth_imagery& earth);

// Where links to web pages point (a folder of this server) and where images are served from.
struct page_addresses {
    std::string pages;   // ends with "/"
    std::string images;  // ends with "/"
};

// Reference tables by the name of their entry in the earth-data archive ("countries.xml", ...), the
// language files ("lang_eng.xml") included.
std::map<std::string, std::string> reference_documents(const geography& places, const sample_sites& sites,
                                                       const std::vector<language_texts>& languages,
                                                       const page_addresses& addresses, std::time_t now);

// Feeds by their link id ("usgs_m25", "storms", ...).
std::map<std::string, std::string> feed_documents(const geography& places, const sample_sites& sites,
                                                  const earth_imagery& earth, const page_addresses& addresses,
                                                  std::time_t now);

// The seven-day forecast of one forecast point; empty when the code is not a forecast point.
std::string forecast_document(const sample_sites& sites, const std::string& code, std::time_t now);

// Daily weather at a place: air temperature in degrees Celsius and the sky and precipitation codes.
struct weather_state {
    float temperature = 0;
    int sky = 0;
    int precip = 0;
};
weather_state weather_at(double lat, double lon, std::time_t when);

}  // namespace sample
