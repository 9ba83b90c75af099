/*
 * Adapts a DisplayDevice to the shell's ShellDisplay interface. The service owns one device for
 * its whole life and forwards the calls to it, except RestoreLostSurfaces, which goes to a free
 * function. Init hands back the device's result code, while the void overrides drop theirs.
 * BindDisplayServices puts the factory into the shell's table, so the shell reaches the device
 * through the interface alone.
 */
#include "dxdraw/display_service.hpp"

#include "dxdraw/ddutl.hpp"
#include "dxdraw/display_device.hpp"
#include "platform/letterbox.hpp"
#include "platform/window.hpp"

namespace {

class DisplayService : public ShellDisplay {
public:
    explicit DisplayService(plat::DisplayBackend* backend)
        : device_(std::make_unique<DisplayDevice>(16, backend)) {}

    // Linux counts as the NT platform: the RefreshRate setting is used.
    int Init(bool fullScreen, int selectDriver, int refreshRate) override {
        return device_->Init(plat::CurrentGameWindow(), plat::PictureWidth, plat::PictureHeight,
                             24, fullScreen ? 1 : 0, selectDriver, refreshRate);
    }
    bool Windowed() const override { return device_->Windowed() != 0; }
    void SwitchMode(int fullScreen) override { device_->SwitchMode(fullScreen); }
    void Clear(uint32_t colour) override { device_->Clear(colour); }
    void SetActive() override { device_->SetActive(); }
    void SetInactive() override { device_->SetInactive(); }
    bool PrimaryLost() const override { return device_->IsPrimaryLost(); }
    void RestorePrimary() override { device_->RestorePrimary(); }
    // The leading :: reaches the free function; without it the member would call itself without
    // end.
    void RestoreLostSurfaces() override { ::RestoreLostSurfaces(); }
    void RestoreDisplayMode() override { device_->RestoreDisplayMode(); }

    DisplayDevice& Device() { return *device_; }

private:
    std::unique_ptr<DisplayDevice> device_;
};

} // namespace

std::unique_ptr<ShellDisplay> CreateDisplayService(plat::DisplayBackend* backend) {
    return std::make_unique<DisplayService>(backend);
}

DisplayDevice& DeviceOf(ShellDisplay& service) {
    // The cast is unchecked, so passing a ShellDisplay of another class is undefined behaviour.
    return static_cast<DisplayService&>(service).Device();
}

void BindDisplayServices(ShellServices& services) {
    services.CreateDisplayDevice = [] { return CreateDisplayService(); };
    services.ResetSurfaceSlots = [] { ResetSurfaceSlots(); };
}
