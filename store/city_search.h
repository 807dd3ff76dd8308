// The user's search over the city list: cities whose names begin with a typed text, in any mix of case,
// with their countries, ordered by city or by country. The text is a LIKE pattern: % and _ typed in it
// stand for any run of characters and any one character.
#pragma once

#include <string>
#include <vector>

struct city_row {
    std::string code;
    std::string label;  // the name, with ", " and the state unless the state is "--"
    std::string country_id;
};

// The list label of a city.
std::string city_label(std::string name, const std::string& state);

// Runs the search on the calling thread's connection. The rows are replaced only once the statement is
// prepared; a failure while reading keeps the rows read so far. A database error goes to the error stream
// and gives false.
bool search_cities(const std::string& prefix, bool sort_by_city, std::vector<city_row>& rows);
