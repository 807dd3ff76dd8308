// A static control of the dialogs that shows an offscreen image, scaled to the control when the sizes
// differ; the About dialog's credits derive from it.
#pragma once

#include <wx/window.h>

#include "imaging/offscreen_image.h"
#include "platform/media/graphics_port.h"

class COffscreenStatic : public wxWindow {
  public:
    COffscreenStatic(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size);
    ~COffscreenStatic() override;

    // The port through which a derived control draws into its image; null while the image is empty.
    media::graphics_port* attach_port();
    offscreen_image& image() { return image_; }

  protected:
    offscreen_image image_;

  private:
    void on_paint(wxPaintEvent& event);

    media::pixel_buffer staging_;
};
