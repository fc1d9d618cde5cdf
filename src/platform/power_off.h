// Switching the computer off after an unattended task run. Tests always install a fake.
#pragma once

namespace dopplix {

class PowerOff {
public:
    virtual ~PowerOff() = default;
    // Asks the system to power off; true when it accepted. Failures are silent.
    virtual bool powerOff() = 0;
};

// logind's PowerOff over D-Bus (after CanPowerOff), else `systemctl poweroff`.
PowerOff& CurrentPowerOff();
void SetPowerOff(PowerOff* fake);  // nullptr restores the real one

}  // namespace dopplix
