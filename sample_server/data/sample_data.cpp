/*
 * Builds the whole sample data set once in the constructor. It reads the geography, opens the
 * earth picture, builds the tile source, picks sites and draws artwork. It then fills the link
 * table, renders every document, compresses each package with bz2, stores the images and packs the
 * earth-data tar. The steps depend on one another's order: links exist before links.xml is
 * rendered, documents before packages, and images before the archive, which looks for the
 * watermark among them. install copies the stored resources into a resource_set and registers
 * make, which answers forecasts under the forecast_base link and passes every other request to the
 * tile source.
 */
#include "sample_server/data/sample_data.h"

#include "sample_server/data/artwork.h"
#include "sample_server/data/encode.h"
#include "sample_server/data/ui_texts.h"
#include "sample_server/data/xml_text.h"

namespace sample {

namespace {

// Link ids of the reference packages and the archive entries they come from.
const std::pair<const char*, const char*> reference_links[] = {{"city_list", "city_list.xml"},
                                                               {"countries", "countries.xml"},
                                                               {"states", "states.xml"},
                                                               {"regions", "regions.xml"},
                                                               {"region_map", "region_map.xml"},
                                                               {"dst_rules", "dst_rules.xml"},
                                                               {"time_zones", "time_zones.xml"},
                                                               {"zone_map", "zone_map.xml"},
                                                               {"fcst_loc", "fcst_loc.xml"},
                                                               {"forecast_text", "forecast_text.xml"},
                                                               {"city_settings", "city_settings.xml"},
                                                               {"lang_codes", "lang_codes.xml"},
                                                               {"txt_context", "tx_context.xml"},
                                                               {"country_txt", "tx_c_overlay.xml"},
                                                               {"ocean_txt", "tx_o_overlay.xml"},
                                                               {"buoys", "buoys.xml"},
                                                               {"borders", "borders.xml"}};

// Each name is at once a link id, the document "<name>.xml" and the package "<name>.xml.bz2".
const char* const feed_links[] = {"usgs_m25",  "usgs_m1",  "storms",   "xvolcanoes", "webcams",
                                  "wildfires", "icebergs", "fire_obs", "buoy_obs",   "observations"};

// The archive's table entries, in the order they are imported.
const char* const earth_data_entries[] = {
    "links.xml",      "countries.xml",     "states.xml",       "regions.xml",   "region_map.xml",
    "dst_rules.xml",  "time_zones.xml",    "zone_map.xml",     "city_list.xml", "city_settings.xml",
    "fcst_loc.xml",   "forecast_text.xml", "lang_codes.xml",   "lang_eng.xml",  "lang_deu.xml",
    "tx_context.xml", "tx_c_overlay.xml",  "tx_o_overlay.xml", "webcams.xml",   "xvolcanoes.xml",
    "buoys.xml",      "borders.xml"};

}  // namespace

sample_data::sample_data(const sample_options& options) : options_(options) {
    places_ = read_geography(options.sources);
    // earth_ must exist before tiles_ and sites_, because both are built from *earth_.
    earth_ = std::make_unique<earth_imagery>(options.earth_picture);
    tiles_ = std::make_unique<tile_source>(*earth_, options.now);
    sites_ = choose_sites(places_, *earth_);
    addresses_.pages = options.base_url + "pages/";
    addresses_.images = options.base_url + "media/images/";

    // Reference data change with the day; feeds carry the moment they were made.
    std::time_t today = options.now / 86400 * 86400;
    auto languages = ui_languages();
    artwork art = draw_artwork(*earth_, places_, sites_.webcams, sites_.buoys, options.now);
    make_links(art);

    std::string links_body;
    for (const auto& [id, value] : links_)
        links_body += xml_element("link", {{"id", id}, {"value", value}});
    documents_["links.xml"] = xml_document("link_list", links_body);
    // std::map::merge keeps an existing key, so the links.xml already stored stays.
    documents_.merge(reference_documents(places_, sites_, languages, addresses_, options.now));
    for (auto& [link, xml] : feed_documents(places_, sites_, *earth_, addresses_, options.now))
        documents_[link + ".xml"] = xml;  // the volcano and webcam feeds are also archive entries

    // Reference and language packages are stamped with today, feed packages with now.
    add_package("links.xml.bz2", documents_["links.xml"], today);
    for (const auto& [link, entry] : reference_links)
        add_package(std::string(entry) + ".bz2", documents_[entry], today);
    for (const auto& l : languages)
        add_package("lang_" + l.code + ".xml.bz2", documents_["lang_" + l.code + ".xml"], today);
    for (const char* feed : feed_links)
        add_package(std::string(feed) + ".xml.bz2", documents_[std::string(feed) + ".xml"], options.now);
    for (auto& image : art.images)
        stored_.push_back(
            {"", image.name, std::move(image.data), image.made ? image.made : earth_->modified()});
    add_earth_data(today);
}

void sample_data::make_links(const artwork& art) {
    const std::string& base = options_.base_url;
    links_["dbprefix_2.10"] = base;
    links_["imgprefix_2.10"] = addresses_.images;
    for (const auto& [link, entry] : reference_links)
        links_[link] = std::string(entry) + ".bz2";
    for (const char* feed : feed_links)
        links_[feed] = std::string(feed) + ".xml.bz2";
    links_["cloud_hist_list"] = cloud_list_name;
    links_["sst_hist_list"] = sst_list_name;
    links_["forecast_base"] = "forecast";
    // Artwork links are assigned after the fixed ones and can replace any id they share; the page
    // URLs below then override any artwork link of the same id. The %s in the factbook URL is
    // stored as is.
    for (const auto& [link, name] : art.links)
        links_[link] = name;
    links_["download_url"] = addresses_.pages + "download.html";
    links_["support_url"] = addresses_.pages + "support.html";
    links_["manual_url"] = addresses_.pages + "manual.html";
    links_["cia_factbook_url"] = addresses_.pages + "factbook/%s.html";
    links_["iceberg_link"] = addresses_.pages + "icebergs/";
    links_["buoy_link"] = addresses_.pages + "buoys/";
}

void sample_data::add_package(const std::string& name, const std::string& xml, std::time_t modified) {
    stored_.push_back({"package", name, bz2_compress(xml), modified});
}

void sample_data::add_earth_data(std::time_t modified) {
    std::vector<tar_entry> entries;
    for (const char* entry : earth_data_entries)
        entries.push_back({entry, documents_.at(entry), modified});
    // Whole-globe pictures land in the file cache under their tile names, so that a fresh installation
    // shows the Earth before its first tile arrives.
    const std::pair<const char*, const char*> globes[] = {{"mv_500m", "mv0_000_00.jpg"},
                                                          {"mvt_500m", "mvt0_000_00.jpg"},
                                                          {"mvtb_500m", "mvtb0_000_00.jpg"},
                                                          {"mv_500m", "mv0_stars.jpg"}};
    // A globe picture that the tile source does not produce is left out. The same type, mv_500m,
    // yields two entries under different names.
    for (const auto& [type, name] : globes)
        if (auto tile = tiles_->make(type, name)) entries.push_back({name, tile->body, tile->modified});
    for (const auto& r : stored_)
        if (r.type.empty() && r.id == "mv_watermark.png") entries.push_back({r.id, r.body, r.modified});
    // The archive package is pushed after its entries are collected, so it is never part of
    // itself.
    stored_.push_back({"package", earth_data_package, bz2_compress(write_tar(entries)), modified});
}

std::optional<resource> sample_data::make(const std::string& type, const std::string& id) const {
    // Forecast requests are recognised by the forecast_base link value, "forecast". An empty
    // forecast document, for an unknown id, gives no resource, and a found one is stamped with
    // now.
    if (type == links_.at("forecast_base")) {
        std::string xml = forecast_document(sites_, id, options_.now);
        if (xml.empty()) return std::nullopt;
        return resource{xml, options_.now};
    }
    return tiles_->make(type, id);
}

void sample_data::install(resource_set& resources) const {
    for (const auto& r : stored_) {
        // An empty type marks an image, which goes under the image prefix; every other resource
        // goes in by type and id.
        if (r.type.empty())
            resources.put_image(r.id, r.body, r.modified);
        else
            resources.put(r.type, r.id, r.body, r.modified);
    }
    resources.set_generator(
        [this](const std::string& type, const std::string& id) { return make(type, id); });
}

}  // namespace sample
