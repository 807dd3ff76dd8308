// Tests of the renderer start from every display switch it reads turned off and put them back afterwards.
#pragma once

#include <array>

#include "store/app_settings.h"

class display_switches_off {
  public:
    display_switches_off() {
        for (std::size_t i = 0; i < switches_.size(); ++i) {
            saved_[i] = *switches_[i];
            *switches_[i] = false;
        }
    }
    ~display_switches_off() {
        for (std::size_t i = 0; i < switches_.size(); ++i)
            *switches_[i] = saved_[i];
    }
    display_switches_off(const display_switches_off&) = delete;
    display_switches_off& operator=(const display_switches_off&) = delete;

  private:
    std::array<bool*, 8> switches_{&show_stars,  &show_nrtime, &show_clouds, &show_sst,
                                   &city_lights, &shadows,     &show_time,   &screen_saver_weather};
    std::array<bool, 8> saved_{};
};
