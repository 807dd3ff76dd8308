// The UI texts of the languages the sample server offers, every key the application looks up with a
// text in each of them.
#pragma once

#include <string>
#include <vector>

namespace sample {

struct language_texts {
    std::string code;                                        // "eng", "deu"
    std::string name;                                        // the language's own name
    std::vector<std::pair<std::string, std::string>> texts;  // key, UTF-8 text
};

std::vector<language_texts> ui_languages();

// <lang_text><text id="..." value="..."/>...</lang_text>
std::string lang_text_xml(const language_texts& language);
// <language><lang id="eng" name="English"/>...</language>
std::string lang_codes_xml(const std::vector<language_texts>& languages);

}  // namespace sample
