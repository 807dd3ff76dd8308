#include <vector>

#include "sample_server/data/geography.h"

namespace sample {

namespace {

using line = std::vector<std::pair<float, float>>;

// The main tectonic plate boundaries, traced coarsely (a point every few hundred kilometres): no Debian
// package carries them, and the plate-border overlay needs lines of border type 2. Each line stays on
// one side of the date line.
const std::vector<line>& boundaries() {
    static const std::vector<line> lines = {
        // Mid-Atlantic Ridge
        {{-5, 72},
         {-15, 66},
         {-28, 60},
         {-30, 53},
         {-29, 45},
         {-37, 38},
         {-45, 30},
         {-45, 20},
         {-40, 12},
         {-30, 5},
         {-15, 0},
         {-13, -10},
         {-14, -20},
         {-13, -30},
         {-16, -40},
         {-10, -50},
         {0, -55}},
        // East Pacific Rise and the Pacific-Antarctic Ridge
        {{-108, 23},
         {-108, 15},
         {-104, 10},
         {-103, 0},
         {-110, -10},
         {-112, -20},
         {-113, -30},
         {-115, -40},
         {-112, -50},
         {-120, -57},
         {-140, -63},
         {-160, -65},
         {-179.9f, -64}},
        // San Andreas, Cascadia and the Gulf of Alaska
        {{-108, 23},
         {-112, 28},
         {-115, 32},
         {-121, 36},
         {-124.5f, 40.5f},
         {-127, 45},
         {-130, 50},
         {-134, 55},
         {-140, 59},
         {-150, 58},
         {-165, 53},
         {-179.9f, 51}},
        // Aleutians to Japan and the Marianas
        {{179.9f, 51},
         {170, 53},
         {163, 55},
         {160, 50},
         {150, 45},
         {143, 40},
         {142, 34},
         {142, 25},
         {145, 15},
         {140, 10},
         {135, 3}},
        // Tonga and Kermadec
        {{-173, -15}, {-174, -20}, {-176, -30}, {-178, -37}, {-179.9f, -40}},
        // New Zealand
        {{179.9f, -40}, {176, -38}, {172, -43}, {167, -46}, {163, -55}},
        // Central America and the Andes
        {{-106, 20},
         {-100, 16},
         {-93, 14},
         {-87, 12},
         {-84, 9},
         {-78, 8},
         {-80, 0},
         {-81, -8},
         {-77, -15},
         {-71, -20},
         {-71.5f, -30},
         {-74, -40},
         {-76, -48}},
        // Sunda arc to the Solomon Islands
        {{95, 14},
         {93, 8},
         {96, 2},
         {100, -4},
         {105, -8},
         {115, -10},
         {125, -10},
         {130, -7},
         {133, -4},
         {138, -4},
         {145, -6},
         {150, -6},
         {155, -7},
         {160, -10},
         {167, -14}},
        // Alpine and Himalayan belt
        {{-10, 36},
         {0, 36},
         {10, 38},
         {20, 38},
         {28, 35},
         {35, 36},
         {45, 37},
         {55, 27},
         {65, 25},
         {70, 30},
         {75, 34},
         {82, 30},
         {90, 28},
         {95, 28},
         {97, 20},
         {95, 14}},
        // Carlsberg, Central and Southwest Indian Ridges
        {{57, 14},
         {60, 10},
         {66, 0},
         {68, -10},
         {70, -20},
         {65, -27},
         {57, -32},
         {45, -38},
         {32, -45},
         {20, -52},
         {0, -55}},
        // Southeast Indian Ridge
        {{70, -20}, {78, -30}, {90, -40}, {110, -48}, {130, -50}, {150, -55}, {160, -60}, {179.9f, -63}},
        // East African Rift, Red Sea and Gulf of Aden
        {{35, -15}, {34, -10}, {35, -5}, {36, 0}, {38, 5}, {40, 10}, {42, 14}},
        {{33, 28}, {38, 20}, {42, 14}, {45, 12}, {52, 13}, {57, 14}},
        // Caribbean
        {{-90, 15}, {-85, 17}, {-75, 20}, {-66, 19}, {-60, 18}, {-62, 12}, {-68, 11}, {-75, 10}, {-78, 8}},
        // Scotia arc
        {{-68, -55}, {-60, -53}, {-45, -54}, {-27, -57}, {-30, -60}, {-45, -61}, {-62, -62}},
    };
    return lines;
}

}  // namespace

void add_plate_boundaries(geography& out) {
    for (const auto& points : boundaries()) {
        border_ring ring;
        ring.type = 2;
        ring.points = points;
        out.borders.push_back(std::move(ring));
    }
}

}  // namespace sample
