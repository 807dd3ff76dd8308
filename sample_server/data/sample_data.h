// The whole sample data set of the local server: packages, feeds, the earth-data archive, artwork and
// the links that point at them, made from public data for one moment, with tiles made on request.
#pragma once

#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "sample_server/data/documents.h"
#include "sample_server/data/earth_imagery.h"
#include "sample_server/data/geography.h"
#include "sample_server/data/tile_source.h"
#include "sample_server/resource_set.h"

namespace sample {

struct sample_options {
    std::string base_url;  // the server's script base, "http://127.0.0.1:8642/"
    std::time_t now = 0;   // every time in the data is relative to this moment
    std::string earth_picture = "/usr/share/xplanet/images/earth.jpg";
    geography_sources sources;
};

struct named_resource {
    std::string type;  // resource type for the resource chain; empty for images under the image prefix
    std::string id;
    std::string body;
    std::time_t modified = 0;
};

// The name of the network form of the earth-data archive, as the client asks for it.
inline constexpr const char* earth_data_package = "mirovanta_ndata.tar.bz2";

class sample_data {
  public:
    // Reads the public sources and makes every stored resource; throws std::runtime_error naming a
    // source that can't be read.
    explicit sample_data(const sample_options& options);

    // Stores every resource in the set and answers tiles and forecasts on request from this object,
    // which must outlive the set's use.
    void install(resource_set& resources) const;

    // Tiles, history frames and lists, and forecasts: what the set's generator answers.
    std::optional<resource> make(const std::string& type, const std::string& id) const;

    const std::vector<named_resource>& stored() const { return stored_; }
    const std::map<std::string, std::string>& links() const { return links_; }
    // The plain XML of each reference table and feed by entry or package name, before compression.
    const std::map<std::string, std::string>& documents() const { return documents_; }
    const geography& places() const { return places_; }
    const sample_sites& sites() const { return sites_; }
    const tile_source& tiles() const { return *tiles_; }

  private:
    void make_links(const artwork& art);
    void add_package(const std::string& name, const std::string& xml, std::time_t modified);
    void add_earth_data(std::time_t modified);

    sample_options options_;
    geography places_;
    std::unique_ptr<earth_imagery> earth_;
    std::unique_ptr<tile_source> tiles_;
    sample_sites sites_;
    page_addresses addresses_;
    std::map<std::string, std::string> links_;
    std::map<std::string, std::string> documents_;
    std::vector<named_resource> stored_;
};

}  // namespace sample
